// The registration of class `scanner` under HKEY_CLASSES_ROOT: the keys of its
// registry script (its ProgIDs and its class), the component categories it
// implements and the type library that describes the toolkit interfaces.
// Installers repair and roll back by running either step again, so neither
// fails for what is already done.
#pragma once

#include <filesystem>

#include "platform/windows_types.h"

// Writes the script's keys, with `modulePath` as the in-process server, the
// categories and the type library. On a failure whatever was written is
// taken away again and the failing step's HRESULT returned.
HRESULT RegisterScannerServer(const std::filesystem::path& modulePath);
// Removes the categories, the script's keys (HKEY_CLASSES_ROOT\CLSID itself
// stays) and the type library, each step whatever the one before answered;
// what is not registered counts as removed. The first failing step's HRESULT.
HRESULT UnregisterScannerServer();
