// The page output on Windows: a file of a random name created new in the
// target's folder (CREATE_NEW refuses a name someone took meanwhile), then
// moved over the name, which must be missing or a plain file. A stream is
// told by its name alone, since a pipe's server takes every open for a
// connection, and is opened once for the whole job and written as it is: a
// name that the system reads as one of its object namespace outside every
// file system (\\.\pipe\..., \\.\COM1, and the names it reserves for a device
// in every folder, such as NUL or CON, which it reads as \\.\NUL or \\.\CON);
// \\?\C:\..., \\?\UNC\..., \\?\Volume{...}\... and \\?\GLOBALROOT\... name files.
// The system is asked which names it reserves, since its versions differ on
// a reserved name with an extension (CONOUT$.png). The file gets the folder's
// inherited access list, as every new file there does.
#include "tools/scan/page_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string_view>

#include "tools/scan/system_text_windows.h"
#include "tools/scan/tool_text.h"

#include "tools/scan/interruption.h"

namespace {

// Names tried before giving up: another file with a random name of this
// length is already unlikely once.
constexpr int kNameAttempts = 16;
// The most that one WriteFile call is given.
constexpr DWORD kMaxWrite = DWORD{1} << 30;

// Every octet at the handle's position; false with the system's reason in
// *why. A write that takes nothing is a full device's answer.
bool WriteAll(HANDLE file, const uint8_t* data, size_t size, std::string* why)
{
    for (size_t done = 0; done < size;) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, kMaxWrite));
        DWORD wrote = 0;
        if (!WriteFile(file, data + done, want, &wrote, nullptr)) {
            *why = SystemReason(GetLastError());
            return false;
        }
        if (wrote == 0) {
            *why = SystemReason(ERROR_DISK_FULL);
            return false;
        }
        done += wrote;
    }
    return true;
}

// Whether `c` separates the components of a path.
bool Separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// `name` as the system reads it: its full path, or \\.\NAME for a name that
// the system reserves for a device in every folder (NUL, CON, COM1, CONOUT$
// and, where this system's version reserves them so, the same with an
// extension), told without opening anything; empty when the system cannot
// read it.
std::wstring SystemReading(const std::wstring& name)
{
    const DWORD room = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (room == 0) return {};
    std::wstring full(room, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), room, full.data(), nullptr);
    if (length == 0 || length >= room) return {};
    full.resize(length);
    return full;
}

// The length of the prefix that hands the rest of `path` to the system's
// object namespace as it stands (\\.\ or \\?\); 0 when it has none.
size_t NamespacePrefix(const std::wstring& path)
{
    const bool prefixed = path.size() >= 4 && Separator(path[0]) && Separator(path[1]) &&
                          (path[2] == L'.' || path[2] == L'?') && Separator(path[3]);
    return prefixed ? 4 : 0;
}

// Whether `rest`, what follows a namespace prefix, is in a file system: a
// drive (C:), a share (UNC\...), a volume by its GUID (Volume{...}) or a
// device's own namespace (GLOBALROOT\..., a shadow copy's files among them).
// Anything else is a device: pipe\..., COM1, NUL, PhysicalDrive0.
bool FileSystemName(std::wstring_view rest)
{
    std::wstring upper(rest);
    for (wchar_t& c : upper)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (upper.size() >= 2 && upper[0] >= L'A' && upper[0] <= L'Z' && upper[1] == L':') return true;
    const auto rooted = [&](std::wstring_view root) {
        return upper.starts_with(root) && (upper.size() == root.size() || Separator(upper[root.size()]));
    };
    return rooted(L"UNC") || rooted(L"GLOBALROOT") || upper.starts_with(L"VOLUME{");
}

// Whether the name may be replaced by the new file: it is missing, or a
// plain file. Otherwise *why says what it is.
bool Replaceable(const std::filesystem::path& path, std::string* why)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        *why = SystemReason(error);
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
        *why = SystemReason(GetLastError());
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
        if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN)) return Failed(SystemReason(GetLastError()));
        std::string why;
        const bool written = WriteAll(handle_, data, size, &why);
        if (!SetFilePointerEx(handle_, end, nullptr, FILE_END)) return Failed(SystemReason(GetLastError()));
        return written || Failed(why);
    }
    bool Finish() override
    {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(handle)) return Failed(SystemReason(GetLastError()));
        std::string why;
        if (!Replaceable(target_, &why)) return Failed(why);
        if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING))
            return Failed(SystemReason(GetLastError()));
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
    const std::wstring name = SystemReading(PathOfText(path).wstring());
    const size_t prefix = NamespacePrefix(name);
    return prefix > 0 && !FileSystemName(std::wstring_view(name).substr(prefix));
}

std::unique_ptr<PageOutput> OpenPageOutput(const std::string& path, std::string* why)
{
    namespace fs = std::filesystem;
    if (path == kStandardOutputName) {
        std::fflush(stdout);
        _setmode(_fileno(stdout), _O_BINARY);
        return std::make_unique<StreamOutput>(GetStdHandle(STD_OUTPUT_HANDLE), false, "standard output");
    }
    const fs::path target = PathOfText(path);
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
            *why = ": no file can be made in its folder" + SystemReason(error);
            return nullptr;
        }
    }
    *why = ": no file can be made in its folder";
    return nullptr;
}
