// The page output on Windows: a file of a random name created new in the
// target's folder (CREATE_NEW refuses a name someone took meanwhile), then
// moved over the name, which must be missing or a plain file; a name of the
// device namespace or a reserved device name (\\.\pipe\..., \\.\COM1, NUL,
// CON) is a stream, opened once for the whole job and written as it is: a
// pipe's server takes every open for a connection. The file gets the
// folder's inherited access list, as every new file there does.
#include "tools/scan/page_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <random>

#include "tools/scan/interruption.h"

namespace {

// Names tried before giving up: another file with a random name of this
// length is already unlikely once.
constexpr int kNameAttempts = 16;
// The most that one WriteFile call is given.
constexpr DWORD kMaxWrite = DWORD{1} << 30;

// The system's text for `error`, led by ": ", and its number.
std::string Reason(DWORD error)
{
    char text[256] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.' ||
                          text[length - 1] == ' '))
        --length;
    const std::string number = "system error " + std::to_string(error);
    return length == 0 ? ": " + number : ": " + std::string(text, length) + " (" + number + ")";
}

// Every octet at the handle's position; false with the system's reason in
// *why. A write that takes nothing is a full device's answer.
bool WriteAll(HANDLE file, const uint8_t* data, size_t size, std::string* why)
{
    for (size_t done = 0; done < size;) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, kMaxWrite));
        DWORD wrote = 0;
        if (!WriteFile(file, data + done, want, &wrote, nullptr)) {
            *why = Reason(GetLastError());
            return false;
        }
        if (wrote == 0) {
            *why = Reason(ERROR_DISK_FULL);
            return false;
        }
        done += wrote;
    }
    return true;
}

// Whether `c` separates the components of a path.
bool Separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Whether the last component of `path` is a name that the system reserves
// for a device in every folder (CON, NUL, COM1...), with or without an
// extension.
bool ReservedDeviceName(const std::wstring& path)
{
    size_t start = path.size();
    while (start > 0 && !Separator(path[start - 1]) && path[start - 1] != L':') --start;
    std::wstring stem = path.substr(start, path.find(L'.', start) - start);
    while (!stem.empty() && (stem.back() == L' ' || stem.back() == L':')) stem.pop_back();
    for (wchar_t& c : stem) c = static_cast<wchar_t>(std::towupper(c));
    static constexpr const wchar_t* kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* name : kNames)
        if (stem == name) return true;
    return stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) && stem[3] >= L'1' &&
           stem[3] <= L'9';
}

// Whether `path` is in the device namespace (\\.\ or \\?\ before a name
// that is no drive, such as pipe\... or COM1).
bool DeviceNamespaceName(const std::wstring& path)
{
    if (path.size() < 5 || !Separator(path[0]) || !Separator(path[1]) || (path[2] != L'.' && path[2] != L'?') ||
        !Separator(path[3]))
        return false;
    const bool drive = path.size() >= 6 && std::iswalpha(path[4]) && path[5] == L':';
    const bool unc = path.compare(4, 4, L"UNC\\") == 0 || path.compare(4, 4, L"unc\\") == 0;
    return !drive && !unc;
}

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

// The device or pipe that a stream's name opens as it stands, once;
// INVALID_HANDLE_VALUE with *why when it cannot be opened or is neither.
HANDLE OpenStream(const std::filesystem::path& path, std::string* why)
{
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *why = Reason(GetLastError());
        return handle;
    }
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return handle;
    CloseHandle(handle);
    *why = ": it is neither a character device nor a pipe";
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
    bool Write(const uint8_t* data, size_t size) override
    {
        std::string why;
        return WriteAll(handle_, data, size, &why) || Failed(why);
    }
    bool Rewrite(uint64_t, const uint8_t*, size_t) override { return Failed(": a stream cannot be written over"); }
    bool Finish() override { return true; }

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
        SetPendingTemporaryFile(temporary_);
    }
    ~FileOutput() override
    {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        if (temporary_.empty()) return;
        DeleteFileW(temporary_.c_str());
        SetPendingTemporaryFile({});
    }
    bool IsStream() const override { return false; }
    std::string Name() const override { return name_; }
    bool Write(const uint8_t* data, size_t size) override
    {
        std::string why;
        if (handle_ == INVALID_HANDLE_VALUE) return Failed(": the file is closed");
        return WriteAll(handle_, data, size, &why) || Failed(why);
    }
    bool Rewrite(uint64_t offset, const uint8_t* data, size_t size) override
    {
        LARGE_INTEGER at{}, end{};
        at.QuadPart = static_cast<LONGLONG>(offset);
        if (handle_ == INVALID_HANDLE_VALUE) return Failed(": the file is closed");
        if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN)) return Failed(Reason(GetLastError()));
        std::string why;
        const bool written = WriteAll(handle_, data, size, &why);
        if (!SetFilePointerEx(handle_, end, nullptr, FILE_END)) return Failed(Reason(GetLastError()));
        return written || Failed(why);
    }
    bool Finish() override
    {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(handle)) return Failed(Reason(GetLastError()));
        std::string why;
        if (!Replaceable(target_, &why)) return Failed(why);
        if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING))
            return Failed(Reason(GetLastError()));
        temporary_.clear();
        SetPendingTemporaryFile({});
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
    const std::wstring name = std::filesystem::path(path).wstring();
    return DeviceNamespaceName(name) || ReservedDeviceName(name);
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
    if (NamesPageStream(path)) {
        const HANDLE stream = OpenStream(target, why);
        return stream == INVALID_HANDLE_VALUE ? nullptr : std::make_unique<StreamOutput>(stream, true, path);
    }
    if (!Replaceable(target, why)) return nullptr;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device random;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        fs::path temporary = folder / (L"." + target.filename().wstring() + L"." + std::to_wstring(random()));
        // Open to deletion alone, so that an interrupted scan's end can
        // remove it while it is still open.
        const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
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
