// The page output on Windows: a file of a random name created new in the
// target's folder (CREATE_NEW refuses a name someone took meanwhile), then
// moved over the name, which must be missing or a plain file; a device or a
// pipe that the name opens (NUL, CON, \\.\pipe\...) is written as it is. The
// file gets the folder's inherited access list, as every new file there does.
#include "tools/scan/page_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

namespace {

// Names tried before giving up: another file with a random name of this
// length is already unlikely once.
constexpr int kNameAttempts = 16;
// The most that one WriteFile call is given.
constexpr DWORD kMaxWrite = DWORD{1} << 30;

bool WriteAll(HANDLE file, const uint8_t* data, size_t size)
{
    for (size_t done = 0; done < size;) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, kMaxWrite));
        DWORD wrote = 0;
        if (!WriteFile(file, data + done, want, &wrote, nullptr) || wrote == 0) return false;
        done += wrote;
    }
    return true;
}

std::string Reason(DWORD error) { return ": system error " + std::to_string(error); }

// Whether the name may be replaced by the new file: it is missing, or a
// plain file. Otherwise *why says what it is.
bool Replaceable(const std::filesystem::path& path, std::string* why)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        *why = Reason(error);
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        *why = ": it is a link, which is neither followed nor replaced";
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        *why = ": it is a folder";
    else
        return true;
    return false;
}

// A device or a pipe that the name opens as it stands; INVALID_HANDLE_VALUE
// for anything else.
HANDLE OpenStream(const std::filesystem::path& path)
{
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return handle;
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
}

class StreamOutput final : public PageOutput {
public:
    StreamOutput(HANDLE handle, bool owned, std::string name) : handle_(handle), owned_(owned), name_(std::move(name))
    {
    }
    ~StreamOutput() override
    {
        if (owned_) CloseHandle(handle_);
    }
    bool IsStream() const override { return true; }
    std::string Name() const override { return name_; }
    bool Write(const uint8_t* data, size_t size) override { return WriteAll(handle_, data, size); }
    bool Finish(std::string*) override { return true; }

private:
    HANDLE handle_;
    bool owned_;
    std::string name_;
};

class FileOutput final : public PageOutput {
public:
    FileOutput(HANDLE handle, std::filesystem::path temporary, std::filesystem::path target, std::string name)
        : handle_(handle), temporary_(std::move(temporary)), target_(std::move(target)), name_(std::move(name))
    {
    }
    ~FileOutput() override
    {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
    }
    bool IsStream() const override { return false; }
    std::string Name() const override { return name_; }
    bool Write(const uint8_t* data, size_t size) override
    {
        return handle_ != INVALID_HANDLE_VALUE && WriteAll(handle_, data, size);
    }
    bool Finish(std::string* why) override
    {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(handle)) {
            *why = Reason(GetLastError());
            return false;
        }
        if (!Replaceable(target_, why)) return false;
        if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            *why = Reason(GetLastError());
            return false;
        }
        temporary_.clear();
        return true;
    }

private:
    HANDLE handle_;
    std::filesystem::path temporary_;
    std::filesystem::path target_;
    std::string name_;
};

}  // namespace

bool NamesPageStream(const std::string& path)
{
    if (path == kStandardOutputName) return true;
    const HANDLE handle = OpenStream(std::filesystem::path(path));
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

std::unique_ptr<PageOutput> OpenPageOutput(const std::string& path, std::string* why)
{
    namespace fs = std::filesystem;
    if (path == kStandardOutputName) {
        std::fflush(stdout);
        _setmode(_fileno(stdout), _O_BINARY);
        return std::make_unique<StreamOutput>(GetStdHandle(STD_OUTPUT_HANDLE), false, "standard output");
    }
    const fs::path target(path);
    if (const HANDLE stream = OpenStream(target); stream != INVALID_HANDLE_VALUE)
        return std::make_unique<StreamOutput>(stream, true, path);
    if (!Replaceable(target, why)) return nullptr;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device random;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        fs::path temporary = folder / (L"." + target.filename().wstring() + L"." + std::to_wstring(random()));
        const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            return std::make_unique<FileOutput>(handle, std::move(temporary), target, path);
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS) {
            *why = ": no file can be made in its folder" + Reason(error);
            return nullptr;
        }
    }
    *why = ": no file can be made in its folder";
    return nullptr;
}
