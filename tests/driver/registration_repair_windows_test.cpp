// A registration of the DLL that fails over a working one, as an installer's
// repair or upgrade that fails meets it: a copy of the DLL in another folder
// registered over the first, failing at each step through a state of the
// real registry (a key that the step must write made unwritable by its
// security descriptor) or of the copy (a damaged type library). What the
// working registration wrote stays byte for byte, and COM still creates the
// class from the first copy.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <sddl.h>

#include <cwctype>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com_ptr.h"
#include "tests/driver/registration_script.h"
#include "toolkit_ids.h"
#include "toolkit_interfaces.h"

namespace {

using DllRegistrationCall = HRESULT(STDAPICALLTYPE*)();

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring GuidText(REFGUID guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// Every key that the registration writes: the script's, the categories (in
// the class's key), the type library's and its interfaces'.
std::vector<std::wstring> RegistrationKeys()
{
    std::vector<std::wstring> keys;
    for (const char* key : kScannerScriptKeys) keys.push_back(Wide(key));
    const IID* interfaces[] = {&IID_IScanner, &IID_IADF,          &IID_IADF2,   &IID_IADF3,
                               &IID_ICompression, &IID_IHWProperty, &IID_IControlPanel, &IID_IReserve,
                               &IID_ISPF,     &IID_IQPX,          &IID_IQPX2,   &IID_IQPX3};
    for (const IID* iid : interfaces) keys.push_back(L"Interface\\" + GuidText(*iid));
    return keys;
}

std::wstring Folded(std::wstring name)
{
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    return name;
}

// The key below HKEY_CLASSES_ROOT with everything below it as text: each
// key's path, then each value's name, type and bytes in hexadecimal, keys and
// values in the order of their names ignoring case; "absent" for no key.
void Dump(const std::wstring& path, std::wostringstream& out)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        out << L"[" << path << L"] absent\n";
        return;
    }
    std::map<std::wstring, std::wstring> values;
    std::map<std::wstring, std::wstring> subkeys;
    std::vector<wchar_t> name(16384);
    std::vector<BYTE> data(1 << 16);
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        std::wostringstream value;
        value << L"  \"" << std::wstring(name.data(), nameLength) << L"\" type " << type << L":";
        for (DWORD b = 0; b < size; ++b) value << L' ' << std::hex << data[b];
        values[Folded(std::wstring(name.data(), nameLength))] = value.str();
    }
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::wstring subkey(name.data(), nameLength);
        subkeys[Folded(subkey)] = subkey;
    }
    RegCloseKey(key);
    out << L"[" << path << L"]\n";
    for (const auto& [folded, value] : values) out << value << L"\n";
    for (const auto& [folded, subkey] : subkeys) Dump(path + L"\\" + subkey, out);
}

std::wstring RegistrationDump()
{
    std::wostringstream out;
    for (const std::wstring& key : RegistrationKeys()) Dump(key, out);
    return out.str();
}

// A key whose security descriptor denies everyone the setting of its values
// and the creation of subkeys until the scope ends, when its own is put back.
class UnwritableKey {
public:
    explicit UnwritableKey(const std::string& path) : path_(Wide(path))
    {
        HKEY key = Open();
        if (!key) return;
        DWORD size = 0;
        RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
        saved_.resize(size);
        if (size == 0 || RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, saved_.data(), &size) != ERROR_SUCCESS)
            saved_.clear();
        PSECURITY_DESCRIPTOR denying = nullptr;
        if (!saved_.empty() && ConvertStringSecurityDescriptorToSecurityDescriptorW(
                                   L"D:(D;;0x6;;;WD)(A;;KA;;;WD)", SDDL_REVISION_1, &denying, nullptr)) {
            applied_ = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, denying) == ERROR_SUCCESS;
            LocalFree(denying);
        }
        RegCloseKey(key);
    }
    ~UnwritableKey()
    {
        if (!applied_) return;
        if (HKEY key = Open()) {
            RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, saved_.data());
            RegCloseKey(key);
        }
    }
    UnwritableKey(const UnwritableKey&) = delete;
    UnwritableKey& operator=(const UnwritableKey&) = delete;

    bool applied() const { return applied_; }

