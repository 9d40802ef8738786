// The driver DLL as Windows meets it: loaded by the system's loader, its
// export table and its resources read from its image, registered
// in the real registry through the system's COM runtime and component
// category manager, from folders that the ANSI code page cannot name too,
// its type library read back through the system's type-library registration.
#include <gtest/gtest.h>

#include <windows.h>

#include <comcat.h>
#include <objbase.h>
#include <oleauto.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/net_device_store.h"
#include "tests/driver/registration_script.h"
#include "tests/support/command_line_windows.h"
#include "tests/support/driver_library.h"
#include "tests/support/process_resources.h"
#include "tests/support/redirected_process_windows.h"
#include "toolkit_ids.h"
#include "toolkit_interfaces.h"

namespace {

using DllCanUnloadNowCall = HRESULT(STDAPICALLTYPE*)();
using DllGetClassObjectCall = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using DllRegistrationCall = HRESULT(STDAPICALLTYPE*)();

// The cast goes through void* because GetProcAddress returns a generic function pointer, and some
// compilers warn when that is cast straight to another function type. A name that the module does
// not export gives null, which SetUp turns into a failed assertion.
template <typename Call>
Call Export(HMODULE module, const char* name)
{
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A copy of the DLL in `folder` under `name`; its path, or empty with
// `failed` set.
std::filesystem::path CopyOfTheDll(const std::filesystem::path& folder, const std::wstring& name,
                                   std::error_code& failed)
{
    const std::filesystem::path copy = folder / name;
    // A copy left by an earlier run is overwritten instead of making this one fail. The overload
    // with an error code reports the failure to the caller and does not throw.
    std::filesystem::copy_file(DRIVER_MODULE_PATH, copy, std::filesystem::copy_options::overwrite_existing, failed);
    return failed ? std::filesystem::path() : copy;
}

// The names in the image's export directory.
std::set<std::string> ExportedNames(HMODULE module)
{
    // A loaded module's handle is the address where its image starts, so the relative addresses in
    // the headers can be added to it directly. This holds for an image mapped by the loader, not
    // for a file opened as data.
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::set<std::string> names;
    // A zero address means that the image has no export directory; reading on would take the DOS
    // header for one.
    if (entry.VirtualAddress == 0) return names;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    // The name table holds 32-bit offsets from the image's start, not pointers; each leads to a
    // zero-terminated name.
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char*>(base + nameOffsets[i]));
    // Exports by ordinal alone have no name; there must be none.
    if (exports->NumberOfFunctions != exports->NumberOfNames) names.insert("<by ordinal>");
    // With four names but five slots in the address table, the set would hold five entries, so a
    // comparison with the four expected names would fail.
    return names;
}

// Binary mode keeps the line ends as they are in the file, which a byte-for-byte comparison with a
// resource needs. A file that cannot be opened gives empty text.
std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A resource's bytes as text; "<missing>" when the module has none.
std::string ResourceText(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    // A null from one step is carried to the last line instead of being passed on to the next
    // call. The length comes from the resource's size, so zero bytes inside or at the end are
    // kept, and the returned string is a copy that outlives the module.
    HRSRC found = FindResourceW(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    return bytes ? std::string(static_cast<const char*>(bytes), SizeofResource(module, found)) : "<missing>";
}

// A string of the version resource's US English table; "<missing>" without.
std::wstring VersionText(const std::vector<BYTE>& version, const wchar_t* name)
{
    void* text = nullptr;
    UINT units = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    // The pointer given back lies inside `version`, not in memory of its own; the returned string
    // is a copy, so it may outlive the buffer.
    if (!VerQueryValueW(version.data(), path.c_str(), &text, &units) || !text) return L"<missing>";
    return static_cast<const wchar_t*>(text);
}

// A key that exists but cannot be opened for reading counts as absent too. The handle is closed at
// once, so the probe does not hold open a key that is about to be deleted.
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
    // One byte of the zeroed buffer is kept back, so the text ends in a zero in any case. A value
    // that does not fit, or one that holds a number, makes the call fail and reads as "<missing>".
    // A null `name` asks for the key's default value.
    char buffer[1024] = {};
    DWORD size = sizeof buffer - 1;
    const LSTATUS rc = RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size);
    return rc == ERROR_SUCCESS ? std::string(buffer) : "<missing>";
}

// What the type-library calls hand out, released as they require.
struct BstrFree {
    void operator()(OLECHAR* text) const { SysFreeString(text); }
};
using OwnedBstr = std::unique_ptr<OLECHAR, BstrFree>;

// The release method is a template argument, so one deleter serves both kinds of description. It
// keeps a plain pointer to the type information without a reference of its own: the ITypeInfo must
// outlive the description, so callers declare the description after it.
template <typename Description, void (STDMETHODCALLTYPE ITypeInfo::*release)(Description*)>
struct TypeInfoRelease {
    ITypeInfo* type;
    void operator()(Description* description) const { (type->*release)(description); }
};
using OwnedTypeAttr = std::unique_ptr<TYPEATTR, TypeInfoRelease<TYPEATTR, &ITypeInfo::ReleaseTypeAttr>>;
using OwnedFuncDesc = std::unique_ptr<FUNCDESC, TypeInfoRelease<FUNCDESC, &ITypeInfo::ReleaseFuncDesc>>;

