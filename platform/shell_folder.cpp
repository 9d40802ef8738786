#include "platform/shell_folder.h"

#include <cstring>
#include <string>

#include "platform/common_app_data.h"

HRESULT SHGetFolderPathA(void*, int folder, void*, DWORD, LPSTR path)
{
    if (!path || (folder & ~CSIDL_FLAG_CREATE) != CSIDL_COMMON_APPDATA) return E_INVALIDARG;
    const std::string text = CommonAppDataFolder().string();
    if (text.empty() || text.size() >= MAX_PATH) return E_FAIL;
    std::memcpy(path, text.c_str(), text.size() + 1);
    return S_OK;
}