private:
    HKEY Open() const
    {
        HKEY key = nullptr;
        return RegOpenKeyExW(HKEY_CLASSES_ROOT, path_.c_str(), 0, READ_CONTROL | WRITE_DAC, &key) == ERROR_SUCCESS
                   ? key
                   : nullptr;
    }

    std::wstring path_;
    std::vector<BYTE> saved_;
    bool applied_ = false;
};

// A copy of the DLL in a folder of its own, loaded from there; its type
// library replaced by junk when asked.
class DllCopy {
public:
    DllCopy(const std::wstring& folderName, bool damagedTypeLibrary)
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / folderName;
        std::filesystem::create_directories(folder);
        const std::filesystem::path copy = folder / L"qvaio_driver.dll";
        std::error_code failed;
        std::filesystem::copy_file(DRIVER_MODULE_PATH, copy, std::filesystem::copy_options::overwrite_existing, failed);
        if (failed) return;
        if (damagedTypeLibrary) {
            HANDLE update = BeginUpdateResourceW(copy.c_str(), FALSE);
            char junk[] = "no type library";
            if (!update ||
                !UpdateResourceW(update, L"TYPELIB", MAKEINTRESOURCEW(1), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                 junk, sizeof junk) ||
                !EndUpdateResourceW(update, FALSE))
                return;
        }
        module_ = LoadLibraryW(copy.c_str());
    }
    ~DllCopy()
    {
        if (module_) FreeLibrary(module_);
    }
    DllCopy(const DllCopy&) = delete;
    DllCopy& operator=(const DllCopy&) = delete;

    HMODULE module() const { return module_; }
    HRESULT Register() const { return Call("DllRegisterServer"); }
    HRESULT Unregister() const { return Call("DllUnregisterServer"); }

private:
    HRESULT Call(const char* entry) const
    {
        const auto call =
            reinterpret_cast<DllRegistrationCall>(reinterpret_cast<void*>(GetProcAddress(module_, entry)));
        return call ? call() : E_NOTIMPL;
    }

    HMODULE module_ = nullptr;
};

// The module whose code the object runs.
HMODULE ModuleOf(IUnknown* object)
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       *reinterpret_cast<LPCWSTR*>(object), &module);
    return module;
}

class RegistrationRepair : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        first_ = std::make_unique<DllCopy>(L"qvaio-repair-first", false);
        ASSERT_TRUE(first_->module()) << "error " << GetLastError();
    }
    void TearDown() override
    {
        if (first_) first_->Unregister();
        first_.reset();
        CoUninitialize();
    }

    std::unique_ptr<DllCopy> first_;
};

TEST_F(RegistrationRepair, AFailedRepairLeavesTheWorkingRegistrationAsItWas)
{
    const DllCopy& first = *first_;
    const DllCopy second(L"qvaio-repair-second", false);
    const DllCopy damaged(L"qvaio-repair-damaged", true);
    ASSERT_TRUE(second.module() && damaged.module()) << "error " << GetLastError();
    const struct {
        const char* step;
        const DllCopy& copy;
        std::string unwritable;  // below HKEY_CLASSES_ROOT; empty for none
        HRESULT expected;
    } cases[] = {
        // After the class's server names the second copy.
        {"the script's values", second, kScannerClassKey + "\\TypeLib", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
        {"the component categories", second, kScannerClassKey + "\\Implemented Categories", E_FAIL},
        {"the type library, which does not load", damaged, "", TYPE_E_CANTLOADLIBRARY},
        {"the type library's keys", second, kScannerTypeLibraryKey + "\\1.0\\HELPDIR", E_FAIL},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        ASSERT_EQ(first.Register(), S_OK);
        const std::wstring working = RegistrationDump();
        {
            std::optional<UnwritableKey> unwritable;
            if (!c.unwritable.empty()) {
                ASSERT_TRUE(unwritable.emplace(c.unwritable).applied()) << c.unwritable;
            }
            EXPECT_EQ(c.copy.Register(), c.expected);
        }
        EXPECT_EQ(RegistrationDump(), working);

        ComPtr<IScanner> scanner;
        EXPECT_EQ(CoCreateInstance(CLSID_scanner, nullptr, CLSCTX_INPROC_SERVER, IID_IScanner, scanner.put()), S_OK);
        if (scanner) {
            EXPECT_EQ(ModuleOf(scanner.get()), first.module()) << "the working registration's copy";
        }
    }
}

}  // namespace