// A failure gives an empty pointer, for which the deleter does not run; callers test for it before
// they read the attributes.
OwnedTypeAttr TypeAttr(ITypeInfo* type)
{
    TYPEATTR* attributes = nullptr;
    if (FAILED(type->GetTypeAttr(&attributes))) attributes = nullptr;
    return OwnedTypeAttr(attributes, {type});
}

// `index` counts the methods that the interface itself declares, not its slots in the virtual
// table: IQPX3's first method has index 0 here although inherited methods stand before it.
OwnedFuncDesc FuncDesc(ITypeInfo* type, UINT index)
{
    FUNCDESC* function = nullptr;
    if (FAILED(type->GetFuncDesc(index, &function))) function = nullptr;
    return OwnedFuncDesc(function, {type});
}

// An empty pointer is an answer as well as an error: a test uses it to show that the library does
// not describe a certain interface.
ComPtr<ITypeInfo> TypeInfoOf(ITypeLib* library, REFGUID guid)
{
    ComPtr<ITypeInfo> type;
    if (FAILED(library->GetTypeInfoOfGuid(guid, reinterpret_cast<ITypeInfo**>(type.put())))) type.reset();
    return type;
}

// The help text of the library (index -1) or of its type at `index`.
std::wstring Documentation(ITypeLib* library, INT index)
{
    BSTR text = nullptr;
    // A failed call and a missing help text stay apart: the first gives "<missing>", the second, a
    // null BSTR, gives empty text.
    if (FAILED(library->GetDocumentation(index, nullptr, &text, nullptr, nullptr))) return L"<missing>";
    // The return value is built before `owned` is destroyed, so the text is copied while the BSTR
    // still exists.
    const OwnedBstr owned(text);
    return text ? text : L"";
}

// A method's name followed by its parameters' names, each parameter's with
// its direction: "[in] name" or "[out] name".
std::vector<std::wstring> Signature(ITypeInfo* type, UINT index)
{
    const OwnedFuncDesc function = FuncDesc(type, index);
    if (!function) return {};
    // Room for the method's name and 15 parameters; GetNames fills no more than this, so a longer
    // method would come back cut short.
    constexpr UINT kMostNames = 16;
    BSTR names[kMostNames] = {};
    UINT count = 0;
    // An empty signature equals none of the expected ones, so a failure to read shows up as a
    // failed comparison.
    if (FAILED(type->GetNames(function->memid, names, kMostNames, &count))) return {};
    std::vector<std::wstring> signature;
    for (UINT i = 0; i < count; ++i) {
        // GetNames hands each string over to the caller. Taking it at the top of the turn frees it
        // at the end, after its text has been copied.
        const OwnedBstr owned(names[i]);
        std::wstring name = names[i] ? names[i] : L"";
        if (i > 0) {
            // The names start with the method's own, the parameter descriptions do not, hence the
            // shift by one: in GetBufferInfo the name at 3, pBufferInfo, belongs to the
            // description at 2. A parameter flagged both in and out is shown as "[out]", one with
            // neither flag as "[in]".
            const USHORT flags = function->lprgelemdescParam[i - 1].paramdesc.wParamFlags;
            name = std::wstring(flags & PARAMFLAG_FOUT ? L"[out] " : L"[in] ") + name;
        }
        signature.push_back(name);
    }
    return signature;
}

// The interface identifiers that the class's type information lists, in its
// order, and the index of the default one.
struct ImplementedInterfaces {
    std::vector<GUID> iids;
    // Stays -1 when no interface carries the default flag, so it cannot be mistaken for the first
    // one.
    int defaultIndex = -1;
};

// A failure on the way returns what was gathered so far. The list is then shorter than the
// expected one, and the caller's comparison fails instead of passing over the gap.
ImplementedInterfaces Implemented(ITypeInfo* type)
{
    ImplementedInterfaces result;
    const OwnedTypeAttr attributes = TypeAttr(type);
    if (!attributes) return result;
    for (UINT i = 0; i < attributes->cImplTypes; ++i) {
        // The type library refers to an implemented interface by a handle that has meaning only to
        // this type information, so it takes two calls: one for the handle, one to resolve it.
        HREFTYPE reference = 0;
        ComPtr<ITypeInfo> implemented;
        if (FAILED(type->GetRefTypeOfImplType(i, &reference)) ||
            FAILED(type->GetRefTypeInfo(reference, reinterpret_cast<ITypeInfo**>(implemented.put()))))
            return result;
        // Declared after `implemented` and therefore destroyed first: the attributes go back to
        // the type information while it is still held.
        const OwnedTypeAttr implementedAttributes = TypeAttr(implemented.get());
        if (!implementedAttributes) return result;
        result.iids.push_back(implementedAttributes->guid);
        INT flags = 0;
        if (SUCCEEDED(type->GetImplTypeFlags(i, &flags)) && (flags & IMPLTYPEFLAG_FDEFAULT))
            result.defaultIndex = static_cast<int>(i);
    }
    return result;
}

struct LibraryType {
    TYPEKIND kind;
    ULONG size;  // of an instance
};

// Every type that the library describes, by name.
std::map<std::wstring, LibraryType> LibraryTypes(ITypeLib* library)
{
    std::map<std::wstring, LibraryType> types;
    // A type that cannot be read is left out of the map, so a test that looks for it by name finds
    // it missing.
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        ComPtr<ITypeInfo> type;
        if (FAILED(library->GetTypeInfo(i, reinterpret_cast<ITypeInfo**>(type.put())))) continue;
        const OwnedTypeAttr attributes = TypeAttr(type.get());
        BSTR name = nullptr;
        // The library's documentation call takes the same index as GetTypeInfo and here gives the
        // type's name instead of its help text.
        if (!attributes ||
            FAILED(library->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr)))
            continue;
        const OwnedBstr owned(name);
        if (name) types[name] = {attributes->typekind, attributes->cbSizeInstance};
    }
    return types;
}

