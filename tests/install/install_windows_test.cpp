// The install step's folder as a Windows host and installer meet it: the
// files it holds, the import tables of its binaries read from their files,
// and each of its DLLs, there and copied alone into a folder, loaded by every
// loader call and path form that hosts and installers use, registered by the
// system's registrar and created through the COM runtime, each time by a
// host in a folder of its own, a host that loaded another program's thread
// runtime first among them; and each DLL registering its own path from a
// folder that the ANSI code page cannot name.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/net_device_store.h"
#include "tests/support/test_environment.h"
#include "tests/tools/host_programs.h"
#include "toolkit_ids.h"

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kRunLimit{60};

// `path` as the system writes a full path.
fs::path SystemForm(const fs::path& path) { return fs::absolute(path).make_preferred(); }

// The same with forward slashes.
std::string ForwardForm(const fs::path& path)
{
    std::string text = SystemForm(path).string();
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the loader reads of an image file: the DLLs it names in its import
// and delay-import directories, and the symbols it still carries.
struct ImageFacts {
    std::vector<std::string> imports;
    DWORD symbols = 0;
};

// The facts of a 64-bit PE file, every offset and count checked against the
// file's size; nullopt for a file that is no such image.
std::optional<ImageFacts> ReadImage(const fs::path& file)
{
    const std::string bytes = FileText(file);
    const auto fits = [&](size_t offset, size_t size) {
        return offset <= bytes.size() && size <= bytes.size() - offset;
    };
    const auto read = [&](size_t offset, auto& into) {
        if (!fits(offset, sizeof into)) return false;
        std::memcpy(&into, bytes.data() + offset, sizeof into);
        return true;
    };
    IMAGE_DOS_HEADER dos{};
    IMAGE_NT_HEADERS64 nt{};
    if (!read(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        !read(static_cast<size_t>(dos.e_lfanew), nt) || nt.Signature != IMAGE_NT_SIGNATURE ||
        nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return std::nullopt;
    const size_t sectionsAt = static_cast<size_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                              nt.FileHeader.SizeOfOptionalHeader;
    std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
    for (size_t i = 0; i < sections.size(); ++i)
        if (!read(sectionsAt + i * sizeof(IMAGE_SECTION_HEADER), sections[i])) return std::nullopt;
    const auto offsetOf = [&](DWORD rva) -> std::optional<size_t> {
        for (const IMAGE_SECTION_HEADER& s : sections) {
            const DWORD size = std::max(s.Misc.VirtualSize, s.SizeOfRawData);
            if (rva >= s.VirtualAddress && rva - s.VirtualAddress < size)
                return size_t{s.PointerToRawData} + (rva - s.VirtualAddress);
        }
        return std::nullopt;
    };
    const auto nameAt = [&](DWORD rva) -> std::optional<std::string> {
        const std::optional<size_t> at = offsetOf(rva);
        if (!at || *at >= bytes.size()) return std::nullopt;
        const size_t end = bytes.find('\0', *at);
        if (end == std::string::npos) return std::nullopt;
        return bytes.substr(*at, end - *at);
    };
    // Each directory is a table of descriptors that ends with an empty one.
    ImageFacts facts;
    facts.symbols = nt.FileHeader.NumberOfSymbols;
    const auto readTable = [&](int entry, auto descriptor, DWORD decltype(descriptor)::*nameField) {
        const IMAGE_DATA_DIRECTORY& directory = nt.OptionalHeader.DataDirectory[entry];
        if (directory.VirtualAddress == 0) return true;
        const std::optional<size_t> at = offsetOf(directory.VirtualAddress);
        if (!at) return false;
        for (size_t offset = *at;; offset += sizeof descriptor) {
            if (!read(offset, descriptor)) return false;
            if (descriptor.*nameField == 0) return true;
            const std::optional<std::string> name = nameAt(descriptor.*nameField);
            if (!name) return false;
            facts.imports.push_back(*name);
        }
    };
    if (!readTable(IMAGE_DIRECTORY_ENTRY_IMPORT, IMAGE_IMPORT_DESCRIPTOR{}, &IMAGE_IMPORT_DESCRIPTOR::Name) ||
        !readTable(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT, IMAGE_DELAYLOAD_DESCRIPTOR{},
                   &IMAGE_DELAYLOAD_DESCRIPTOR::DllNameRVA))
        return std::nullopt;
    return facts;
}

fs::path SystemFolder()
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? fs::path(folder) : fs::path();
}

TEST(InstalledFolder, HoldsTheShippedFilesAndTheRuntimesNoticeAndNothingElse)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(INSTALLED_FOLDER)) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        names.insert(Lower(entry.path().filename().string()));
    }
    const std::set<std::string> expected = {"mingw-w64-runtime-licence.txt", "qvaio_driver.dll", "qvnetdev.exe",
                                            "qvnetdevstore.dll", "scan.exe"};
    EXPECT_EQ(names, expected) << "the debug information goes apart";

    const std::string notice = FileText(fs::path(INSTALLED_FOLDER) / "mingw-w64-runtime-licence.txt");
    EXPECT_NE(notice.find("mingw-w64-libraries/winpthreads/*"), std::string::npos) << "the thread runtime's";
    EXPECT_NE(notice.find("Redistributions in binary form must reproduce"), std::string::npos);
}

