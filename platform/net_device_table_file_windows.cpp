// The table on Windows: the file "devices" in the folder QV\net_devices of
// the user's own local application data folder, whose inherited access list
// keeps other accounts out, as the Linux form keeps its folder private. The
// lock is a byte-range lock on the file "lock" beside it, which the system
// drops when its holder dies; a new table is written whole to a file of its
// own and moved over the old one, which no reader holds open meanwhile.
#include "platform/net_device_table_file.h"

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

// How often a lock that another process holds is tried again.
constexpr DWORD kLockRetryMs = 20;

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    bool Close()
    {
        const bool closed = !valid() || CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// The store's folder, made where it is missing; empty when it cannot be.
fs::path TableFolder()
{
    wchar_t base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, base)))
        return {};
    const fs::path folder = fs::path(base) / L"QV" / L"net_devices";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec) ? folder : fs::path();
}

// Takes the lock of `lockFile` within kNetDeviceTableLockTimeoutMs; the
// handle's closing gives it back.
bool Lock(HANDLE lockFile, bool exclusive)
{
    const ULONGLONG deadline = GetTickCount64() + kNetDeviceTableLockTimeoutMs;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    for (;;) {
        OVERLAPPED at{};
        if (LockFileEx(lockFile, flags, 0, 1, 0, &at)) return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount64() >= deadline) return false;
        Sleep(kLockRetryMs);
    }
}

// The whole file; empty when there is none; nullopt when it cannot be read
// or holds more than kMaxNetDeviceTableBytes.
std::optional<std::string> ReadTable(const fs::path& file)
{
    FileHandle in(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in.valid()) return GetLastError() == ERROR_FILE_NOT_FOUND ? std::optional<std::string>("") : std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(in.get(), &size) || size.QuadPart < 0 ||
        static_cast<ULONGLONG>(size.QuadPart) > kMaxNetDeviceTableBytes)
        return std::nullopt;
    std::string text(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!text.empty() && (!ReadFile(in.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) ||
                          read != text.size()))
        return std::nullopt;
    return text;
}

// Writes `text` beside `file` and moves it over `file`; false, the old table
// kept, when either fails. Only under the exclusive lock, which makes the
// one name of the new file enough.
bool ReplaceTable(const fs::path& file, const std::string& text)
{
    const fs::path staged = file.wstring() + L".new";
    FileHandle out(CreateFileW(staged.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) return false;
    DWORD wrote = 0;
    const bool written = (text.empty() || (WriteFile(out.get(), text.data(), static_cast<DWORD>(text.size()), &wrote,
                                                     nullptr) &&
                                           wrote == text.size())) &&
                         FlushFileBuffers(out.get()) && out.Close();
    out.Close();
    if (written && MoveFileExW(staged.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(staged.c_str());
    return false;
}

} // namespace

NetDeviceTableStatus EditNetDeviceTableFile(bool writes, const NetDeviceTableEdit& edit)
{
    const fs::path folder = TableFolder();
    if (folder.empty()) return NetDeviceTableStatus::Denied;
    FileHandle lockFile(CreateFileW((folder / L"lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
    if (!lockFile.valid()) return NetDeviceTableStatus::Denied;
    if (!Lock(lockFile.get(), writes)) return NetDeviceTableStatus::Busy;
    const fs::path file = folder / L"devices";
    std::optional<std::string> text = ReadTable(file);
    if (!text) return NetDeviceTableStatus::Corrupt;
    bool changed = false;
    const NetDeviceTableStatus status = edit(*text, changed);
    if (status != NetDeviceTableStatus::Ok || !changed) return status;
    return ReplaceTable(file, *text) ? NetDeviceTableStatus::Ok : NetDeviceTableStatus::WriteFailed;
}