// Loads the DLL and looks up its entry points afresh for each test. Tests that register write to
// the real registry, which other processes share, so two of them running at the same time would
// disturb each other's checks.
class DriverDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A thread that has initialized COM before in the same mode gets S_FALSE, which counts as
        // success and also needs its CoUninitialize. The category manager and CoCreateInstance
        // need this call first.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        module_ = LoadDriverLibrary(DRIVER_MODULE_PATH);
        ASSERT_TRUE(module_) << "error " << GetLastError();
        canUnloadNow_ = Export<DllCanUnloadNowCall>(module_, "DllCanUnloadNow");
        getClassObject_ = Export<DllGetClassObjectCall>(module_, "DllGetClassObject");
        register_ = Export<DllRegistrationCall>(module_, "DllRegisterServer");
        unregister_ = Export<DllRegistrationCall>(module_, "DllUnregisterServer");
        ASSERT_TRUE(canUnloadNow_ && getClassObject_ && register_ && unregister_);
    }
    void TearDown() override
    {
        // The test framework calls TearDown even when an assertion in SetUp has failed, so the
        // module may be null here.
        if (module_) FreeLibrary(module_);
        CoUninitialize();
    }

    // The ANSI form of the path, as the expected registry texts are built from it and compared
    // with what the ANSI registry calls read.
    std::string ModulePath() const
    {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(module_, path, sizeof path);
        return path;
    }

    // Registers, checks and unregisters a copy of the DLL in `folder`, made
    // first, as loaded from there: the script's and the type library's paths
    // are the copy's full path, and COM creates the scanner from it.
    static void RegisterCopyIn(const std::filesystem::path& folder)
    {
        std::error_code made;
        std::filesystem::create_directories(folder, made);
        ASSERT_FALSE(made) << made.message();
        const std::filesystem::path copy = CopyOfTheDll(folder, L"qvaio_driver.dll", made);
        ASSERT_FALSE(made) << made.message();
        // Loaded by its full path, the copy is a module apart from the fixture's own, with its own
        // exports. They are looked up in the copy, since calling the fixture's would register the
        // other file.
        HMODULE module = LoadLibraryW(copy.c_str());
        ASSERT_TRUE(module) << "error " << GetLastError();
        const auto registerCopy = Export<DllRegistrationCall>(module, "DllRegisterServer");
        const auto unregisterCopy = Export<DllRegistrationCall>(module, "DllUnregisterServer");
        // Long enough for the longest path that Windows handles. The call returns the length
        // without the closing zero, so the resize cuts the string to the path itself.
        std::wstring loadedAs(32768, L'\0');
        loadedAs.resize(GetModuleFileNameW(module, loadedAs.data(), static_cast<DWORD>(loadedAs.size())));
        // What the system's loaders read into a room of MAX_PATH is registered
        // in its short form.
        if (loadedAs.size() >= MAX_PATH) {
            // MAX_PATH, 260, counts the closing zero: a path of 259 characters still fits, one of
            // 260 does not and is expected in its short form. GetShortPathNameW returns 0 on
            // failure, which leaves the string empty for the check below.
            std::wstring shortForm(MAX_PATH, L'\0');
            shortForm.resize(GetShortPathNameW(loadedAs.c_str(), shortForm.data(), MAX_PATH));
            ASSERT_FALSE(shortForm.empty()) << "error " << GetLastError();
            loadedAs = shortForm;
        }

        ASSERT_EQ(registerCopy(), S_OK);
        EXPECT_EQ(WideText(kScannerClassKey + "\\InprocServer32"), loadedAs);
        EXPECT_EQ(WideText(kScannerTypeLibraryKey + "\\1.0\\409\\win64"), loadedAs);
        // COM finds the server through the keys just written, so this shows that the registered
        // path leads to a DLL that can be loaded, beyond being the right text.
        ComPtr<IScanner> scanner;
        EXPECT_EQ(CoCreateInstance(CLSID_scanner, nullptr, CLSCTX_INPROC_SERVER, IID_IScanner, scanner.put()), S_OK);
        // The scanner's code lies in the copy, so the object is released before the keys are
        // removed and the module is freed.
        scanner.reset();
        EXPECT_EQ(unregisterCopy(), S_OK);
        for (const char* key : kScannerScriptKeys) EXPECT_FALSE(KeyExists(key)) << key;
        FreeLibrary(module);
    }

    // The default text of a key below HKEY_CLASSES_ROOT, or L"<missing>".
    static std::wstring WideText(const std::string& key)
    {
        std::wstring text(32768, L'\0');
        DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        // Widens byte by byte, which is right for ASCII only; the keys passed in are plain ASCII,
        // while the values read may hold any character.
        const std::wstring wideKey(key.begin(), key.end());
        if (RegGetValueW(HKEY_CLASSES_ROOT, wideKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text.data(), &size) !=
            ERROR_SUCCESS)
            return L"<missing>";
        // The size comes back in bytes and includes the closing zero: a text of 7 characters gives
        // 16 bytes, and 16 / 2 - 1 is 7.
        text.resize(size / sizeof(wchar_t) - 1);
        return text;
    }

    static std::filesystem::path TestFolder(const std::wstring& name)
    {
        return std::filesystem::temp_directory_path() / name;
    }

    // The four pointers below lead into this module, so they are valid only until TearDown frees
    // it.
    HMODULE module_ = nullptr;
    DllCanUnloadNowCall canUnloadNow_ = nullptr;
    DllGetClassObjectCall getClassObject_ = nullptr;
    DllRegistrationCall register_ = nullptr;
    DllRegistrationCall unregister_ = nullptr;
};