TEST(InstalledFolder, EachBinaryImportsOnlySystemDllsAndShipsStripped)
{
    const fs::path system = SystemFolder();
    ASSERT_FALSE(system.empty()) << "error " << GetLastError();
    int binaries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(INSTALLED_FOLDER)) {
        const std::string extension = Lower(entry.path().extension().string());
        if (extension != ".dll" && extension != ".exe") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++binaries;
        const std::optional<ImageFacts> facts = ReadImage(entry.path());
        ASSERT_TRUE(facts) << "no image that the loader would read";
        EXPECT_EQ(facts->symbols, 0u) << "stripped";
        EXPECT_FALSE(facts->imports.empty()) << "the system's DLLs at least";
        for (const std::string& import : facts->imports)
            EXPECT_TRUE(fs::exists(system / import) || fs::exists(fs::path(INSTALLED_FOLDER) / import))
                << "imports " << import << ", which is neither the system's nor a file of the folder";
    }
    EXPECT_EQ(binaries, 4);
}

// A DLL of the folder as a host loads it: the class it serves, and its name
// for the host.
struct ShippedDll {
    const char* file;
    CLSID clsid;
    const char* hostName;
};
constexpr ShippedDll kShippedDlls[] = {{"qvaio_driver.dll", CLSID_scanner, "driver"},
                                       {"qvnetdevstore.dll", CLSID_NetDeviceStoreComponent, "store"}};

// The hosts' folders and the copies of the DLLs alone, made for one test
// and taken away after it.
class InstalledDlls : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const ShippedDll& dll : kShippedDlls) {
            const fs::path alone = Folder("qvaio-alone-");
            ASSERT_FALSE(alone.empty());
            fs::copy_file(fs::path(INSTALLED_FOLDER) / dll.file, alone / dll.file);
            folders_.push_back({{"the installed folder", fs::path(INSTALLED_FOLDER) / dll.file},
                                {"a folder of the DLL alone", alone / dll.file}});
        }
    }
    void TearDown() override
    {
        std::error_code ignored;
        for (const fs::path& folder : made_) fs::remove_all(folder, ignored);
    }

    // A new folder, taken away after the test; empty when none could be made.
    fs::path Folder(const char* prefix)
    {
        const fs::path folder = MakeTestFolder(prefix);
        if (!folder.empty()) made_.push_back(folder);
        return folder;
    }

    // A folder holding only the host, and the files of `beside`; the host's
    // path there.
    fs::path HostAlone(const std::vector<fs::path>& beside = {})
    {
        const fs::path folder = Folder("qvaio-host-");
        if (folder.empty()) return {};
        fs::copy_file(LOAD_HOST_PATH, folder / "load_host.exe");
        for (const fs::path& file : beside) fs::copy_file(file, folder / file.filename());
        return folder / "load_host.exe";
    }

    struct Place {
        const char* name;
        fs::path dll;
    };
    // For each DLL of kShippedDlls, the places it is loaded from.
    std::vector<std::vector<Place>> folders_;

private:
    std::vector<fs::path> made_;
};

