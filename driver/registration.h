// The registration of class `scanner` under HKEY_CLASSES_ROOT: the keys of its
// ProgIDs and its class, the component categories it implements and the type
// library that describes the toolkit interfaces.
#pragma once

#include "platform/windows_types.h"

// Writes the keys, with `modulePath` as the in-process server, the categories
// and the type library; the first failing step's HRESULT.
HRESULT RegisterScannerServer(const char* modulePath);
// Removes the categories, the keys (the CLSID key itself stays) and the type
// library; the first failing step's HRESULT.
HRESULT UnregisterScannerServer();