TEST_F(DriverDll, ExportsExactlyTheFourEntryPoints)
{
    // Both sets must match exactly: a lost entry point fails the test, and so does one exported by
    // accident.
    const std::set<std::string> expected = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                            "DllUnregisterServer"};
    EXPECT_EQ(ExportedNames(module_), expected);
}

TEST_F(DriverDll, ShipsStrippedWithItsDebugInformationBeside)
{
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module_);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const BYTE*>(module_) + dos->e_lfanew);
    // The file header counts the image's COFF symbols; stripping brings the count to zero.
    EXPECT_EQ(nt->FileHeader.NumberOfSymbols, 0u) << "stripped";
    EXPECT_TRUE(std::filesystem::exists(std::string(DRIVER_MODULE_PATH) + ".debug")) << "its debug information";
}

TEST_F(DriverDll, ItsResourcesReadBack)
{
    // Mapped as data, the DLL does not run its entry point. Such a handle serves the resource
    // calls, but not GetProcAddress or ExportedNames.
    HMODULE data = LoadLibraryExA(DRIVER_MODULE_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(data) << "error " << GetLastError();
    // An ASSERT leaves the test at once, so the owner is set up before the next one to free the
    // mapping on that path too.
    const std::unique_ptr<HINSTANCE__, decltype(&FreeLibrary)> loaded(data, &FreeLibrary);

    const std::string script = ResourceText(data, MAKEINTRESOURCEW(101), L"REGISTRY");
    EXPECT_EQ(script, FileText(DRIVER_REGISTRY_SCRIPT)) << "the one script text";
    // The resource still holds the placeholder; the DLL's real path takes its place in the
    // registry at registration.
    EXPECT_NE(script.find("InprocServer32 = s '%MODULE%'"), std::string::npos);

    wchar_t name[32] = {};
    // LoadStringW returns the number of characters without the closing zero, 7 for "wendrix"; a
    // missing string would give 0.
    EXPECT_EQ(LoadStringW(data, 100, name, 32), 7);
    EXPECT_STREQ(name, L"wendrix");

    const std::string manifest = ResourceText(data, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24));
    // Searched without the closing bracket, because the opening tag may carry attributes. After
    // its '>' only white space may stand before the 11 characters of "</assembly>", which is how
    // the test knows the element is empty.
    const size_t open = manifest.find("<assembly");
    ASSERT_NE(open, std::string::npos) << manifest;
    const size_t openEnd = manifest.find('>', open);
    ASSERT_NE(openEnd, std::string::npos);
    const size_t next = manifest.find_first_not_of(" \t\r\n", openEnd + 1);
    EXPECT_EQ(manifest.compare(next, 11, "</assembly>"), 0) << "an empty assembly element: " << manifest;

    const std::wstring path = std::filesystem::path(DRIVER_MODULE_PATH).wstring();
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    // The queries below return pointers into this buffer, so it has to stay alive and unchanged
    // until the last check.
    std::vector<BYTE> version(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, version.data()));
    void* fixed = nullptr;
    UINT fixedSize = 0;
    // The root path "\" asks for the fixed, binary part of the version resource; the texts are
    // read further down by VersionText.
    ASSERT_TRUE(VerQueryValueW(version.data(), L"\\", &fixed, &fixedSize));
    ASSERT_EQ(fixedSize, sizeof(VS_FIXEDFILEINFO));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(info->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(VersionText(version, L"FileVersion"), L"1.0.0.0");
    EXPECT_EQ(VersionText(version, L"ProductVersion"), L"1.0.0.0");
    EXPECT_EQ(VersionText(version, L"FileDescription"), L"QVAiO scanner driver");
}

TEST_F(DriverDll, RegistrationWritesTheScriptAndCategoriesAndUnregistrationTakesThemAwayEachTwice)
{
    // An installer's repair registers again and its rollback unregisters again.
    ASSERT_EQ(register_(), S_OK);
    // The second call finds the first one's keys in place and must accept them. The checks follow
    // it, so they also show that repeating did no damage.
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
    // One implemented category is asked about; the second count is 0, so the last argument stands
    // for no category. The answer for "no" is S_FALSE, a success code, so the test compares with
    // S_OK and does not use SUCCEEDED.
    EXPECT_EQ(categories->IsClassOfCategories(CLSID_scanner, 1, &first, 0, &first), S_OK)
        << "the manager reads the categories back";

    // The second round starts with the keys already gone, and unregistering must still report
    // S_OK.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(unregister_(), S_OK);
        for (const char* key : kScannerScriptKeys) EXPECT_FALSE(KeyExists(key)) << key;
        // The script's keys lie below this shared parent, so a removal that goes one level too
        // high would take other classes' registrations with it.
        EXPECT_TRUE(KeyExists("CLSID")) << "every class's key stays";
    }
}

