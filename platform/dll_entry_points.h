// The exports of an in-process COM server library (one made with
// qv_add_com_server in cmake/QvComServer.cmake): DllCanUnloadNow,
// DllGetClassObject, DllRegisterServer and DllUnregisterServer with C linkage,
// and DllMain, the entry point called at attach and detach. A library defines
// all of them.
//
// On Windows they are the SDK's declarations; the DLL exports the four
// through its .def file, and the C runtime's DLL entry calls DllMain. Here
// the module loader (module_loader.h) calls DllMain, and these five are the
// only symbols such a library exports.
#pragma once

#ifdef _WIN32
#include <objbase.h>
#include <olectl.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
#else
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
#endif
