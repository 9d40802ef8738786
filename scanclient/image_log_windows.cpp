#include "scanclient/image_log.h"

#include <windows.h>

#include <string>

#include "platform/common_app_data.h"
#include "platform/handle.h"
#include "scanclient/image_limits.h"

namespace {

// A real folder, not a reparse point (a junction or a link) to one.
bool IsRealFolder(const std::filesystem::path& folder)
{
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

std::filesystem::path ImageLogFolder() { return UserAppDataFolder(); }

bool ImageLog::MakeLogFileName()
{
    path_.clear();
    const std::filesystem::path folder = ImageLogFolder();
    if (folder.empty() || !IsRealFolder(folder)) return false;
    // The system's own unique name ("Img" and a number), the file made empty
    // and new: a name that is taken, a link's included, is passed over.
    const std::wstring prefix(kImageLogPrefix, kImageLogPrefix + sizeof kImageLogPrefix - 1);
    wchar_t name[MAX_PATH] = {};
    if (GetTempFileNameW(folder.c_str(), prefix.c_str(), 0, name) == 0) return false;
    path_ = name;
    return true;
}

// For reading and writing and shared with nobody while the bytes go in; a
// file that has gone since its name was made is made again. A reparse point
// in its place is opened itself, never its target, and then refused.
bool ImageLog::LogImgBuffer(const uint8_t* bytes, uint32_t count) const
{
    if (path_.empty()) return false;
    const HANDLE opened = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return false;
    const UniqueHandle file(opened);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return false;
    if (SetFilePointer(file.get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return false;
    DWORD written = 0;
    return WriteFile(file.get(), bytes, count, &written, nullptr) && written == count;
}