TEST_F(InstalledDlls, EachLoadsByEveryLoaderAndPathFormFromEachFolder)
{
    const fs::path host = HostAlone();
    ASSERT_FALSE(host.empty());
    const auto run = [](const std::vector<std::string>& command) {
        const ProgramRun ran = RunProgram(command, kRunLimit);
        EXPECT_EQ(ran.status, 0) << ran.output;
        return ran.status == 0;
    };
    const char* const loaderForms[] = {"plain", "altered", "default-dirs"};
    for (size_t i = 0; i < std::size(kShippedDlls); ++i) {
        for (const Place& place : folders_[i]) {
            const std::string back = SystemForm(place.dll).string();
            const std::string forward = ForwardForm(place.dll);
            for (const std::string& path : {back, forward}) {
                SCOPED_TRACE(std::string(kShippedDlls[i].file) + " in " + place.name + " as " + path);
                for (const char* form : loaderForms) {
                    SCOPED_TRACE(form);
                    run({host.string(), form, kShippedDlls[i].hostName, path});
                }
                SCOPED_TRACE("registered by regsvr32, created by CoCreateInstance");
                if (run({"regsvr32", "/s", path})) {
                    run({host.string(), "com", kShippedDlls[i].hostName, back});
                    run({"regsvr32", "/u", "/s", path});
                }
            }
        }
    }
}

TEST_F(InstalledDlls, AHostThatLoadedAnotherProgramsThreadRuntimeFirstGetsWorkingDlls)
{
    // What the host loads first is the runtime's name without its entries.
    const HMODULE foreign = LoadLibraryA(SystemForm(FOREIGN_THREAD_RUNTIME_PATH).string().c_str());
    ASSERT_TRUE(foreign) << "error " << GetLastError();
    EXPECT_EQ(fs::path(FOREIGN_THREAD_RUNTIME_PATH).filename(), "libwinpthread-1.dll");
    EXPECT_FALSE(GetProcAddress(foreign, "pthread_mutex_init"));
    EXPECT_TRUE(GetProcAddress(foreign, "ForeignThreadRuntime"));
    FreeLibrary(foreign);

    const fs::path host = HostAlone({FOREIGN_THREAD_RUNTIME_PATH});
    ASSERT_FALSE(host.empty());
    const std::string first = (host.parent_path() / "libwinpthread-1.dll").string();
    for (size_t i = 0; i < std::size(kShippedDlls); ++i) {
        for (const Place& place : folders_[i]) {
            SCOPED_TRACE(std::string(kShippedDlls[i].file) + " in " + place.name);
            const ProgramRun ran = RunProgram(
                {host.string(), "--first", first, "plain", kShippedDlls[i].hostName, SystemForm(place.dll).string()},
                kRunLimit);
            EXPECT_EQ(ran.status, 0) << ran.output;
        }
    }
}

// The text of a class's InprocServer32, or L"<missing>".
std::wstring RegisteredServer(REFCLSID clsid)
{
    wchar_t guid[40] = {};
    StringFromGUID2(clsid, guid, 40);
    const std::wstring key = std::wstring(L"CLSID\\") + guid + L"\\InprocServer32";
    std::wstring text(32768, L'\0');
    DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text.data(), &size) !=
        ERROR_SUCCESS)
        return L"<missing>";
    text.resize(size / sizeof(wchar_t) - 1);
    return text;
}

using DllRegistrationCall = HRESULT(STDAPICALLTYPE*)();

// An installer may lay the folder out under any name: each DLL registers the
// path it was loaded from, whole.
TEST_F(InstalledDlls, EachRegistersItsOwnPathFromAFolderThatTheAnsiCodePageCannotName)
{
    const fs::path base = Folder("qvaio-named-");
    ASSERT_FALSE(base.empty());
    const fs::path folder = base / L"\u0422\u0440\u0430\u0439\u0432\u0435\u0440";
    ASSERT_TRUE(fs::create_directory(folder));
    for (const ShippedDll& dll : kShippedDlls) {
        SCOPED_TRACE(dll.file);
        const fs::path copy = folder / dll.file;
        fs::copy_file(fs::path(INSTALLED_FOLDER) / dll.file, copy);
        const HMODULE module = LoadLibraryW(copy.c_str());
        ASSERT_TRUE(module) << "error " << GetLastError();
        std::wstring loadedAs(32768, L'\0');
        loadedAs.resize(GetModuleFileNameW(module, loadedAs.data(), static_cast<DWORD>(loadedAs.size())));
        const auto call = [module](const char* name) {
            return reinterpret_cast<DllRegistrationCall>(reinterpret_cast<void*>(GetProcAddress(module, name)))();
        };
        EXPECT_EQ(call("DllRegisterServer"), S_OK);
        EXPECT_EQ(RegisteredServer(dll.clsid), loadedAs);
        EXPECT_EQ(call("DllUnregisterServer"), S_OK);
        FreeLibrary(module);
    }
}

}  // namespace