TEST_F(DriverDll, RegistersFromAFolderThatTheAnsiCodePageCannotName)
{
    // Written as escapes, so the folder's name does not depend on the encoding in which the
    // compiler reads this source.
    RegisterCopyIn(TestFolder(L"\u0422\u0440\u0430\u0439\u0432\u0435\u0440"));
}

TEST_F(DriverDll, RegistersFromAPathLongerThanMaxPath)
{
    // Each turn of the loop below adds 61 characters, a separator and 60 letters, which keeps
    // every folder name short enough for the file system. From 40 characters the path grows to
    // 101, 162, 223 and 284, where it passes 260 and the loop ends.
    std::filesystem::path folder = TestFolder(L"qvaio-long-path");
    while (folder.native().size() <= MAX_PATH) folder /= std::wstring(60, L'd');
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    // When the folder could not be made, nothing is copied and `made` keeps that first error;
    // otherwise it takes the result of the copy. One check then covers both.
    const std::filesystem::path probe =
        made ? std::filesystem::path() : CopyOfTheDll(folder, L"probe.dll", made);
    // Whether long paths work depends on the system's settings and the host program, not on the
    // driver, so the test is skipped, not failed.
    if (made) GTEST_SKIP() << "no folder this long here: " << made.message();
    // The file system may take a path that the loader refuses, so loading is tried separately
    // before the real check, whose own failure to load would count as an error.
    HMODULE loaded = LoadLibraryW(probe.c_str());
    if (!loaded) GTEST_SKIP() << "the loader takes no path this long here: error " << GetLastError();
    FreeLibrary(loaded);
    RegisterCopyIn(folder);
}

TEST_F(DriverDll, AFailedRegistrationLeavesNoKey)
{
    // A copy whose type library cannot load fails at the last step, after
    // the script and the categories were written.
    const std::filesystem::path folder = TestFolder(L"qvaio-no-type-library");
    std::filesystem::create_directories(folder);
    std::error_code failed;
    const std::filesystem::path copy = CopyOfTheDll(folder, L"qvaio_driver.dll", failed);
    ASSERT_FALSE(failed) << failed.message();
    // FALSE keeps the resources that the copy already has, so the script stays in place and only
    // the type library is replaced. The update has to be finished before the copy is loaded, as a
    // loaded image cannot be rewritten.
    HANDLE update = BeginUpdateResourceW(copy.c_str(), FALSE);
    ASSERT_TRUE(update) << "error " << GetLastError();
    // `sizeof junk` counts the closing zero, 15 letters and spaces plus 1, so 16 bytes are
    // written, and the later comparison expects the same 16.
    char junk[] = "no type library";
    // A resource is identified by type, name and language together. With another language this
    // would add a second type library beside the first instead of replacing it.
    ASSERT_TRUE(UpdateResourceW(update, L"TYPELIB", MAKEINTRESOURCEW(1),
                                MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), junk, sizeof junk));
    // FALSE writes the changes to the file; TRUE would throw them away.
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));

    HMODULE module = LoadLibraryW(copy.c_str());
    ASSERT_TRUE(module) << "error " << GetLastError();
    const std::unique_ptr<HINSTANCE__, decltype(&FreeLibrary)> loaded(module, &FreeLibrary);
    EXPECT_EQ(ResourceText(module, MAKEINTRESOURCEW(1), L"TYPELIB"), std::string(junk, sizeof junk))
        << "the copy's type library is no type library";
    // Any failure code will do; what matters is that the error is reported and, as the next lines
    // check, that what was written before it is taken back.
    EXPECT_TRUE(FAILED(Export<DllRegistrationCall>(module, "DllRegisterServer")()));
    for (const char* key : kScannerScriptKeys) EXPECT_FALSE(KeyExists(key)) << key;
    EXPECT_TRUE(KeyExists("CLSID"));
}

