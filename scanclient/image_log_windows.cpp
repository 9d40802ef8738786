#include "scanclient/image_log.h"

#include <shlobj.h>

#include <string>

#include "platform/handle.h"
#include "scanclient/image_limits.h"

bool ImageLog::MakeLogFileName()
{
    path_.clear();
    char common[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common))) return false;
    const std::string folder = std::string(common) + '\\' + kImageLogFolder;
    // The system's own unique name ("Img" and a number), the file made empty;
    // a missing folder fails the call, and the folder is never made.
    char name[MAX_PATH] = {};
    if (GetTempFileNameA(folder.c_str(), kImageLogPrefix, 0, name) == 0) return false;
    path_ = name;
    return true;
}

// For reading and writing and shared with nobody while the bytes go in; a
// file that has gone since its name was made is made again.
bool ImageLog::LogImgBuffer(const uint8_t* bytes, uint32_t count) const
{
    if (path_.empty()) return false;
    const HANDLE opened = CreateFileA(path_.string().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return false;
    const UniqueHandle file(opened);
    if (SetFilePointer(file.get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return false;
    DWORD written = 0;
    return WriteFile(file.get(), bytes, count, &written, nullptr) && written == count;
}
