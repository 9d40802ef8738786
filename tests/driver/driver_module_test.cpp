/*
 * Loads the driver library at run time and tests it through what a host can reach: four exported
 * functions and the COM interfaces behind them. SetUp resolves the exports, Factory() gets a class
 * factory from DllGetClassObject, and Scanner() has such a factory create an object. The answer of
 * DllCanUnloadNow serves as the measure of what is still counted: objects, open sessions and
 * server locks. Other tests compare return codes, the registry as text, or the captured debugger
 * output. Registry values are written before the scanner that is to see them is created.
 */
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "platform/com_ptr.h"
#include "platform/debug_sink.h"
#include "platform/dll_entry_points.h"
#include "platform/registry_import_export.h"
#include "tests/driver/driver_fixture.h"
#include "tests/driver/registration_script.h"
#include "toolkit.h"

namespace {

// The registration test compares this path with the one the driver wrote, so links and relative
// parts are resolved first. If realpath fails, the configured path is used as it stands.
std::string ModulePath()
{
    char full[PATH_MAX];
    return realpath(DRIVER_MODULE_PATH, full) ? full : DRIVER_MODULE_PATH;
}

// The driver loaded as a host loads it, and its exports.
class Driver : public DriverTest {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the bodies call the exports
    // without checking them.
    void SetUp() override
    {
        module_ = LoadLibraryA(DRIVER_MODULE_PATH);
        ASSERT_TRUE(module_);
        // decltype does not evaluate its operand, so the header's declaration gives only the
        // pointer's type; the function called is the one found in the loaded module.
        getClassObject_ = reinterpret_cast<decltype(&DllGetClassObject)>(GetProcAddress(module_, "DllGetClassObject"));
        canUnloadNow_ = reinterpret_cast<decltype(&DllCanUnloadNow)>(GetProcAddress(module_, "DllCanUnloadNow"));
        register_ = reinterpret_cast<decltype(&DllRegisterServer)>(GetProcAddress(module_, "DllRegisterServer"));
        unregister_ = reinterpret_cast<decltype(&DllUnregisterServer)>(GetProcAddress(module_, "DllUnregisterServer"));
        ASSERT_TRUE(getClassObject_ && canUnloadNow_ && register_ && unregister_);
    }
    // The ComPtr locals of a test body are destroyed before TearDown runs, so their Release calls
    // still find the driver's code loaded.
    void TearDown() override { FreeLibrary(module_); }

    // EXPECT is used because the ASSERT macros need a function that returns void; a failure is
    // recorded and the pointer is returned as it is.
    ComPtr<IClassFactory> Factory()
    {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(getClassObject_(CLSID_scanner, IID_IClassFactory, factory.put()), S_OK);
        return factory;
    }
    ComPtr<IScanner> Scanner()
    {
        ComPtr<IScanner> scanner;
        // The temporary factory is gone at the end of this statement, so the returned scanner is
        // the only object left from the call. The unload test relies on that.
        EXPECT_EQ(Factory()->CreateInstance(nullptr, IID_IScanner, scanner.put()), S_OK);
        return scanner;
    }
    // Everything below HKEY_CLASSES_ROOT, as text.
    static std::string ClassesRoot()
    {
        // The whole root is taken as one string, so a before and after comparison notices any key
        // left behind or lost, not just the driver's own.
        std::string text;
        ExportRegistryText("HKEY_CLASSES_ROOT", text);
        return text;
    }

    // Switches the driver's log on, to the debugger output.
    void LogToDebugger(DWORD levelMask)
    {
        const std::string key = "Software\\Corbrant\\Oxbrite\\Movra\\{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}";
        SetDword(HKEY_LOCAL_MACHINE, key, "LogEnabled", 1);
        SetDword(HKEY_LOCAL_MACHINE, key, "LogLevel", levelMask);
        SetDword(HKEY_LOCAL_MACHINE, key, "LogDestination", 2);
    }

