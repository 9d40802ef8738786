// The exports of an in-process COM server library (one made with
// qv_add_com_server in cmake/QvComServer.cmake): DllCanUnloadNow,
// DllGetClassObject, DllRegisterServer and DllUnregisterServer with C linkage,
// and DllMain, the entry point that the module loader calls at attach and
// detach (module_loader.h). These five are the only symbols such a library
// exports; a library defines all of them.
#pragma once

#include "platform/module_loader.h"
#include "platform/unknown.h"

#define QV_DLL_EXPORT extern "C" __attribute__((visibility("default")))

// DLL_PROCESS_ATTACH after the library's static objects are built; FALSE
// refuses the load. DLL_PROCESS_DETACH before they are destroyed, at the last
// FreeLibrary; `reserved` is null.
QV_DLL_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
QV_DLL_EXPORT HRESULT DllCanUnloadNow();
QV_DLL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
QV_DLL_EXPORT HRESULT DllRegisterServer();
QV_DLL_EXPORT HRESULT DllUnregisterServer();
