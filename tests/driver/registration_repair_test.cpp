// A registration that fails over an earlier one, as an installer's repair or
// upgrade that fails meets it, at each of its steps: the classes root is left
// as the failed call found it, byte for byte, and the class is still created
// from the library that the earlier registration names.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/registration.h"
#include "platform/com_ptr.h"
#include "platform/registry_import_export.h"
#include "tests/driver/driver_fixture.h"
#include "tests/driver/registration_script.h"
#include "toolkit.h"

namespace {

// What a step that breaks off after writing its part returns.
constexpr HRESULT kStepFault = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);

// Step `index` of the registration, written whole, then failing.
template <size_t index>
HRESULT FailingAfterWriting(const std::filesystem::path& modulePath, RegistrationUndo& undo)
{
    const HRESULT hr = kScannerRegistrationSteps[index](modulePath, undo);
    return FAILED(hr) ? hr : kStepFault;
}

// The registration's steps up to `failing`, which fails once it has written.
std::vector<RegistrationStep> StepsFailingAt(size_t failing)
{
    constexpr RegistrationStep kFailing[] = {FailingAfterWriting<0>, FailingAfterWriting<1>, FailingAfterWriting<2>};
    static_assert(std::size(kFailing) == std::tuple_size_v<decltype(kScannerRegistrationSteps)>);
    std::vector<RegistrationStep> steps(kScannerRegistrationSteps.begin(), kScannerRegistrationSteps.begin() + failing);
    steps.push_back(kFailing[failing]);
    return steps;
}

std::string ClassesRoot()
{
    std::string text;
    EXPECT_EQ(ExportRegistryText("HKEY_CLASSES_ROOT", text), ERROR_SUCCESS);
    return text;
}

// The file of the module that holds the object's code.
std::string ModuleOf(IUnknown* object)
{
    Dl_info info{};
    return dladdr(*reinterpret_cast<void**>(object), &info) && info.dli_fname ? info.dli_fname : "<none>";
}

class RegistrationRepair : public DriverTest {
protected:
    // A copy of the driver library in a folder of its own.
    std::filesystem::path CopyIn(const char* folder)
    {
        const std::filesystem::path copy = state_.path() / folder / "libqvaio_driver.so";
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy_file(DRIVER_MODULE_PATH, copy);
        return copy;
    }
};

TEST_F(RegistrationRepair, AFailedRegistrationLeavesTheClassesRootAsItFoundItAtEachStep)
{
    // A machine's classes root holds other classes and type libraries.
    SetText(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-0000000000AA}", nullptr, "another class");
    SetText(HKEY_CLASSES_ROOT, "TypeLib\\{00000000-0000-0000-0000-0000000000BB}", nullptr, "another library");
    const std::filesystem::path first = CopyIn("first");
    const std::filesystem::path second = CopyIn("second");

    // The earlier states that a failed registration meets.
    const struct {
        const char* name;
        void (*make)(const std::filesystem::path& module);
        bool creates;  // the earlier registration serves the class
    } earlier[] = {
        {"nothing registered", [](const std::filesystem::path&) {}, false},
        {"a working registration", [](const std::filesystem::path& module) {
             ASSERT_EQ(RegisterScannerServer(module), S_OK);
         }, true},
        // What the repair adds and retypes goes again: a value, a category and
        // a text stored expandable that an older registration or a user left.
        {"an older registration, changed by hand", [](const std::filesystem::path& module) {
             ASSERT_EQ(RegisterScannerServer(module), S_OK);
             HKEY server = nullptr;
             ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, (kScannerClassKey + "\\InprocServer32").c_str(), 0,
                                     KEY_SET_VALUE, &server),
                       ERROR_SUCCESS);
             EXPECT_EQ(RegDeleteValueA(server, "ThreadingModel"), ERROR_SUCCESS);
             RegCloseKey(server);
             const std::string folder = module.parent_path().string();
             ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, (kScannerTypeLibraryKey + "\\1.0\\HELPDIR").c_str(),
                                       nullptr, REG_EXPAND_SZ, folder.c_str(), static_cast<DWORD>(folder.size() + 1)),
                       ERROR_SUCCESS);
             const std::string category = kScannerClassKey + "\\Implemented Categories\\" + kScannerCategories[2];
             ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, category.c_str()), ERROR_SUCCESS);
             const char note[] = "kept by the user";
             ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, kScannerClassKey.c_str(), "Note", REG_SZ, note, sizeof note),
                       ERROR_SUCCESS);
         }, true},
    };
    const char* const steps[] = {"the script's values", "the component categories", "the type library"};

    for (const auto& state : earlier) {
        SCOPED_TRACE(state.name);
        ASSERT_EQ(UnregisterScannerServer(), S_OK);
        state.make(first);
        const std::string before = ClassesRoot();
        for (size_t failing = 0; failing < std::size(steps); ++failing) {
            SCOPED_TRACE(steps[failing]);
            const std::vector<RegistrationStep> failingSteps = StepsFailingAt(failing);
            EXPECT_EQ(RunRegistrationSteps(second, failingSteps), kStepFault);
            EXPECT_EQ(ClassesRoot(), before);

            ComPtr<IScanner> scanner;
            const HRESULT created =
                CoCreateInstance(CLSID_scanner, nullptr, CLSCTX_INPROC_SERVER, IID_IScanner, scanner.put());
            if (!state.creates) {
                EXPECT_EQ(created, REGDB_E_CLASSNOTREG);
                continue;
            }
            ASSERT_EQ(created, S_OK);
            EXPECT_EQ(ModuleOf(scanner.get()), first.string()) << "the earlier registration's library";
        }
    }
}

TEST_F(RegistrationRepair, ARepairThatSucceedsNamesTheNewLibrary)
{
    const std::filesystem::path first = CopyIn("first");
    const std::filesystem::path second = CopyIn("second");
    ASSERT_EQ(RegisterScannerServer(first), S_OK);
    ASSERT_EQ(RegisterScannerServer(second), S_OK);
    for (const RegisteredText& v : RegisteredTexts(second.string()))
        EXPECT_EQ(Text(HKEY_CLASSES_ROOT, v.key, v.name), v.text + '\0') << v.key;
}

}  // namespace