TEST_F(DriverDll, RegistrationRegistersTheTypeLibraryThatTheDllCarries)
{
    ASSERT_EQ(register_(), S_OK);
    ComPtr<ITypeLib> library;
    // The system finds the file by the library's identifier, version 1.0 and language 0x409 in the
    // registry, so this works only through the keys that registration wrote.
    ASSERT_EQ(LoadRegTypeLib(LIBID_DRIVERLib, 1, 0, 0x409, reinterpret_cast<ITypeLib**>(library.put())), S_OK);
    EXPECT_EQ(Documentation(library.get(), -1), L"tavrex_k7 1.0 Type Library");

    const ComPtr<ITypeInfo> scanner = TypeInfoOf(library.get(), CLSID_scanner);
    ASSERT_TRUE(scanner);
    BSTR help = nullptr;
    // MEMBERID_NIL asks for the help text of the class itself instead of one of its members.
    ASSERT_EQ(scanner->GetDocumentation(MEMBERID_NIL, nullptr, &help, nullptr, nullptr), S_OK);
    const OwnedBstr ownedHelp(help);
    EXPECT_STREQ(help, L"tavrex_k7 scanner Class");
    // The order counts as well as the content, because two vectors are equal only when their
    // elements match place by place.
    const std::vector<GUID> expected = {IID_IScanner,    IID_IADF,        IID_IADF2,         IID_IADF3,
                                        IID_ICompression, IID_IHWProperty, IID_IControlPanel, IID_IReserve,
                                        IID_ISPF,        IID_IQPX,        IID_IQPX2,         IID_IQPX3};
    const ImplementedInterfaces implemented = Implemented(scanner.get());
    EXPECT_TRUE(implemented.iids == expected) << implemented.iids.size() << " interfaces";
    EXPECT_EQ(implemented.defaultIndex, 0) << "IScanner is the default";

    // This interface is missing from the library on purpose, and so is its record,
    // RES_CAPABILITIES, checked further down.
    EXPECT_FALSE(TypeInfoOf(library.get(), IID_IResolution));

    // The records as the host lays them out, the header's sizes.
    const std::map<std::wstring, LibraryType> types = LibraryTypes(library.get());
    // The sizes come from the C++ header and are compared with those in the library, so a
    // difference in packing shows: a 2-byte field followed by a 4-byte one takes 8 bytes with
    // natural alignment, but 6 when packed.
    const struct {
        const wchar_t* name;
        ULONG size;
    } records[] = {
        {L"SCANNER_CAPABILITIES", sizeof(SCANNER_CAPABILITIES)}, {L"SCANNER_PARAMETERS", sizeof(SCANNER_PARAMETERS)},
        {L"BUFFER_INFO", sizeof(BUFFER_INFO)},                   {L"ADF2_CAPABILITIES", sizeof(ADF2_CAPABILITIES)},
        {L"ADF3_CAPABILITIES", sizeof(ADF3_CAPABILITIES)},       {L"QPX3_CAPABILITIES", sizeof(QPX3_CAPABILITIES)},
        {L"MEDIA_CAPABILITIES", sizeof(MEDIA_CAPABILITIES)},
    };
    for (const auto& record : records) {
        const auto found = types.find(record.name);
        // Asserted, not expected: the next lines read through the iterator, which must not be done
        // at the map's end.
        ASSERT_NE(found, types.end()) << record.name;
        EXPECT_EQ(found->second.kind, TKIND_RECORD);
        EXPECT_EQ(found->second.size, record.size);
    }
    // Checked first because `at` throws for a name that is not in the map.
    ASSERT_EQ(types.count(L"URS_STATE"), 1u);
    EXPECT_EQ(types.at(L"URS_STATE").kind, TKIND_ENUM);
    EXPECT_EQ(types.count(L"RES_CAPABILITIES"), 0u);

    // Hosts call by slot: the methods stand in the header's order, named and
    // directed as it declares them.
    const ComPtr<ITypeInfo> iscanner = TypeInfoOf(library.get(), IID_IScanner);
    ASSERT_TRUE(iscanner);
    using Names = std::vector<std::wstring>;
    EXPECT_EQ(Signature(iscanner.get(), 0),
              (Names{L"OpenScannerSession", L"[in] pszDevName", L"[in] dwDevIOType", L"[out] phSession",
                     L"[out] pdwErrorCode"}));
    EXPECT_EQ(Signature(iscanner.get(), 1), (Names{L"CloseScannerSession", L"[in] hSession", L"[out] pdwErrorCode"}));
    EXPECT_EQ(Signature(iscanner.get(), 8),
              (Names{L"GetBufferInfo", L"[in] hSession", L"[in] pScanParam", L"[out] pBufferInfo",
                     L"[out] pdwdErrorCode"}));
    EXPECT_EQ(Signature(iscanner.get(), 16),
              (Names{L"ReadScanEx", L"[in] hSession", L"[out] pbyBuffer", L"[in] dwBytes", L"[out] pdwBytesRead",
                     L"[out] pdwErrorCode"}));
    // The offset is in bytes from the start of the virtual table: three pointers of 8 bytes make
    // 24 in a 64-bit build.
    const OwnedFuncDesc first = FuncDesc(iscanner.get(), 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->oVft, 3 * static_cast<SHORT>(sizeof(void*))) << "after the three of IUnknown";

    const ComPtr<ITypeInfo> iqpx3 = TypeInfoOf(library.get(), IID_IQPX3);
    ASSERT_TRUE(iqpx3);
    EXPECT_EQ(Signature(iqpx3.get(), 0), (Names{L"GetQPX3Capabilities", L"[in] hSession", L"[out] pQPX3Caps",
                                                L"[out] pdwErrorCode"}));
    // Index 0 again, yet further down the table: 3 methods of IUnknown, 4 of IQPX and 1 of IQPX2
    // come first, so the offset is 8 * 8 = 64 bytes in a 64-bit build.
    const OwnedFuncDesc firstOfThird = FuncDesc(iqpx3.get(), 0);
    ASSERT_TRUE(firstOfThird);
    EXPECT_EQ(firstOfThird->oVft, (3 + 4 + 1) * static_cast<SHORT>(sizeof(void*)))
        << "after IUnknown's, IQPX's and IQPX2's";

    // Released before unregistering, so the test no longer holds the library, and the empty
    // pointer can take the result of the next load.
    library.reset();
    ASSERT_EQ(unregister_(), S_OK);
    EXPECT_NE(LoadRegTypeLib(LIBID_DRIVERLib, 1, 0, 0x409, reinterpret_cast<ITypeLib**>(library.put())), S_OK)
        << "its keys went with the rest (the other test lists them)";
}

