#include "platform/common_app_data.h"

#include <windows.h>
#include <shlobj.h>

std::filesystem::path CommonAppDataFolder()
{
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return std::filesystem::path();
    return std::filesystem::path(folder);
}

PrivateFile CreatePrivateFile(const std::filesystem::path& path)
{
    // The file inherits the folder's access list, as every file there does.
    return PrivateFile(_wfopen(path.c_str(), L"wb"));
}
