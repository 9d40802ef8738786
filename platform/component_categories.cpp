/*
 * Records a class's categories as registry keys named by the category GUIDs. Registering creates
 * them one by one; unregistering deletes them and then tries the key above them. Both stop at the
 * first failure and leave in place what was done before it.
 */
#include "platform/component_categories.h"

#include <string>

#include "platform/registry.h"

HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories)
{
    if (count && !categories) return E_INVALIDARG;
    for (ULONG i = 0; i < count; ++i) {
        HKEY key = nullptr;
        const std::string path = ClassImplCategoriesKey(clsid) + "\\" + GuidToString(categories[i]);
        // An existing key is simply opened, so registering a category twice succeeds.
        LSTATUS rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_WRITE, nullptr, &key, nullptr);
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
        RegCloseKey(key);
    }
    return S_OK;
}

HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories)
{
    if (count && !categories) return E_INVALIDARG;
    const std::string parent = ClassImplCategoriesKey(clsid);
    for (ULONG i = 0; i < count; ++i) {
        const std::string path = parent + "\\" + GuidToString(categories[i]);
        // A key already gone counts as removed, so a call that failed halfway can be repeated.
        LSTATUS rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
    }
    // Still holding another module's categories, or already gone: both leave it.
    LSTATUS rc = RegDeleteKeyA(HKEY_CLASSES_ROOT, parent.c_str());
    // A key that still has subkeys is refused with ERROR_ACCESS_DENIED, which is why that status
    // passes here.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_ACCESS_DENIED)
        return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
    return S_OK;
}
