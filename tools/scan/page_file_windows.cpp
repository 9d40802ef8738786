// The page file on Windows: a file of a random name created new in the
// target's folder (CREATE_NEW refuses a name someone took meanwhile), then
// moved over the name; a link standing there is replaced, not followed. The
// file gets the folder's inherited access list, as every new file there does.
#include "tools/scan/page_file.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace {

// Names tried before giving up: another file with a random name of this
// length is already unlikely once.
constexpr int kNameAttempts = 16;
// The most that one WriteFile call is given.
constexpr DWORD kMaxWrite = DWORD{1} << 30;

struct FileHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~FileHandle() { Close(); }
    bool Close()
    {
        const bool closed = handle == INVALID_HANDLE_VALUE || CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        return closed;
    }
};

bool WriteAll(HANDLE file, const std::vector<uint8_t>& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, kMaxWrite));
        DWORD wrote = 0;
        if (!WriteFile(file, bytes.data() + done, want, &wrote, nullptr) || wrote == 0) return false;
        done += wrote;
    }
    return true;
}

}  // namespace

bool ReplacePageFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device random;
    fs::path temporary;
    FileHandle file;
    for (int attempt = 0; attempt < kNameAttempts && file.handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = folder / (L"." + target.filename().wstring() + L"." + std::to_wstring(random()));
        file.handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file.handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (file.handle == INVALID_HANDLE_VALUE) return false;
    const bool written = WriteAll(file.handle, bytes) && file.Close();
    file.Close();
    if (written && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileW(temporary.c_str());
    return false;
}
