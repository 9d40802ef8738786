// The component categories that a class implements, as the component
// category manager records them: one empty key per category under
// HKEY_CLASSES_ROOT\CLSID\{class}\Implemented Categories. On Windows the
// system's manager (ICatRegister) does the work.
#pragma once

#include <string>

#include "platform/guid.h"

#ifdef _WIN32
#include <comcat.h>
#else
using CATID = GUID;
#endif

// The key that holds the class's categories, below HKEY_CLASSES_ROOT.
inline std::string ClassImplCategoriesKey(REFCLSID clsid)
{
    return "CLSID\\" + GuidToString(clsid) + "\\Implemented Categories";
}

// Adds the category keys (and the keys above them). The first failing
// call's HRESULT.
HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories);

// Removes the category keys, then "Implemented Categories" itself once no
// category is left in it; categories that were not registered are skipped.
HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories);