TEST_F(DriverDll, AnOpenSessionKeepsTheDllLoadedAndAnUnmatchedServerUnlockTakesNoCount)
{
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject_(CLSID_scanner, IID_IClassFactory, factory.put()), S_OK);
    // The unlock has to leave the count alone; one taken too many would put the later answers of
    // DllCanUnloadNow off by one and could let the DLL go while it is in use.
    EXPECT_EQ(factory->LockServer(FALSE), S_OK) << "a lock it never took";
    ComPtr<IScanner> scanner;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IScanner, scanner.put()), S_OK);
    wchar_t device[] = L"Usbscan8";
    DWORD session = 0;
    DWORD code = 0;
    ASSERT_EQ(scanner->OpenScannerSession(device, 1, &session, &code), S_OK);
    // Releasing the scanner does not close its session: the session belongs to the DLL, not to the
    // object that opened it.
    scanner.reset();
    EXPECT_EQ(canUnloadNow_(), S_FALSE) << "the host left a session open";

    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IScanner, scanner.put()), S_OK);
    // The session's number alone is enough for another object to close it, which removes the last
    // reason to stay loaded.
    EXPECT_EQ(scanner->CloseScannerSession(session, &code), S_OK) << "a later object closes it";
    scanner.reset();
    factory.reset();
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(DriverDll, TheFactoryServesOnlyItsClassAndUnloadWaitsForItsObjects)
{
    ComPtr<IClassFactory> factory;
    // An interface's identifier stands in for a class that the DLL does not have. The refusal must
    // also leave the output pointer null and hold nothing, as the next two checks show.
    EXPECT_EQ(getClassObject_(IID_IScanner, IID_IClassFactory, factory.put()), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(factory);
    EXPECT_EQ(canUnloadNow_(), S_OK) << "no object yet";

    ASSERT_EQ(getClassObject_(CLSID_scanner, IID_IClassFactory, factory.put()), S_OK);
    ComPtr<IScanner> scanner;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IScanner, scanner.put()), S_OK);
    // The live scanner alone is reason enough for S_FALSE; no session is open in this test.
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    scanner.reset();
    factory.reset();
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

// The thread-local slots that the system has left, every one taken and
// given back.
size_t FreeThreadSlots()
{
    // For a moment the process has no free slot, so a TlsAlloc on another thread would fail
    // meanwhile. The count is meant for points where nothing else is starting.
    std::vector<DWORD> taken;
    for (DWORD slot = TlsAlloc(); slot != TLS_OUT_OF_INDEXES; slot = TlsAlloc()) taken.push_back(slot);
    for (const DWORD slot : taken) TlsFree(slot);
    return taken.size();
}

struct HostRun {
    // A host that could not be started or was stopped for taking too long leaves this 1, which no
    // test expects, so it cannot pass for a good run.
    DWORD exitCode = 1;
    std::string output;  // standard output and error
};

// The lifecycle host's run in `mode` on the driver, given a minute.
HostRun RunLifecycleHost(const char* mode)
{
    HostRun run;
    // The pipe's handles are made inheritable so that the child can write to its end.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (!CreatePipe(&reader, &writer, &inherited, 0)) return run;
    // The reading end stays with this process; a child that inherited it would hold the pipe's
    // reader open as well.
    SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    HANDLE process = nullptr;
    qv::test::StartRedirected(qv::test::CommandLine({LIFECYCLE_HOST_PATH, mode, DRIVER_MODULE_PATH}), writer, writer,
                              process);
    // The child has its own handle to the writing end. Reading ends when the last writer closes,
    // so with this handle still open the loop below would wait forever.
    CloseHandle(writer);
    if (process) {
        // The output is read before the wait for the process: a child that fills the pipe blocks
        // until someone reads, and would not get to its exit.
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(reader, buffer, sizeof buffer, &got, nullptr) && got > 0) run.output.append(buffer, got);
        // The exit code is fetched only once the process has ended, since a running one would
        // report STILL_ACTIVE. After a timeout the initial 1 remains.
        if (WaitForSingleObject(process, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process, &run.exitCode);
        else
            TerminateProcess(process, 1);
        CloseHandle(process);
    }
    CloseHandle(reader);
    return run;
}

// The DLL stays loaded whatever the host frees, and a console interrupt goes
// to the handler that matches the broker's state: the broker's while it runs,
// whoever had it before once the last object is gone.
TEST(DriverDllLifecycle, AnInterruptAfterAFreeReachesTheHandlerOfTheBrokersState)
{
    const struct {
        const char* mode;
        DWORD exitCode;
    } cases[] = {
        {"released", 3},      // the runtime's own handling: the broker stopped with its object
        {"forced", 3},        // the broker's handler, which ends it as the default does: its object outlived the free
        {"reloaded", 3},      // the same, the broker started again by an object of the load again
        {"own-handler", 42},  // the host's own handler, which the broker never replaced
    };
    // Each mode runs in a process of its own, because an interrupt may end the whole process and
    // its exit code is the evidence.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const HostRun run = RunLifecycleHost(c.mode);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    }
}

// The call that an object of each DLL answers: a session of the driver
// opened and closed; a device looked for in the network device store.
HRESULT DriverCall(IUnknown* object)
{
    ComPtr<IScanner> scanner;
    HRESULT hr = object->QueryInterface(IID_IScanner, reinterpret_cast<void**>(scanner.put()));
    wchar_t device[] = L"Usbscan6";
    DWORD session = 0;
    DWORD code = 0;
    if (SUCCEEDED(hr)) hr = scanner->OpenScannerSession(device, 1, &session, &code);
    // Closing is part of the result: a session left open would keep DllCanUnloadNow at S_FALSE,
    // which the cycles check after each call.
    return SUCCEEDED(hr) ? scanner->CloseScannerSession(session, &code) : hr;
}