    HMODULE module_ = nullptr;
    decltype(&DllGetClassObject) getClassObject_ = nullptr;
    decltype(&DllCanUnloadNow) canUnloadNow_ = nullptr;
    decltype(&DllRegisterServer) register_ = nullptr;
    decltype(&DllUnregisterServer) unregister_ = nullptr;
};

TEST_F(Driver, RegistrationWritesTheClassAndUnregistrationTakesItAwayEachTwice)
{
    // A machine's classes root holds other classes and type libraries.
    SetText(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-0000000000AA}", nullptr, "another class");
    SetText(HKEY_CLASSES_ROOT, "TypeLib\\{00000000-0000-0000-0000-0000000000BB}", nullptr, "another library");
    const std::string before = ClassesRoot();
    // An installer's repair registers again and its rollback unregisters again.
    ASSERT_EQ(register_(), S_OK);
    ASSERT_EQ(register_(), S_OK);

    // Text() builds its string from the byte count the registry reports, which includes the stored
    // terminator. A value "abc" comes back as four characters, hence the '\0' added to the
    // expected text.
    for (const RegisteredText& v : RegisteredTexts(ModulePath()))
        EXPECT_EQ(Text(HKEY_CLASSES_ROOT, v.key, v.name), v.text + '\0') << v.key;
    // For the categories the existence of the key is what counts, so each is just opened and
    // closed again.
    for (const char* category : kScannerCategories) {
        const std::string path = kScannerClassKey + "\\Implemented Categories\\" + category;
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS) << category;
        if (key) RegCloseKey(key);
    }

    ASSERT_EQ(unregister_(), S_OK);
    // Equality with the snapshot demands two things at once: nothing of the driver's remains, and
    // the foreign class and type library set above are still there.
    EXPECT_EQ(ClassesRoot(), before);
    EXPECT_EQ(unregister_(), S_OK) << "nothing left to remove is no failure";
    EXPECT_EQ(ClassesRoot(), before);
}

