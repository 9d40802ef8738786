// The driver DLL as Windows meets it: loaded by the system's loader, its
// export table read from its image, registered in the real registry through
// the system's COM runtime and component category manager.
#include <gtest/gtest.h>

#include <windows.h>

#include <comcat.h>
#include <objbase.h>

#include <set>
#include <string>

#include "platform/com_ptr.h"
#include "tests/driver/registration_script.h"
#include "toolkit_ids.h"
#include "toolkit_interfaces.h"

namespace {

using DllCanUnloadNowCall = HRESULT(STDAPICALLTYPE*)();
using DllGetClassObjectCall = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using DllRegistrationCall = HRESULT(STDAPICALLTYPE*)();

template <typename Call>
Call Export(HMODULE module, const char* name)
{
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The names in the image's export directory.
std::set<std::string> ExportedNames(HMODULE module)
{
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::set<std::string> names;
    if (entry.VirtualAddress == 0) return names;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char*>(base + nameOffsets[i]));
    // Exports by ordinal alone have no name; there must be none.
    if (exports->NumberOfFunctions != exports->NumberOfNames) names.insert("<by ordinal>");
    return names;
}

bool KeyExists(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The text value, or "<missing>".
std::string Text(const std::string& key, const char* name)
{
    char buffer[1024] = {};
    DWORD size = sizeof buffer - 1;
    const LSTATUS rc = RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size);
    return rc == ERROR_SUCCESS ? std::string(buffer) : "<missing>";
}

class DriverDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        module_ = LoadLibraryA(DRIVER_MODULE_PATH);
        ASSERT_TRUE(module_) << "error " << GetLastError();
        canUnloadNow_ = Export<DllCanUnloadNowCall>(module_, "DllCanUnloadNow");
        getClassObject_ = Export<DllGetClassObjectCall>(module_, "DllGetClassObject");
        register_ = Export<DllRegistrationCall>(module_, "DllRegisterServer");
        unregister_ = Export<DllRegistrationCall>(module_, "DllUnregisterServer");
        ASSERT_TRUE(canUnloadNow_ && getClassObject_ && register_ && unregister_);
    }
    void TearDown() override
    {
        if (module_) FreeLibrary(module_);
        CoUninitialize();
    }

    std::string ModulePath() const
    {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(module_, path, sizeof path);
        return path;
    }

    HMODULE module_ = nullptr;
    DllCanUnloadNowCall canUnloadNow_ = nullptr;
    DllGetClassObjectCall getClassObject_ = nullptr;
    DllRegistrationCall register_ = nullptr;
    DllRegistrationCall unregister_ = nullptr;
};

TEST_F(DriverDll, ExportsExactlyTheFourEntryPoints)
{
    const std::set<std::string> expected = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                            "DllUnregisterServer"};
    EXPECT_EQ(ExportedNames(module_), expected);
}

TEST_F(DriverDll, RegistrationWritesTheScriptAndCategoriesAndUnregistrationTakesThemAway)
{
    ASSERT_EQ(register_(), S_OK);
    for (const RegisteredText& v : RegisteredTexts(ModulePath())) EXPECT_EQ(Text(v.key, v.name), v.text) << v.key;
    for (const char* category : kScannerCategories)
        EXPECT_TRUE(KeyExists(kScannerClassKey + "\\Implemented Categories\\" + category)) << category;

    ComPtr<ICatInformation> categories;
    ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatInformation,
                               categories.put()),
              S_OK);
    CATID first{};
    ASSERT_EQ(CLSIDFromString(L"{F2A5E1D0-F075-4A3B-9D2F-908B3BFE2DD2}", &first), S_OK);
    EXPECT_EQ(categories->IsClassOfCategories(CLSID_scanner, 1, &first, 0, &first), S_OK)
        << "the manager reads the categories back";

    ASSERT_EQ(unregister_(), S_OK);
    for (const char* key : kScannerScriptKeys) EXPECT_FALSE(KeyExists(key)) << key;
    EXPECT_TRUE(KeyExists("CLSID")) << "every class's key stays";
}

TEST_F(DriverDll, TheFactoryServesOnlyItsClassAndUnloadWaitsForItsObjects)
{
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(getClassObject_(IID_IScanner, IID_IClassFactory, factory.put()), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(factory);
    EXPECT_EQ(canUnloadNow_(), S_OK) << "no object yet";

    ASSERT_EQ(getClassObject_(CLSID_scanner, IID_IClassFactory, factory.put()), S_OK);
    ComPtr<IScanner> scanner;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IScanner, scanner.put()), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    scanner.reset();
    factory.reset();
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

} // namespace