HRESULT StoreCall(IUnknown* object)
{
    ComPtr<INetDeviceStoreSource> source;
    ComPtr<IUnknown> handedOut;
    ComPtr<INetDeviceStore> store;
    // The store is reached in three steps: ask the object for its source, take the store from it
    // as an IUnknown, then ask that for the store's interface. Each step runs only if the one
    // before succeeded, and the first error is returned.
    HRESULT hr = object->QueryInterface(IID_INetDeviceStoreSource, reinterpret_cast<void**>(source.put()));
    if (SUCCEEDED(hr)) hr = source->GetStore(reinterpret_cast<IUnknown**>(handedOut.put()));
    if (SUCCEEDED(hr)) hr = handedOut->QueryInterface(IID_INetDeviceStore, reinterpret_cast<void**>(store.put()));
    if (FAILED(hr)) return hr;
    const OwnedBstr guid(SysAllocString(L"{5A1D2C3B-1111-4222-8333-444455556666}"));
    ComPtr<IUnknown> device;
    hr = store->Find(nullptr, nullptr, nullptr, nullptr, guid.get(), nullptr, nullptr,
                     reinterpret_cast<IUnknown**>(device.put()));
    // "Not found" is the answer expected for this identifier and shows that the search ran, so it
    // is turned into success; another error is passed on.
    return hr == E_DEVICE_NOT_FOUND ? S_OK : hr;
}

// A host that loads a DLL for each scan and frees it after: each DLL stays
// loaded from its first load on, every later load is that same module, and
// what the process holds after the last of many such cycles is what it held
// after the first, whether a cycle made an object and had it answer a call
// (which, of the driver, starts and stops the broker) or not. The runtime's
// thread slot is counted too: a leaked one ends the host once the system has
// no slot left.
TEST(DriverDllLifecycle, LoadingAndFreeingEachDllOverAndOverLeavesNothingBehind)
{
    constexpr int kCycles = 50;
    const struct {
        const char* name;
        const char* path;
        CLSID clsid;
        HRESULT (*call)(IUnknown*);
    } dlls[] = {{"the driver", DRIVER_MODULE_PATH, CLSID_scanner, DriverCall},
                {"the network device store", NET_DEVICE_STORE_PATH, CLSID_NetDeviceStoreComponent, StoreCall}};
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    for (const auto& dll : dlls) {
        // The rounds without an object come first, so that loading and freeing alone is measured
        // before the objects add their own work.
        for (const bool withObject : {false, true}) {
            SCOPED_TRACE(std::string(dll.name) + (withObject ? ", an object in each cycle" : ", no object"));
            // Set anew for each round: the first cycle may allocate things once for the whole
            // process, so it provides the figures to compare with and is not itself judged. One
            // handle lost per cycle would show as 49 too many after 50.
            HMODULE first = nullptr;
            uint32_t handlesAfterFirst = 0;
            size_t freeSlotsAfterFirst = 0;
            for (int cycle = 1; cycle <= kCycles; ++cycle) {
                HMODULE module = LoadLibraryA(dll.path);
                ASSERT_TRUE(module) << "cycle " << cycle << ": error " << GetLastError();
                if (!first) first = module;
                EXPECT_EQ(module, first) << "cycle " << cycle << ": the module of the first load";
                if (withObject) {
                    // Both pointers end with this block, the object before the factory. They are
                    // thus gone before DllCanUnloadNow is asked and before the module is freed.
                    ComPtr<IClassFactory> factory;
                    ASSERT_EQ(Export<DllGetClassObjectCall>(module, "DllGetClassObject")(dll.clsid, IID_IClassFactory,
                                                                                         factory.put()),
                              S_OK);
                    ComPtr<IUnknown> object;
                    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.put()), S_OK);
                    ASSERT_EQ(dll.call(object.get()), S_OK) << "cycle " << cycle;
                }
                EXPECT_EQ(Export<DllCanUnloadNowCall>(module, "DllCanUnloadNow")(), S_OK);
                // Gives back this cycle's load, so a module that stays does so by its own doing
                // and not through a reference that the test forgot.
                ASSERT_TRUE(FreeLibrary(module));
                HMODULE still = nullptr;
                // The flag leaves the reference count as it is. Without it the probe would take a
                // reference itself and keep the DLL loaded in the next cycles.
                ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, dll.path, &still))
                    << "cycle " << cycle << ": unloaded";
                EXPECT_EQ(still, first);
                if (cycle == 1) {
                    handlesAfterFirst = qv::test::OpenHandleCount();
                    freeSlotsAfterFirst = FreeThreadSlots();
                }
            }
            EXPECT_EQ(qv::test::OpenHandleCount(), handlesAfterFirst) << "handles after " << kCycles << " cycles";
            EXPECT_EQ(FreeThreadSlots(), freeSlotsAfterFirst) << "free thread slots after " << kCycles << " cycles";
        }
    }
    CoUninitialize();
}

// At process exit the other threads are gone with their locks held: the
// detach ends neither the broker nor the sessions, nor writes anything.
TEST(DriverDllLifecycle, AProcessExitWithAnObjectAndASessionAliveEndsNothing)
{
    // The host's output includes standard error, so the empty text below also rules out a message
    // written while the process is going down.
    const HostRun run = RunLifecycleHost("exit");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output, "");
}

} // namespace