TEST_F(Driver, TheFactoryServesOnlyItsClass)
{
    ComPtr<IClassFactory> factory;
    // An interface id stands in the place of the class id: a well-formed GUID that is not the
    // driver's class. The out pointer has to stay null.
    EXPECT_EQ(getClassObject_(IID_IScanner, IID_IClassFactory, factory.put()), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(factory);
}

TEST_F(Driver, UnloadWaitsForObjectsAndServerLocks)
{
    EXPECT_EQ(canUnloadNow_(), S_OK);
    {
        // The inner scope ends the scanner's life before the next check, which must then see the
        // count back at nothing.
        ComPtr<IScanner> scanner = Scanner();
        ASSERT_TRUE(scanner);
        EXPECT_EQ(canUnloadNow_(), S_FALSE);
    }
    EXPECT_EQ(canUnloadNow_(), S_OK);
    ComPtr<IClassFactory> factory = Factory();
    // The lock has to outlast the factory it was set through. It belongs to the module, so another
    // factory can take it back below.
    factory->LockServer(TRUE);
    factory.reset();
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    Factory()->LockServer(FALSE);
    EXPECT_EQ(canUnloadNow_(), S_OK);

    // If this surplus unlock brought the count to -1, the session opened next could raise it to 0
    // and the module would look free while the session is open.
    Factory()->LockServer(FALSE);
    EXPECT_EQ(canUnloadNow_(), S_OK) << "an unlock without a lock takes no count";
    DWORD session = 0, code = 0;
    char16_t usb[] = u"Usbscan5";
    // The scanner is a temporary and is released with this statement, so from here the session
    // alone keeps the module in use. A different object closes it below, as sessions are not tied
    // to the object that opened them.
    ASSERT_EQ(Scanner()->OpenScannerSession(reinterpret_cast<LPWSTR>(usb), 1, &session, &code), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_FALSE) << "the host left a session open";
    EXPECT_EQ(Scanner()->CloseScannerSession(session, &code), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

// A host that left the interrupt at its default is ended by it as before it
// loaded the driver, whose broker handles the interrupt while an object lives:
// whoever started the host sees it interrupted, never a success.
TEST_F(Driver, AnInterruptEndsAHostWithAnObjectAsInterrupted)
{
    // The threadsafe style starts the test binary afresh for the child, which runs SetUp and the
    // lines up to the EXPECT_EXIT itself, instead of going on in a fork of a process that may have
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // signal returns the previous handling, so this also shows that loading the driver has not yet
    // replaced it. In the child, exit code 1 means no object and 2 means that raise returned;
    // neither passes as killed by the signal.
    ASSERT_EQ(std::signal(SIGINT, SIG_DFL), SIG_DFL);
    EXPECT_EXIT(
        {
            const ComPtr<IScanner> scanner = Scanner();
            if (!scanner) std::_Exit(1);
            std::raise(SIGINT);
            std::_Exit(2);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

TEST_F(Driver, TheObjectAnswersEveryToolkitInterface)
{
    ComPtr<IScanner> scanner = Scanner();
    const IID* faces[] = {&IID_IScanner, &IID_IADF,   &IID_IADF2, &IID_IADF3,         &IID_ICompression,
                          &IID_IHWProperty, &IID_IControlPanel, &IID_IReserve, &IID_ISPF, &IID_IQPX,
                          &IID_IQPX2,    &IID_IQPX3,  &IID_IResolution};
    for (const IID* iid : faces) {
        ComPtr<IUnknown> face;
        EXPECT_EQ(scanner->QueryInterface(*iid, face.put()), S_OK);
    }
    ComPtr<IUnknown> adf, adf3, qpx, qpx3, identity, again;
    scanner->QueryInterface(IID_IADF, adf.put());
    scanner->QueryInterface(IID_IADF3, adf3.put());
    // The interfaces of one family share a single pointer, so a caller may hold the older or the
    // newer one for the same object.
    EXPECT_EQ(adf.get(), adf3.get());
    scanner->QueryInterface(IID_IQPX, qpx.put());
    scanner->QueryInterface(IID_IQPX3, qpx3.put());
    EXPECT_EQ(qpx.get(), qpx3.get());
    scanner->QueryInterface(IID_IUnknown, identity.put());
    qpx->QueryInterface(IID_IUnknown, again.put());
    // COM tells objects apart by their IUnknown pointer, so it must be the same whichever
    // interface is asked.
    EXPECT_EQ(identity.get(), again.get());
    ComPtr<IUnknown> none;
    EXPECT_EQ(scanner->QueryInterface(IID_IClassFactory, none.put()), E_NOINTERFACE);
    EXPECT_FALSE(none);
}

// The outer object of an aggregate: it answers one interface of its own.
class Outer final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        ++queries;
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        // Whatever is not the outer object's own goes to the inner object's IUnknown, once there
        // is one.
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    // The object lives on the test's stack, so Release only counts and never deletes. The count
    // starts at 1 for the test itself.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }

    IUnknown* inner = nullptr;
    int queries = 0;
    ULONG refs = 1;
};

TEST_F(Driver, AnAggregatedObjectDelegatesToItsOuterObject)
{
    Outer outer;
    ComPtr<IClassFactory> factory = Factory();
    void* refused = nullptr;
    // Under COM's rules an aggregated object may be created only with IID_IUnknown, since the
    // outer object needs the inner one's own IUnknown to control its life.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IScanner, &refused), CLASS_E_NOAGGREGATION);
    EXPECT_FALSE(refused);

    // This reference is the inner object's own and does not count on `outer`; the test gives it
    // back last.
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    factory.reset();
    IScanner* scanner = nullptr;
    // The query runs from the outer object to the inner one, yet the reference it adds lands on
    // the outer: 1 becomes 2.
    ASSERT_EQ(outer.QueryInterface(IID_IScanner, reinterpret_cast<void**>(&scanner)), S_OK);
    EXPECT_EQ(outer.refs, 2u) << "the interface counts on the outer object";
    IUnknown* identity = nullptr;
    const int before = outer.queries;
    // The scanner passes the query on to the outer object, which raises `queries` by one and
    // `refs` to 3. The two releases below bring that back to 1.
    ASSERT_EQ(scanner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, &outer);
    EXPECT_EQ(outer.queries, before + 1);
    identity->Release();
    scanner->Release();
    EXPECT_EQ(outer.refs, 1u);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    // The inner object lives until its own IUnknown is released, and only then may the module go.
    outer.inner->Release();
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(Driver, SessionsOpenAndCloseByName)
{
    ComPtr<IScanner> first = Scanner();
    ComPtr<IScanner> second = Scanner();
    // `code` starts at 99 so that the 0 expected after the first open must have been written by
    // the call.
    DWORD a = 0, b = 0, c = 0, code = 99;
    char16_t usb[] = u"\\\\.\\Usbscan0";
    char16_t upper[] = u"\\\\.\\USBSCAN0";
    EXPECT_EQ(first->OpenScannerSession(reinterpret_cast<LPWSTR>(usb), 1, &a, &code), S_OK);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(second->OpenScannerSession(reinterpret_cast<LPWSTR>(usb), 1, &b, &code), S_OK) << "another object";
    // Both objects get the same handle for the same name, and each open adds a reference that
    // needs its own close.
    EXPECT_EQ(a, b);
    EXPECT_EQ(first->OpenScannerSession(reinterpret_cast<LPWSTR>(upper), 1, &c, &code), S_OK);
    EXPECT_NE(c, a) << "names are case-sensitive";

    EXPECT_EQ(first->CloseScannerSession(a, &code), S_OK);
    // The error tells the states apart: "not locked" means the session was found, while a closed
    // one gives TERR_INVALID_SESSION, as the loop below shows.
    EXPECT_EQ(first->LampOn(a, &code), E_FAIL) << "one reference is left";
    EXPECT_EQ(code, TERR_SCANNER_NOT_LOCKED);
    EXPECT_EQ(second->CloseScannerSession(a, &code), S_OK);
    for (auto call : {&IScanner::LampOn, &IScanner::CloseScannerSession, &IScanner::StartScan}) {
        code = 0;
        EXPECT_EQ((first.get()->*call)(a, &code), E_FAIL);
        EXPECT_EQ(code, TERR_INVALID_SESSION);
    }
    EXPECT_EQ(first->CloseScannerSession(c, &code), S_OK);
}

TEST_F(Driver, OpenRefusals)
{
    ComPtr<IScanner> scanner = Scanner();
    DWORD session = 7, code = 0;
    char16_t usb[] = u"Usbscan3";
    EXPECT_EQ(scanner->OpenScannerSession(reinterpret_cast<LPWSTR>(usb), 1, nullptr, &code), E_POINTER);
    EXPECT_EQ(scanner->OpenScannerSession(reinterpret_cast<LPWSTR>(usb), 1, &session, nullptr), E_POINTER);
    EXPECT_EQ(session, 7u) << "nothing written";

    // A refused mode still leaves a reference on the session, so the handle must be closed like
    // that of a successful open.
    EXPECT_EQ(scanner->OpenScannerSession(reinterpret_cast<LPWSTR>(usb), 3, &session, &code), E_FAIL);
    EXPECT_EQ(code, TERR_INVALID_PARAMETER);
    ASSERT_NE(session, 0u) << "the handle is still given";
    EXPECT_EQ(scanner->CloseScannerSession(session, &code), S_OK);

    // The longest accepted name has 259 characters, 260 with its terminator. One more is refused
    // before a session is made, so there is nothing to close.
    std::u16string longName(260, u'x');
    EXPECT_EQ(scanner->OpenScannerSession(reinterpret_cast<LPWSTR>(longName.data()), 1, &session, &code), E_FAIL);
    EXPECT_EQ(code, TERR_INVALID_PARAMETER);
    EXPECT_EQ(session, 0u) << "no reference taken";
    longName.resize(259);
    EXPECT_EQ(scanner->OpenScannerSession(reinterpret_cast<LPWSTR>(longName.data()), 1, &session, &code), S_OK);
    EXPECT_EQ(scanner->CloseScannerSession(session, &code), S_OK);
}

TEST_F(Driver, AnOpenOverARegistryThatCannotBeReadFailsWithItsStatusAndReadsAgainLater)
{
    const std::string instance = "SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000";
    SetText(HKEY_LOCAL_MACHINE, instance, "CreateFileName", "Usbscan7");
    const std::filesystem::path machine = state_.path() / "registry" / "HKEY_LOCAL_MACHINE.reg";
    const std::filesystem::path kept = state_.path() / "machine.kept";
    std::filesystem::copy_file(machine, kept);
    // The stream is a temporary, closed at the end of the statement, so the spoiled text is in the
    // file before the driver reads it.
    std::ofstream(machine, std::ios::trunc) << "not a registry\n";

    ComPtr<IScanner> scanner = Scanner();
    DWORD session = 0, code = 0;
    char16_t usb[] = u"Usbscan7";
    EXPECT_EQ(scanner->OpenScannerSession(reinterpret_cast<LPWSTR>(usb), 1, &session, &code),
              HRESULT_FROM_WIN32(ERROR_REGISTRY_CORRUPT));
    EXPECT_EQ(code, TERR_UNKNOWN);
    ASSERT_NE(session, 0u) << "the handle is still given";

    std::filesystem::copy_file(kept, machine, std::filesystem::copy_options::overwrite_existing);
    DWORD again = 0;
    code = 0;
    EXPECT_EQ(scanner->OpenScannerSession(reinterpret_cast<LPWSTR>(usb), 1, &again, &code), S_OK)
        << "the settings are read at the next open";
    // The failed open kept its reference, so the second one finds the same session and adds
    // another; hence two closes.
    EXPECT_EQ(again, session);
    EXPECT_EQ(scanner->CloseScannerSession(session, &code), S_OK);
    EXPECT_EQ(scanner->CloseScannerSession(session, &code), S_OK);
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(Driver, TheFirstOpenReadsTheDeviceSettingsOnce)
{
    SetText(HKEY_LOCAL_MACHINE,
            "SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000",
            "CreateFileName", "OX_VKL on port 1");
    LogToDebugger(0x900000FF);
    ComPtr<IScanner> scanner = Scanner();
    // Capturing starts after the scanner exists, so the text holds what the two opens write. A
    // null and an empty name both mean the default device, and the counts of 1 show that the
    // second open did not read the settings again.
    DebugSinkCapture capture;
    DWORD first = 0, second = 0, code = 0;
    ASSERT_EQ(scanner->OpenScannerSession(nullptr, 1, &first, &code), S_OK) << "the default device";
    char16_t empty[] = u"";
    ASSERT_EQ(scanner->OpenScannerSession(reinterpret_cast<LPWSTR>(empty), 5, &second, &code), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Count(capture.text(), "I/O DevName is OX_VKL, DeviceType is 1\n"), 1u) << capture.text();
    EXPECT_EQ(Count(capture.text(), "GetDIScannerDeviceSettings -  CreateFileName"), 1u);
    scanner->CloseScannerSession(first, &code);
    scanner->CloseScannerSession(first, &code);
}

TEST_F(Driver, AMethodsTraceInTheLog)
{
    LogToDebugger(0x90000002);
    ComPtr<IScanner> scanner = Scanner();
    DebugSinkCapture capture;
    DWORD code = 0;
    EXPECT_EQ(scanner->LampOn(0x1234, &code), E_FAIL);
    // The banner, then the trace; clocks vary.
    const std::regex trace(
        "(.*\n)*"
        "\\+\\+\\+wendrix::LampOn : SessionID=0x1234 : [0-9/]+ [0-9:.]+, LogTick\\(ms\\):[0-9]+\n"
        "---wendrix::LampOn : SessionID=0x1234 :  ERROR: Returned 0x80004005, MovraError=TERR_INVALID_SESSION \\(1\\)"
        ": LogTick\\(ms\\): [0-9]+, Elapsed: [0-9]+ms\n\n");
    EXPECT_TRUE(std::regex_match(capture.text(), trace)) << capture.text();
}

}  // namespace
