// The driver as a host drives it, against the emulated device: the real
// library loaded through the module loader, reached only through its exports
// and the toolkit header, a device described in the registry as an
// installation describes it. Pages are compared row by row with what the
// emulator wrote as the page a correct driver delivers.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/debug_sink.h"
#include "platform/dll_entry_points.h"
#include "platform/task_memory.h"
#include "tests/driver/driver_fixture.h"
#include "tests/platform/scoped_timeout_scale.h"
#include "tests/support/capability_shape.h"
#include "tests/support/driver_library.h"
#include "tests/support/emulator_process.h"
#include "tests/support/loopback_address.h"
#include "tests/support/pnm_file.h"
#include "tests/support/reference_jpeg.h"
#include "tests/support/shared_test_folder.h"
#include "toolkit.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The decoded image is written beside the JPEG. A failed decode gives a default image, which the
// caller notices by its number of samples.
PnmImage DecodeWithReference(const fs::path& jpeg)
{
    const fs::path out = jpeg.string() + ".ref.pnm";
    return qv::test::DecodeWithReference(jpeg, out, true) ? ReadPnm(out) : PnmImage{};
}

// The one page file of `suffix` and page number in the folder.
fs::path PageFile(const fs::path& folder, int page, const std::string& suffix)
{
    // For page 1 and "pnm" the tail is "-1.pnm". The hyphen belongs to it, so a name ending in
    // "-11.pnm" does not match page 1.
    const std::string tail = "-" + std::to_string(page) + "." + suffix;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // The comparison is made at the end of the name, which must be longer than the tail. Names
        // with ".sent." in them are passed over even if they end alike, and the first match in
        // directory order wins.
        const std::string name = entry.path().filename().string();
        if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
            name.find(".sent.") == std::string::npos)
            return entry.path();
    }
    // No match gives an empty path. Tests that reuse the folder for several cases empty it first,
    // since an older page 1 would match as well.
    return {};
}

struct Folder : qv::test::SharedTestFolder {
    Folder() : SharedTestFolder("qvaio-driver-pages-") {}
};

using qv::test::CapabilityShapeFile;
using qv::test::kUsbChannel;

constexpr char kNetworkName[] = "NETSCAN-7";

// What Device starts and describes. The defaults are a flatbed on the network without faults, so a
// test names just the fields in which it differs.
struct DeviceSetup {
    std::string caps = "flatbed";
    std::vector<std::string> faults{};
    bool usb = false;
};

// What a driver call gives back: its HRESULT and the code it wrote. Tests build it as Answer{call,
// code}; the braces matter, because they evaluate from left to right and so read the code after
// the call has set it.
struct Answer {
    HRESULT hr;
    DWORD code;
    bool operator==(const Answer&) const = default;
};
// Lets a failed comparison print the HRESULT in hex. The cast to unsigned keeps failures, which
// are negative, in their usual form, and std::dec keeps the code and later numbers decimal.
std::ostream& operator<<(std::ostream& os, const Answer& a)
{
    return os << "{hr " << std::hex << static_cast<uint32_t>(a.hr) << std::dec << ", code " << a.code << "}";
}

// A page read through ReadScan a buffer at a time.
struct Page {
    Bytes bytes;
    BUFFER_INFO info{};
    // The answer of the call that ended the reading, or of StartScan if that failed.
    Answer last{};
};

// Loads the library and holds one scanner object through all its interfaces. A test usually calls
// Open, which has Device start the emulator and write the registry before the session is opened
// and locked, then ScanPage, then Close. Tests with several cases call TearDown and SetUp between
// them, so that a case begins with a newly loaded library, a new object and no emulator; the page
// folder, the shapes folder and the address stay the same throughout the test.
class ScannerE2e : public DriverTest {
protected:
    void SetUp() override
    {
        // Loaded by path and not through a registration, so the fixture works without any class
        // registered.
        module_ = LoadDriverLibrary(DRIVER_MODULE_PATH);
        ASSERT_TRUE(module_);
        // Through a plain pointer: Windows gives every export one type.
        auto get = reinterpret_cast<decltype(&DllGetClassObject)>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
        ASSERT_TRUE(get);
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(get(CLSID_scanner, IID_IClassFactory, factory.put()), S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IScanner, scanner_.put()), S_OK);
        // The eight further interfaces are asked of the same object, so calls through any of them
        // share its sessions.
        for (auto [iid, face] : std::initializer_list<std::pair<const IID*, void**>>{
                 {&IID_IADF3, reinterpret_cast<void**>(adf_.put())},
                 {&IID_ICompression, reinterpret_cast<void**>(compression_.put())},
                 {&IID_IHWProperty, reinterpret_cast<void**>(hw_.put())},
                 {&IID_IControlPanel, reinterpret_cast<void**>(panel_.put())},
                 {&IID_IReserve, reinterpret_cast<void**>(reserve_.put())},
                 {&IID_ISPF, reinterpret_cast<void**>(spf_.put())},
                 {&IID_IQPX3, reinterpret_cast<void**>(qpx_.put())},
                 {&IID_IResolution, reinterpret_cast<void**>(res_.put())}})
            ASSERT_EQ(scanner_->QueryInterface(*iid, face), S_OK);
    }
    void TearDown() override
    {
        // All interface pointers go before the library does: Release runs code inside it, and a
        // pointer kept past FreeLibrary would call into unloaded memory. The resets leave the
        // pointers empty, so the members' own destructors find nothing to release.
        scanner_.reset();
        adf_.reset();
        compression_.reset();
        hw_.reset();
        panel_.reset();
        reserve_.reset();
        spf_.reset();
        qpx_.reset();
        res_.reset();
        // Stopped after the driver's object has been released, so the driver does not lose its
        // device while it still holds a connection.
        emulator_.reset();
        FreeLibrary(module_);
    }

    // Starts the emulator and describes it in the registry; returns the
    // device name to open and its I/O type.
    std::pair<std::u16string, DWORD> Device(const DeviceSetup& s)
    {
        // With 1000 octets to a packet, the raw grey page of 120 by 45 pixels, 5400 bytes, cannot
        // travel in one packet, so the reads have to join several.
        emulator_.emplace(qv::test::EmulatorOptions{.address = address_.text(), .usb = s.usb, .faults = s.faults,
                                                    .device = "scan2ex", .caps = s.caps,
                                                    .pageDir = pages_.path.generic_string(), .packetOctets = 1000});
        // Written before the session is opened. The tests of learnt capabilities empty this value
        // again after opening, so that the emulator's model differs from what is recorded.
        SetText(HKEY_LOCAL_MACHINE, DeviceData(s), "ModelString", "M1");
        // A USB device is opened by its CreateFileName, so the emulator's path is both the
        // registry value and the name returned, with I/O type 1.
        if (s.usb) {
            SetText(HKEY_LOCAL_MACHINE, Instance("0000"), "CreateFileName", emulator_->usbPath());
            return {Wide(emulator_->usbPath()), 1};
        }
        // A network device is opened by its NetworkDeviceID with I/O type 5, and PortID says where
        // the emulator listens. The CreateFileName is filled with a text that no test opens.
        SetText(HKEY_LOCAL_MACHINE, Instance("0001"), "CreateFileName", "unused");
        SetDword(HKEY_LOCAL_MACHINE, Data("0001"), "MovraIOType", 5);
        SetText(HKEY_LOCAL_MACHINE, Data("0001"), "NetworkDeviceID", Own(kNetworkName));
        SetText(HKEY_LOCAL_MACHINE, Data("0001"), "PortID", emulator_->address());
        SetText(HKEY_LOCAL_MACHINE, Data("0001"), "PortNumber", "9500");
        return {OwnDevice(kNetworkName), 5};
    }
    // A device name of the test's own as the toolkit takes it.
    static std::u16string OwnDevice(const char* name) { return Wide(Own(name)); }
    // Widens character by character, which is right for ASCII names and paths alone.
    static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
    // The device data key of the device of `s`.
    std::string DeviceData(const DeviceSetup& s) { return Data(s.usb ? "0000" : "0001"); }

    // Opens and locks the device of `s`.
    DWORD Open(const DeviceSetup& s, Answer* lock = nullptr)
    {
        // The name is kept in a local string because the interface takes a non-const pointer to
        // it.
        auto [name, ioType] = Device(s);
        DWORD session = 0, code = 0;
        EXPECT_EQ(scanner_->OpenScannerSession(reinterpret_cast<LPWSTR>(name.data()), ioType, &session, &code), S_OK);
        // The second argument 1 makes the lock the calling thread's own: an unlock from another
        // thread is answered with TERR_SCANNER_NOT_LOCKED. With 0 the lock holds for the whole
        // process.
        const HRESULT hr = scanner_->LockScanner(session, 1, 5000, &code);
        // A caller that passes `lock` judges the answer itself; otherwise anything but S_OK fails
        // the test here.
        if (lock) *lock = {hr, code};
        else EXPECT_EQ(hr, S_OK) << code;
        return session;
    }
    void Close(DWORD session)
    {
        // Unlocks first and closes second, as an orderly host does. Closing a session that is
        // still locked has a test of its own.
        DWORD code = 0;
        EXPECT_EQ(scanner_->UnlockScanner(session, &code), S_OK);
        EXPECT_EQ(scanner_->CloseScannerSession(session, &code), S_OK);
    }

    static SCANNER_PARAMETERS Params(DWORD mode, WORD method = SCAN_METHOD_FLATBED)
    {
        SCANNER_PARAMETERS p{};
        // The window is given in units of 1/300 inch: 360 / 300 is 1.2 inch, or 120 pixels at 100
        // dots per inch, and 135 / 300 is 0.45 inch, or 45 rows. Tests rely on these 120 by 45
        // pixels.
        p.dwWidth = 360;  // 1.2 by 0.45 inch at 100 dots per inch
        p.dwLength = 135;
        p.dwScanMode = mode;
        p.byBitsPerChannel = 8;
        p.wXResolution = 100;
        p.wYResolution = 100;
        p.wGreyChannel = GREY_CHANNEL_NTSC;
        p.wScanMethod = method;
        return p;
    }

    // Parameters, geometry, start; then ReadScan until the page ends or a
    // read fails. Raw rows unless the caller chose a compression first.
    Page ScanPage(DWORD session, SCANNER_PARAMETERS p, bool start = true, bool raw = true)
    {
        Page page;
        DWORD code = 0;
        // The compression is set before the geometry is asked and the scan starts. A test that
        // wants JPEG sets it on the session itself and passes raw as false, or this call would
        // undo its choice.
        if (raw) {
            EXPECT_EQ(compression_->SetCompressionType(session, COMPRESSION_NONE, &code), S_OK);
        }
        // For a further page of a running job the caller passes start as false: the parameters set
        // before still hold, and page.info stays zero.
        if (start) {
            EXPECT_EQ(scanner_->GetBufferInfo(session, &p, &page.info, &code), S_OK) << code;
            EXPECT_EQ(scanner_->SetScannerParameters(session, &p, &code), S_OK);
        }
        page.last = {scanner_->StartScan(session, &code), code};
        // A start that failed leaves the page without bytes and with the failing answer in `last`.
        if (page.last.hr != S_OK) return page;
        ReadRows(session, page);
        return page;
    }
    void ReadRows(DWORD session, Page& page)
    {
        // Without a known geometry, as for the second page of a feeder job, any row size will do,
        // because the driver reads into buffers of any length.
        const DWORD rowBytes = page.info.dwBytesPerLine ? page.info.dwBytesPerLine : 1000;
        // Seven rows at a time do not divide the page evenly: 45 rows are six full reads and one
        // of three rows, so the last read comes back short.
        Bytes buffer(rowBytes * 7);
        // The bound turns a page that never ends into a failed test instead of a hang: `last` is
        // then {S_OK, 0}, which is not the end of a page.
        for (int calls = 0; calls < 10000; ++calls) {
            DWORD read = 0, code = 0;
            const HRESULT hr = scanner_->ReadScanEx(session, buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                                                    &code);
            // Added before the answer is judged, since the read that reports the end of the page
            // can also carry its last rows.
            page.bytes.insert(page.bytes.end(), buffer.begin(), buffer.begin() + read);
            page.last = {hr, code};
            if (hr != S_OK || code != 0) return;
        }
    }

    ScopedTimeoutScale scale_{kEmulatorTimeoutScale};
    qv::test::LoopbackAddress address_;
    Folder pages_;
    Folder shapes_;
    // Empty until Device starts it, because the options depend on the test. It is declared after
    // the address and the folders it uses, so it is destroyed before them.
    std::optional<qv::test::EmulatorProcess> emulator_;
    // Owned by the pair SetUp and TearDown, which load and free it.
    HMODULE module_ = nullptr;
    ComPtr<IScanner> scanner_;
    ComPtr<IADF3> adf_;
    ComPtr<ICompression> compression_;
    ComPtr<IHWProperty> hw_;
    ComPtr<IControlPanel> panel_;
    ComPtr<IReserve> reserve_;
    ComPtr<ISPF> spf_;
    ComPtr<IQPX3> qpx_;
    ComPtr<IResolution> res_;
};

// The end of a page is a success with a code, not a failure, so a reading loop has to look at both
// the HRESULT and the code.
constexpr Answer kEndOfPage{S_OK, TERR_SCANNER_END_OF_PAGE};

TEST_F(ScannerE2e, AFullPageOfEachKindOverTcpAndUsb)
{
    struct Case {
        const char* name;
        DWORD mode;
        DWORD compression;
        bool jpeg;
    };
    const Case cases[] = {
        {"raw grey", T_GREYSCALE, COMPRESSION_NONE, false},
        {"raw colour", T_COLOR, COMPRESSION_NONE, false},
        {"JPEG colour", T_COLOR, COMPRESSION_JPEG, true},
        {"JPEG grey", T_GREYSCALE, COMPRESSION_JPEG, true},
    };
    for (bool usb : qv::test::EmulatorChannels()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (usb ? " over USB" : " over TCP"));
            // The framework has already run SetUp once, so a case first takes that state down and
            // builds its own. The framework's final TearDown then belongs to the last case.
            TearDown();
            SetUp();
            // The folder outlives the cases, and PageFile takes the first file with the right
            // ending, so pages of the case before must be gone.
            for (const auto& entry : fs::directory_iterator(pages_.path)) fs::remove(entry.path());
            const DWORD session = Open({.usb = usb});
            DWORD code = 0;
            SCANNER_CAPABILITIES caps{};
            ASSERT_EQ(scanner_->GetScannerCapabilities(session, &caps, &code), S_OK) << code;
            EXPECT_GT(caps.wMaximumXResolution, 0);
            // Chosen here and kept by passing raw as false to ScanPage, so the raw and the JPEG
            // cases run through the same code.
            EXPECT_EQ(compression_->SetCompressionType(session, c.compression, &code), S_OK);
            const Page page = ScanPage(session, Params(c.mode), true, false);
            EXPECT_EQ(page.last, kEndOfPage);
            const PnmImage want = ReadPnm(PageFile(pages_.path, 1, "pnm"));
            // Stops here if the emulator's page could not be read, before an empty page could be
            // compared with another empty one.
            ASSERT_GT(want.width, 0);
            EXPECT_EQ(static_cast<DWORD>(want.width), page.info.dwPixelWidth);
            EXPECT_EQ(page.info.dwPixelWidth, 120u) << "the window in the device's own unit";
            EXPECT_EQ(page.info.dwPixelHeight, 45u);
            // The JPEG cases are held to this size too: the host receives decoded rows, as many
            // bytes as the raw page would have.
            ASSERT_EQ(page.bytes.size(), want.samples.size());
            if (c.jpeg) {
                // Decoded pages are compared with another decoder's result for the same JPEG file
                // and not with the raw page, which the lossy compression has altered.
                const PnmImage ref = DecodeWithReference(PageFile(pages_.path, 1, "jpg"));
                ASSERT_EQ(ref.samples.size(), page.bytes.size());
                // JPEG decoders may round differently, so samples may differ by up to 8. The limit
                // is put on the worst sample and not on an average, so one wrong row cannot hide
                // among good ones.
                int worst = 0;
                for (size_t i = 0; i < ref.samples.size(); ++i)
                    worst = std::max(worst, std::abs(int(ref.samples[i]) - int(page.bytes[i])));
                EXPECT_LE(worst, 8);
            } else {
                EXPECT_EQ(page.bytes, want.samples);
            }
            EXPECT_EQ(scanner_->StopScan(session, &code), S_OK);
            Close(session);
        }
    }
}

TEST_F(ScannerE2e, AFeederJobGivesOnePagePerSheet)
{
    // The feeder is loaded with two sheets, so both pages of the test exist and a third does not.
    const DWORD session = Open({.caps = CapabilityShapeFile(shapes_.path, "FEEDER", "shape['feederSheets'] = 2")});
    DWORD code = 0;
    // Starts at a value that is neither answer, so a call that returned S_OK without writing would
    // be noticed.
    BYTE ready = 9;
    EXPECT_EQ(adf_->ADFIsReady(session, &ready, &code), S_OK);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(code, 0u);
    SCANNER_PARAMETERS p = Params(T_GREYSCALE, SCAN_METHOD_ADF);
    Page first = ScanPage(session, p);
    EXPECT_EQ(first.last, kEndOfPage);
    Page second;
    second.info = first.info;
    // Neither geometry nor parameters are sent again: StartScan alone moves the job on to the next
    // sheet.
    second = ScanPage(session, p, false);
    second.info = first.info;
    EXPECT_EQ(second.last, kEndOfPage);
    // Comparing the two pages with files of different page numbers shows that the second scan did
    // not deliver the first sheet again.
    EXPECT_EQ(first.bytes, ReadPnm(PageFile(pages_.path, 1, "pnm")).samples);
    EXPECT_EQ(second.bytes, ReadPnm(PageFile(pages_.path, 2, "pnm")).samples);
    // An empty feeder is not a failed call: the HRESULT stays S_OK, and the state is told by ready
    // = 0 and the code.
    EXPECT_EQ(adf_->ADFIsReady(session, &ready, &code), S_OK);
    EXPECT_EQ(ready, 0);
    EXPECT_EQ(code, TERR_ADF_EMPTY);
    Close(session);
}

TEST_F(ScannerE2e, ReadStatusesAtTheHost)
{
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        Answer last;
        Answer stop;
    };
    // Both faults end the read with E_FAIL, and the code tells the host whether the job was
    // cancelled or the connection failed. In both cases the StopScan that follows must succeed
    // with code 0, so a host can clean up in the same way after any of them.
    const Case cases[] = {
        {"the device cancels the job", {"device-cancel:2"}, {E_FAIL, TERR_CANCEL_PRESSED}, {S_OK, 0}},
        {"the page breaks off", {"truncated-packet:2"}, {E_FAIL, TERR_SCANNER_COMMUNICATION_FAILED}, {S_OK, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The fault is given to the emulator at its start, so the driver's calls here are the same
        // as for a good page.
        const DWORD session = Open({.faults = c.faults});
        const Page page = ScanPage(session, Params(T_COLOR));
        EXPECT_EQ(page.last, c.last);
        DWORD code = 0;
        EXPECT_EQ((Answer{scanner_->StopScan(session, &code), code}), c.stop);
        Close(session);
    }
}

TEST_F(ScannerE2e, AScanStoppedByTheHostLeavesTheDeviceFitForTheNext)
{
    const DWORD session = Open({});
    DWORD code = 0;
    SCANNER_PARAMETERS p = Params(T_COLOR);
    BUFFER_INFO info{};
    ASSERT_EQ(scanner_->SetScannerParameters(session, &p, &code), S_OK);
    ASSERT_EQ(scanner_->GetBufferInfo(session, &p, &info, &code), S_OK);
    ASSERT_EQ(scanner_->StartScan(session, &code), S_OK);
    // One row out of 45 is read, so the stop falls in the middle of the page with most of it still
    // to come.
    Bytes row(info.dwBytesPerLine);
    ASSERT_EQ(scanner_->ReadScan(session, row.data(), static_cast<DWORD>(row.size()), &code), S_OK);
    EXPECT_EQ(scanner_->StopScan(session, &code), S_OK);
    // Runs on the same session and under the same lock: rows left over from the stopped page must
    // not turn up in this one.
    const Page next = ScanPage(session, p);
    EXPECT_EQ(next.last, kEndOfPage);
    // A page with rows left over would be longer and one cut short smaller: 360 bytes a row times
    // 45 rows are 16200.
    EXPECT_EQ(next.bytes.size(), static_cast<size_t>(info.dwBytesPerLine) * info.dwPixelHeight);
    Close(session);
}

TEST_F(ScannerE2e, ReadScanCompletesAShortPageWithWhite)
{
    const DWORD session = Open({});
    DWORD code = 0;
    SCANNER_PARAMETERS p = Params(T_GREYSCALE);
    BUFFER_INFO info{};
    ASSERT_EQ(compression_->SetCompressionType(session, COMPRESSION_NONE, &code), S_OK);
    ASSERT_EQ(scanner_->GetBufferInfo(session, &p, &info, &code), S_OK);
    ASSERT_EQ(scanner_->SetScannerParameters(session, &p, &code), S_OK);
    ASSERT_EQ(scanner_->StartScan(session, &code), S_OK);
    // Widened before multiplying, so the product is formed in size_t and not in a DWORD.
    const size_t pageBytes = static_cast<size_t>(info.dwBytesPerLine) * info.dwPixelHeight;
    // Room for the page and one and a half rows: with rows of 120 bytes that is 5400 + 180 = 5580.
    // The half row shows that the white reaches the last byte and not just the last whole row.
    Bytes buffer(pageBytes + 3 * info.dwBytesPerLine / 2, 0);
    // ReadScan has no count of bytes read, unlike ReadScanEx, so the host cannot tell from the
    // call where the rows ended.
    EXPECT_EQ(scanner_->ReadScan(session, buffer.data(), static_cast<DWORD>(buffer.size()), &code), S_OK);
    EXPECT_EQ(code, TERR_SCANNER_END_OF_PAGE);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + pageBytes), ReadPnm(PageFile(pages_.path, 1, "pnm")).samples);
    // The buffer began as zeros, so the 0xFF found here was written by the driver.
    EXPECT_EQ(Bytes(buffer.begin() + pageBytes, buffer.end()), Bytes(buffer.size() - pageBytes, 0xFF));
    Close(session);
}

// The bytes of the host's buffer that no row reached hold 0x69, whether the
// rows were copied or converted.
TEST_F(ScannerE2e, ReadScanExLeavesTheUnreadFillWhereNoRowReached)
{
    // Raw rows and decoded rows are tested alike, because the fill has to be right on both ways
    // into the host's buffer.
    for (const DWORD compression : {COMPRESSION_NONE, COMPRESSION_JPEG}) {
        SCOPED_TRACE(compression == COMPRESSION_NONE ? "raw" : "JPEG");
        TearDown();
        SetUp();
        for (const auto& entry : fs::directory_iterator(pages_.path)) fs::remove(entry.path());
        const DWORD session = Open({});
        DWORD code = 0;
        SCANNER_PARAMETERS p = Params(T_GREYSCALE);
        BUFFER_INFO info{};
        ASSERT_EQ(compression_->SetCompressionType(session, compression, &code), S_OK);
        ASSERT_EQ(scanner_->GetBufferInfo(session, &p, &info, &code), S_OK);
        ASSERT_EQ(scanner_->SetScannerParameters(session, &p, &code), S_OK);
        ASSERT_EQ(scanner_->StartScan(session, &code), S_OK);
        const size_t pageBytes = static_cast<size_t>(info.dwBytesPerLine) * info.dwPixelHeight;
        // Two rows and five bytes too many: 5400 + 240 + 5 = 5645 for rows of 120 bytes. The odd
        // five bytes show that the fill does not stop at a row's end.
        Bytes buffer(pageBytes + 2 * info.dwBytesPerLine + 5, 0);
        DWORD read = 0;
        EXPECT_EQ((Answer{scanner_->ReadScanEx(session, buffer.data(), static_cast<DWORD>(buffer.size()), &read, &code),
                          code}),
                  kEndOfPage);
        // The count covers the rows alone and not the fill, so a host can find the end of the page
        // by it.
        ASSERT_EQ(read, pageBytes);
        // Decoded rows are held to the reference decoder where every kind of page is.
        if (compression == COMPRESSION_NONE) {
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + pageBytes), ReadPnm(PageFile(pages_.path, 1, "pnm")).samples);
        }
        EXPECT_EQ(Bytes(buffer.begin() + pageBytes, buffer.end()), Bytes(buffer.size() - pageBytes, 0x69));
        EXPECT_EQ(scanner_->StopScan(session, &code), S_OK);
        Close(session);
    }
}

TEST_F(ScannerE2e, TheLockConnectsOnceAndTheLastUnlockDisconnects)
{
    const DWORD session = Open({});
    DWORD code = 0;
    // The same thread locks again, with a wait of 0 as the lock is already its own. Each level
    // needs an unlock of its own.
    EXPECT_EQ(scanner_->LockScanner(session, 1, 0, &code), S_OK) << "a second level";
    EXPECT_EQ(scanner_->UnlockScanner(session, &code), S_OK);
    SCANNER_CAPABILITIES caps{};
    EXPECT_EQ(scanner_->GetScannerCapabilities(session, &caps, &code), S_OK) << "the first level keeps the connection";
    // The other thread's unlock is answered with S_OK and a code, and it takes no level away: the
    // owner's unlock further down is still the one that disconnects.
    EXPECT_EQ(OnOtherThread([&] {
                  DWORD other = 0;
                  return Answer{scanner_->UnlockScanner(session, &other), other};
              }),
              (Answer{S_OK, TERR_SCANNER_NOT_LOCKED}));
    int connects = 0;
    // Counts the trace lines that begin with "root-request"; rfind with position 0 looks at the
    // start of the line alone. The two levels of the lock must have given one such line.
    for (const std::string& line : emulator_->traceLines()) connects += line.rfind("root-request", 0) == 0;
    EXPECT_EQ(connects, 1);
    // The last level goes, and the request that worked a moment ago is now refused for want of a
    // lock.
    EXPECT_EQ(scanner_->UnlockScanner(session, &code), S_OK);
    EXPECT_EQ(scanner_->GetScannerCapabilities(session, &caps, &code), E_FAIL);
    EXPECT_EQ(code, TERR_SCANNER_NOT_LOCKED);
    EXPECT_EQ(scanner_->CloseScannerSession(session, &code), S_OK);
}

TEST_F(ScannerE2e, ADeviceThatCannotBeReachedFailsTheLockAndFreesIt)
{
    struct Case {
        const char* name;
        const char* device;
        DWORD ioType;
        Answer lock;
    };
    // The emulator is not started here. The first case fails on its I/O type and the second on a
    // name that no registry entry describes, and the two codes tell a host which it was.
    const Case cases[] = {
        {"I/O type 4 cannot connect", "OTHER-1", 4, {E_FAIL, TERR_INVALID_PARAMETER}},
        {"a device the registry does not describe", "MISSING-1", 1, {E_FAIL, TERR_SCANNER_COMMUNICATION_FAILED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string name = OwnDevice(c.device);
        DWORD session = 0, code = 0;
        // Opening succeeds in both cases, since the device is first contacted by the lock.
        ASSERT_EQ(scanner_->OpenScannerSession(reinterpret_cast<LPWSTR>(name.data()), c.ioType, &session, &code), S_OK);
        EXPECT_EQ((Answer{scanner_->LockScanner(session, 1, 0, &code), code}), c.lock);
        // Had the failed lock kept its level, this unlock would find it and answer with code 0.
        EXPECT_EQ((Answer{scanner_->UnlockScanner(session, &code), code}), (Answer{S_OK, TERR_SCANNER_NOT_LOCKED}))
            << "the lock was given back";
        EXPECT_EQ(scanner_->CloseScannerSession(session, &code), S_OK);
    }
}

TEST_F(ScannerE2e, FeederMethods)
{
    const DWORD session = Open({.caps = "feeder"});
    DWORD code = 0;
    // Three generations of the same record are asked in turn; the first and the third must both
    // name the feeder.
    ADF_CAPABILITIES adf{};
    ADF2_CAPABILITIES adf2{};
    ADF3_CAPABILITIES adf3{};
    EXPECT_EQ(adf_->GetADFCapabilities(session, &adf, &code), S_OK);
    EXPECT_EQ(adf.byHasADF, 1);
    EXPECT_EQ(adf_->GetADF2Capabilities(session, &adf2, &code), S_OK);
    EXPECT_EQ(adf_->GetADF3Capabilities(session, &adf3, &code), S_OK);
    EXPECT_EQ(adf3.byHasADF, 1);

    struct Option {
        DWORD selected;
        Answer answer;
    };
    // The values 1, 4 and 5 are taken; 0, 2 and 0x100 are refused with E_FAIL and a code of 0, so
    // a host has to look at the HRESULT and not at the code.
    const Option options[] = {
        {4, {S_OK, 0}}, {5, {S_OK, 0}}, {1, {S_OK, 0}}, {0, {E_FAIL, 0}}, {2, {E_FAIL, 0}}, {0x100, {E_FAIL, 0}},
    };
    for (const Option& o : options)
        EXPECT_EQ((Answer{adf_->SetADFOptions(session, o.selected, &code), code}), o.answer) << o.selected;

    // Starts at 9, so that the 0 expected below must have been written by the call.
    DWORD length = 9;
    EXPECT_EQ(adf_->ADF2PaperFeed(session, &length, &code), S_OK);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(adf_->ADFPaperFeed(session, &code), S_OK);
    EXPECT_EQ(adf_->ADFEjectMedia(session, &code), S_OK);
    // The feeder has no such toggle to report. The refusal must leave the caller's byte alone,
    // unlike the refused capability records, which are cleared.
    BYTE toggle = 7;
    EXPECT_EQ((Answer{adf_->GetHWDuplexToggleState(session, &toggle, &code), code}),
              (Answer{E_FAIL, TERR_INVALID_PARAMETER}));
    EXPECT_EQ(toggle, 7) << "not written";
    EXPECT_EQ((Answer{adf_->SetHWDuplexToggleState(session, 1, &code), code}), (Answer{E_FAIL, TERR_INVALID_PARAMETER}));
    EXPECT_EQ(adf_->ADFStartJob(session, &code), S_OK);
    EXPECT_EQ(adf_->ADFEndJob(session, &code), S_OK);
    // A null record is answered with E_POINTER, although the session is locked and the feeder is
    // there.
    EXPECT_EQ(adf_->GetADFCapabilities(session, nullptr, &code), E_POINTER);
    Close(session);

    // Without the lock the caller's record is still cleared.
    adf2.byHasADF = 1;
    DWORD unlocked = 0;
    std::u16string name = OwnDevice("UNLOCKED-1");
    // The name has no device behind it and needs none: without a lock the call is refused before
    // any device is asked.
    ASSERT_EQ(scanner_->OpenScannerSession(reinterpret_cast<LPWSTR>(name.data()), 1, &unlocked, &code), S_OK);
    EXPECT_EQ((Answer{adf_->GetADF2Capabilities(unlocked, &adf2, &code), code}), (Answer{E_FAIL, TERR_SCANNER_NOT_LOCKED}));
    EXPECT_EQ(adf2.byHasADF, 0);
    scanner_->CloseScannerSession(unlocked, &code);
}

TEST_F(ScannerE2e, TemplateDetectionAnswersEachOrientation)
{
    struct Case {
        int orientation;
        Answer answer;
        WORD templ;
    };
    // Orientation 1 gives template 0 and orientation 2 gives template 1. The three negative values
    // have codes of their own, and a value outside these, such as 7, counts as a communication
    // failure. Where the call fails, the 99 set beforehand must still be there.
    const Case cases[] = {
        {1, {S_OK, 0}, 0},
        {2, {S_OK, 0}, 1},
        {-1, {E_FAIL, TERR_BACKING_NOT_REMOVED}, 99},
        {-2, {E_FAIL, TERR_TEMPLATE}, 99},
        {-3, {E_FAIL, TERR_UNPLUGGED}, 99},
        {7, {E_FAIL, TERR_SCANNER_COMMUNICATION_FAILED}, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        TearDown();
        SetUp();
        // The orientation is written into the capability file before the emulator starts, so a
        // case needs its own file and its own device.
        const std::string shape =
            CapabilityShapeFile(shapes_.path, "ADAPTER", "shape['tmaOrientation'] = " + std::to_string(c.orientation));
        const DWORD session = Open({.caps = shape});
        DWORD code = 0;
        WORD templ = 99;
        // Without the adapter's records asked first: the driver asks itself.
        EXPECT_EQ((Answer{qpx_->TemplateDetect(session, &templ, &code), code}), c.answer);
        EXPECT_EQ(templ, c.templ);
        Close(session);
    }
}

TEST_F(ScannerE2e, AdapterRecords)
{
    const DWORD session = Open({.caps = "adapter"});
    DWORD code = 0;
    QPX_CAPABILITIES qpx{};
    QPX3_CAPABILITIES qpx3{};
    EXPECT_EQ(qpx_->GetQPXCapabilities(session, &qpx, &code), S_OK);
    EXPECT_EQ(qpx.byHasQPX, 1);
    EXPECT_EQ(qpx_->GetQPX3Capabilities(session, &qpx3, &code), S_OK);
    TEMPLATE_CAPABILITIES templ{};
    EXPECT_EQ(qpx_->GetTemplateCapabilities(session, 1, &templ, &code), S_OK);
    // Dirties a record that a successful call has just filled, so that the refused call after it
    // can be seen to clear it.
    templ.wReserved[0] = 5;
    EXPECT_EQ((Answer{qpx_->GetTemplateCapabilities(session, 2, &templ, &code), code}),
              (Answer{E_FAIL, TERR_INVALID_PARAMETER}));
    EXPECT_EQ(templ.wReserved[0], 0u) << "cleared";
    // Media 2 and 3 are answered and 1 is refused. Both resolutions must be above 0, so an empty
    // record with S_OK would not pass.
    MEDIA_CAPABILITIES slides{}, film{};
    EXPECT_EQ(qpx_->GetMediaCapabilities(session, 2, &slides, &code), S_OK);
    EXPECT_EQ(qpx_->GetMediaCapabilities(session, 3, &film, &code), S_OK);
    EXPECT_GT(slides.wOpticalResolution, 0);
    EXPECT_GT(film.wOpticalResolution, 0);
    EXPECT_EQ((Answer{qpx_->GetMediaCapabilities(session, 1, &film, &code), code}),
              (Answer{E_FAIL, TERR_INVALID_PARAMETER}));
    BYTE flag = 0;
    EXPECT_EQ(qpx_->QPXIsReady(session, &flag, &code), S_OK);
    EXPECT_EQ(flag, 1);
    // Set back to 0, or the 1 of the call before would pass for this call's answer.
    flag = 0;
    EXPECT_EQ(qpx_->GetQPXLampStatus(session, &flag, &code), S_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(qpx_->QPXLampOn(session, &code), S_OK);
    EXPECT_EQ(qpx_->QPXLampOff(session, &code), S_OK);
    Close(session);
}

TEST_F(ScannerE2e, CompressionPropertiesReservationSpfAndResolutions)
{
    const DWORD session = Open({});
    DWORD code = 0;
    // A level of 1000 is accepted at this point because the driver has not yet asked the device
    // for its limits. Once the capabilities are known, one above the maximum is refused, as
    // checked below.
    EXPECT_EQ(compression_->SetCompressionOption(session, 1, 1000, &code), S_OK) << "nothing known yet";
    COMPRESSION_CAPABILITIES comp{};
    ASSERT_EQ(compression_->GetCompressionCapabilities(session, &comp, &code), S_OK);
    // The level is tested only if the device declares the option at all.
    if (comp.dwCompressionOptions & 1) {
        EXPECT_EQ(compression_->SetCompressionOption(session, 1, comp.dwJPEGLevelMaximum, &code), S_OK);
        EXPECT_EQ((Answer{compression_->SetCompressionOption(session, 1, comp.dwJPEGLevelMaximum + 1, &code), code}),
                  (Answer{E_FAIL, TERR_INVALID_PARAMETER}));
    }
    EXPECT_EQ(compression_->SetCompressionLongevity(session, 3, &code), S_OK);

    // Writable arrays, because the interface takes non-const strings. The last name differs from
    // the first in case alone and must be refused: property names are compared exactly.
    char16_t ccd[] = u"CCD Type", hwprop[] = u"HardwareProperty", adfTag[] = u"ADF", qpxTag[] = u"QPX",
             unknown[] = u"ccd type";
    LPWSTR text = nullptr;
    ASSERT_EQ(hw_->GetHWPropString(session, reinterpret_cast<LPWSTR>(ccd), &text, &code), S_OK);
    ASSERT_TRUE(text);
    // The property is a text of one character at most, so its terminator is expected at index 1.
    EXPECT_EQ(text[1], 0);
    // The driver allocated the string, and the caller frees it with the COM task allocator. A
    // refused call further on is given the same pointer, which is not freed a second time.
    CoTaskMemFree(text);
    EXPECT_EQ((Answer{hw_->GetHWPropString(session, reinterpret_cast<LPWSTR>(unknown), &text, &code), code}),
              (Answer{E_FAIL, TERR_INVALID_PROPERTY}));
    DWORD value = 9;
    EXPECT_EQ(hw_->GetHWPropValue(session, reinterpret_cast<LPWSTR>(hwprop), &value, &code), S_OK);
    EXPECT_EQ(value, 0u);
    // The value is 0 again from the call before, so the check after this one relies on the call's
    // own S_OK as well.
    EXPECT_EQ(hw_->GetHWPropValue(session, reinterpret_cast<LPWSTR>(adfTag), &value, &code), S_OK);
    EXPECT_EQ(value, 0u) << "a flatbed";
    EXPECT_EQ(hw_->GetHWPropValue(session, reinterpret_cast<LPWSTR>(qpxTag), &value, &code), S_OK);
    EXPECT_EQ((Answer{hw_->GetHWPropValue(session, reinterpret_cast<LPWSTR>(unknown), &value, &code), code}),
              (Answer{E_FAIL, TERR_INVALID_PROPERTY}));

    // A network device reserves itself and keeps its user-ready state.
    EXPECT_EQ(reserve_->JobReserveHW(session, 0, &code), S_OK) << code;
    URS_STATE urs{};
    EXPECT_EQ(reserve_->GetUserReadyToScanState(session, &urs, &code), S_OK);
    // Just after the reservation the state is waiting, and the host sets it to start itself. On a
    // local device the reservation alone gives the start state.
    EXPECT_EQ(urs, T_URS_WAIT);
    EXPECT_EQ(reserve_->SetUserReadyToScanState(session, T_URS_START, &code), S_OK);
    // The enumeration has no value 4 that this call takes; the refusal is E_FAIL with a code of 0.
    EXPECT_EQ((Answer{reserve_->SetUserReadyToScanState(session, static_cast<URS_STATE>(4), &code), code}),
              (Answer{E_FAIL, 0}));
    EXPECT_EQ(reserve_->JobReleaseHW(session, &code), S_OK);

    SPF_CAPABILITIES spfCaps{};
    ASSERT_EQ(spf_->GetSPFCapabilities(session, &spfCaps, &code), S_OK);
    ASSERT_GT(spfCaps.dwSPFsize, 0u);
    // The buffer is sized by the capabilities call, so that call has to come first; the data call
    // is given the same size.
    Bytes file(spfCaps.dwSPFsize);
    EXPECT_EQ(spf_->GetSPFData(session, spfCaps.dwSPFsize, file.data(), &code), S_OK);
    // The first 9 bytes are the heading of the first entry, enough to tell the file from a zeroed
    // buffer.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 9), "[entry 0]");
    // A size of 0 is refused even though the buffer itself is valid.
    EXPECT_EQ((Answer{spf_->GetSPFData(session, 0, file.data(), &code), code}), (Answer{E_FAIL, TERR_SPF_NOT_SUPPORTED}));

    WORD templ = 9;
    EXPECT_EQ((Answer{qpx_->TemplateDetect(session, &templ, &code), code}), (Answer{E_NOTIMPL, TERR_NOT_IMPLEMENTED}))
        << "a flatbed without an adapter detects no template";
    // Not written by the refused call.
    EXPECT_EQ(templ, 9);

    RES_CAPABILITIES res{};
    EXPECT_EQ(res_->GetResCapabilities(session, SCAN_METHOD_FLATBED, &res, &code), S_OK);
    EXPECT_EQ(res.wScanMethod, SCAN_METHOD_FLATBED);
    // A scan method that is not one of the known ones is refused as a parameter.
    EXPECT_EQ((Answer{res_->GetResCapabilities(session, 4, &res, &code), code}), (Answer{E_FAIL, TERR_INVALID_PARAMETER}));
    Close(session);
}

// A local device is a USB one.
#ifndef _WIN32
TEST_F(ScannerE2e, ReservationOfALocalDeviceIsTheSessionsOwn)
{
    const DWORD session = Open({.usb = true});
    DWORD code = 0;
    // Starts at a state that is not the expected 0, so the answer must have been written by the
    // call.
    URS_STATE urs = T_URS_WAIT;
    EXPECT_EQ(reserve_->GetUserReadyToScanState(session, &urs, &code), S_OK);
    EXPECT_EQ(static_cast<int>(urs), 0);
    // The reservation moves the state to start by itself, and the release takes it back to the
    // default, without the host setting either.
    EXPECT_EQ(reserve_->JobReserveHW(session, 0, &code), S_OK);
    EXPECT_EQ(reserve_->GetUserReadyToScanState(session, &urs, &code), S_OK);
    EXPECT_EQ(urs, T_URS_START);
    EXPECT_EQ(reserve_->JobReleaseHW(session, &code), S_OK);
    EXPECT_EQ(reserve_->GetUserReadyToScanState(session, &urs, &code), S_OK);
    EXPECT_EQ(urs, T_URS_DEFAULT);
    Close(session);
}

#endif

TEST_F(ScannerE2e, TheControlPanel)
{
    const DWORD session = Open({.caps = "feeder"});
    DWORD code = 0;
    // This feeder has no panel values, so the calls for values and strings below are refused as
    // parameters while the capabilities call itself succeeds.
    CONTROL_PANEL_CAPABILITIES panel{};
    ASSERT_EQ(panel_->GetControlPanelCapabilities(session, &panel, &code), S_OK);
    EXPECT_EQ(panel.dwSupportedValues, 0u);
    // A marker value: the refused call must not write to it.
    DWORD value = 77;
    EXPECT_EQ((Answer{panel_->GetControlPanelValue(session, 8, &value, &code), code}),
              (Answer{E_FAIL, TERR_INVALID_PARAMETER}));
    EXPECT_EQ(value, 77u);
    EXPECT_EQ((Answer{panel_->SetControlPanelValue(session, 0, 1, &code), code}), (Answer{E_FAIL, TERR_INVALID_PARAMETER}));
    // A marker as well: SetCodePage succeeds without touching the code, so a host cannot read a
    // fresh 0 there. Code page 1252 is taken and 437 is refused, and the refusal does write its
    // code.
    code = 55;
    EXPECT_EQ(panel_->SetCodePage(session, 1252, &code), S_OK);
    EXPECT_EQ(code, 55u) << "left as the caller had it";
    EXPECT_EQ((Answer{panel_->SetCodePage(session, 437, &code), code}), (Answer{E_FAIL, TERR_INVALID_PARAMETER}));
    LPWSTR text = nullptr;
    // The null pointer for the length is answered before the value is looked at: with the pointer
    // in place the same call gives the parameter error below.
    EXPECT_EQ(panel_->GetControlPanelString(session, 1, &text, nullptr, &code), E_POINTER);
    DWORD bytes = 0;
    EXPECT_EQ((Answer{panel_->GetControlPanelString(session, 1, &text, &bytes, &code), code}),
              (Answer{E_FAIL, TERR_INVALID_PARAMETER}));
    // Takes 10 bytes without its terminator, five characters of two bytes each.
    char16_t hello[] = u"hello";
    EXPECT_EQ((Answer{panel_->SetControlPanelString(session, 1, reinterpret_cast<LPWSTR>(hello), 10, &code), code}),
              (Answer{E_FAIL, TERR_INVALID_PARAMETER}));
    EXPECT_EQ((Answer{panel_->SetControlPanelDestinationString(session, 0, reinterpret_cast<LPWSTR>(hello), &code), code}),
              (Answer{E_FAIL, TERR_INVALID_PARAMETER}));
    EXPECT_EQ((Answer{panel_->SetControlPanelDestinationString(session, 0, nullptr, &code), code}),
              (Answer{E_FAIL, TERR_INVALID_PARAMETER}));
    Close(session);
}

TEST_F(ScannerE2e, TheLearntCapabilitiesAreWrittenOnceAndNotRewritten)
{
    // On the local device where there is one: the capabilities are the
    // instance's, whatever its I/O type.
    const DeviceSetup device{.usb = kUsbChannel};
    const std::string data = DeviceData(device);
    const DWORD session = Open(device);
    // Done after Open and before the capabilities are asked: the empty model no longer matches the
    // device's, which is what makes the driver write what it learns.
    SetText(HKEY_LOCAL_MACHINE, data, "ModelString", "");
    SetDword(HKEY_LOCAL_MACHINE, data, "LoadSettingsOnce", 1);
    SetDword(HKEY_LOCAL_MACHINE, data, "HasScanButton", 1);
    DWORD code = 0;
    SCANNER_CAPABILITIES caps{};
    ASSERT_EQ(scanner_->GetScannerCapabilities(session, &caps, &code), S_OK);
    const std::string model(reinterpret_cast<const char*>(caps.byModelNumber));
    ASSERT_FALSE(model.empty());
    // The text is read back with the terminator it was stored with, so one is added to the
    // expected model.
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, data, "ModelString"), model + '\0');
    // Reads a number back. Where the key or the value does not exist the result stays 0xDEAD,
    // which none of the expectations below would accept.
    auto dword = [&](const char* name) {
        DWORD value = 0xDEAD, size = sizeof value;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, data.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        return value;
    };
    // Set to 1 before and 2 after, so the driver has marked the settings as loaded.
    EXPECT_EQ(dword("LoadSettingsOnce"), 2u);
    EXPECT_EQ(dword("ADFSupported"), 0u);
    EXPECT_EQ(dword("HWExtendedLampSupported"), 0u);
    EXPECT_EQ(dword("HWMaxPixelDepth"), 8u);
    CONTROL_PANEL_CAPABILITIES panel{};
    ASSERT_EQ(panel_->GetControlPanelCapabilities(session, &panel, &code), S_OK);
    // With a panel the value becomes its number of destinations, but at most 2: five entries give
    // 2 and one gives 1. Without a panel the 1 set above is left as it was.
    EXPECT_EQ(dword("HasScanButton"), panel.byHasControlPanel ? std::min<DWORD>(panel.dwDestinationListEntries, 2) : 1u);

    // The same model again: nothing is written, whatever is there now.
    SetDword(HKEY_LOCAL_MACHINE, data, "ADFSupported", 7);
    SetDword(HKEY_LOCAL_MACHINE, data, "LoadSettingsOnce", 1);
    SCANNER_CAPABILITIES again{};
    EXPECT_EQ(scanner_->GetScannerCapabilities(session, &again, &code), S_OK);
    EXPECT_EQ(dword("ADFSupported"), 7u);
    EXPECT_EQ(dword("LoadSettingsOnce"), 1u);
    Close(session);
}

TEST_F(ScannerE2e, ALearntModelOfAnyLengthIsWrittenOnce)
{
    struct Case {
        const char* name;
        std::string caps;
    };
    const Case cases[] = {
        {"the adapter's model of 15 characters", "adapter"},
        {"a model of 16 characters, which fills its field",
         CapabilityShapeFile(shapes_.path, "FLATBED",
                   "shape['capabilities']['modelId'] = shape['capabilitiesEx']['modelId'] = 'Emulated FB-2400'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const DeviceSetup device{.caps = c.caps, .usb = kUsbChannel};
        const std::string data = DeviceData(device);
        const DWORD session = Open(device);
        SetText(HKEY_LOCAL_MACHINE, data, "ModelString", "");
        DWORD code = 0;
        SCANNER_CAPABILITIES caps{};
        ASSERT_EQ(scanner_->GetScannerCapabilities(session, &caps, &code), S_OK);
        // A model of 16 characters fills the field and leaves no room for a terminator, so the
        // length is bounded by the field's size; reading it as an ordinary C string would run on
        // into the next field.
        const std::string model(reinterpret_cast<const char*>(caps.byModelNumber),
                                strnlen(reinterpret_cast<const char*>(caps.byModelNumber), sizeof caps.byModelNumber));
        // Keeps the test meaningful: a shorter model would not come near the end of the field.
        EXPECT_GE(model.size(), 15u);
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, data, "ModelString"), model + '\0');
        // Plants a value that would be overwritten if the model read back from the registry did
        // not match the device's. That would happen on every call if a long model were cut short
        // when stored or compared.
        SetDword(HKEY_LOCAL_MACHINE, data, "HWExtendedLampSupported", 7);
        ASSERT_EQ(scanner_->GetScannerCapabilities(session, &caps, &code), S_OK);
        DWORD value = 0, size = sizeof value;
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, data.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
        RegQueryValueExA(key, "HWExtendedLampSupported", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        EXPECT_EQ(value, 7u) << "the same model is not written again";
        Close(session);
    }
}

TEST_F(ScannerE2e, AnOpenRefusedForItsIOTypeLeavesNoBrokenSession)
{
    auto [name, ioType] = Device({});
    DWORD refused = 0, session = 0, code = 0;
    // The device is known, but I/O type 3 is not accepted, and the open is refused at once instead
    // of at the lock.
    EXPECT_EQ((Answer{scanner_->OpenScannerSession(reinterpret_cast<LPWSTR>(name.data()), 3, &refused, &code), code}),
              (Answer{E_FAIL, TERR_INVALID_PARAMETER}));
    EXPECT_NE(refused, 0u) << "a handle, which the host closes";
    // The same name with its right type, while the refused handle is still open: what the failed
    // open left behind must not be taken over by this session.
    ASSERT_EQ(scanner_->OpenScannerSession(reinterpret_cast<LPWSTR>(name.data()), ioType, &session, &code), S_OK);
    EXPECT_EQ((Answer{scanner_->LockScanner(session, 1, 5000, &code), code}), (Answer{S_OK, 0}))
        << "the correct open read the settings";
    EXPECT_EQ(scanner_->UnlockScanner(session, &code), S_OK);
    // The refused handle is closed like any other, and the driver accepts that.
    EXPECT_EQ(scanner_->CloseScannerSession(refused, &code), S_OK);
    EXPECT_EQ(scanner_->CloseScannerSession(session, &code), S_OK);
}

TEST_F(ScannerE2e, TheThreadsOfAProcessLockTakeTurnsWithTheClient)
{
    auto [name, ioType] = Device({});
    DWORD session = 0, code = 0;
    ASSERT_EQ(scanner_->OpenScannerSession(reinterpret_cast<LPWSTR>(name.data()), ioType, &session, &code), S_OK);
    // The 0 asks for a lock of the whole process, so the threads below may call without locking
    // for themselves.
    ASSERT_EQ(scanner_->LockScanner(session, 0, 5000, &code), S_OK) << code;

    // Every thread of the process passes the lock: their calls take turns.
    std::vector<std::thread> readers;
    std::atomic<int> failed{0};
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                // The code and the record are the thread's own, so the session is all that the
                // threads share.
                DWORD mine = 0;
                SCANNER_CAPABILITIES caps{};
                // An answer of S_OK with an empty record counts as a failure as well; mixed-up
                // replies of calls running at once could look like that. The four threads make 40
                // calls in all.
                if (scanner_->GetScannerCapabilities(session, &caps, &mine) != S_OK || caps.wMaximumXResolution == 0)
                    ++failed;
            }
        });
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(failed, 0);

    // The last unlock waits for a read in progress, and never frees the
    // client under it; the reader then finds the device unlocked.
    SCANNER_PARAMETERS p = Params(T_GREYSCALE);
    BUFFER_INFO info{};
    ASSERT_EQ(scanner_->GetBufferInfo(session, &p, &info, &code), S_OK);
    ASSERT_EQ(scanner_->SetScannerParameters(session, &p, &code), S_OK);
    ASSERT_EQ(scanner_->StartScan(session, &code), S_OK);
    std::atomic<bool> reading{false};
    Answer last{};
    // Reads one row at a time, so that the page takes many calls and the unlock is likely to fall
    // between two of them.
    std::thread reader([&] {
        Bytes row(info.dwBytesPerLine);
        for (int i = 0; i < 10000; ++i) {
            DWORD read = 0, mine = 0;
            const HRESULT hr = scanner_->ReadScanEx(session, row.data(), static_cast<DWORD>(row.size()), &read, &mine);
            // Set once a read has returned, so the main thread does not unlock before the scan has
            // delivered something. `last` needs no such care: it is read after the join.
            reading = true;
            last = {hr, mine};
            if (hr != S_OK || mine != 0) return;
        }
    });
    while (!reading) std::this_thread::yield();
    // Called while the other thread may be inside a read. It must still succeed, and it is the
    // last level, so it disconnects.
    EXPECT_EQ((Answer{scanner_->UnlockScanner(session, &code), code}), (Answer{S_OK, 0}));
    reader.join();
    // Either outcome is right, depending on who was faster: the reader finds the session unlocked,
    // or it had reached the end of the page before. Any other answer, such as a communication
    // failure, would mean that the client went away during a read.
    EXPECT_TRUE(last == (Answer{E_FAIL, TERR_SCANNER_NOT_LOCKED}) || last == kEndOfPage) << last;
    EXPECT_EQ(scanner_->CloseScannerSession(session, &code), S_OK);
}

TEST_F(ScannerE2e, ParametersGammaAndReadsOfAnyLength)
{
    const DWORD session = Open({.usb = kUsbChannel});
    DWORD code = 0;
    BYTE table[256] = {};
    // uSz is only logged: a full table goes to the device whatever size the host names.
    for (DWORD size : {0u, 128u, 256u, 4096u})
        EXPECT_EQ((Answer{scanner_->SetGammaTable(session, size, table, table, table, &code), code}), (Answer{S_OK, 0}))
            << size;
    // One of the three tables is null, which is refused although the other two are good.
    EXPECT_EQ(scanner_->SetGammaTable(session, 256, table, nullptr, table, &code), E_POINTER);

    // Rows of any length are read, before and after the geometry is known.
    SCANNER_PARAMETERS p = Params(T_GREYSCALE);
    ASSERT_EQ(compression_->SetCompressionType(session, COMPRESSION_NONE, &code), S_OK);
    // The parameters are set before the geometry is asked, the other way round from ScanPage. The
    // driver has to take both orders.
    ASSERT_EQ(scanner_->SetScannerParameters(session, &p, &code), S_OK);
    BUFFER_INFO info{};
    ASSERT_EQ(scanner_->GetBufferInfo(session, &p, &info, &code), S_OK);
    ASSERT_EQ(scanner_->StartScan(session, &code), S_OK);
    Page page;
    page.info = info;
    // Seven bytes more than a row: with rows of 120 bytes the first read takes 127 and ends inside
    // the second row.
    Bytes odd(info.dwBytesPerLine + 7);
    DWORD read = 0;
    ASSERT_EQ(scanner_->ReadScanEx(session, odd.data(), static_cast<DWORD>(odd.size()), &read, &code), S_OK);
    EXPECT_EQ(read, odd.size());
    // The rest is read by ReadRows in pieces of another size, starting in the middle of a row.
    // Joined together, the pieces must equal the page, with nothing lost or doubled at the seam.
    page.bytes.assign(odd.begin(), odd.end());
    ReadRows(session, page);
    EXPECT_EQ(page.last, kEndOfPage);
    EXPECT_EQ(page.bytes, ReadPnm(PageFile(pages_.path, 1, "pnm")).samples);
    // The end of the page is a lasting state: a further read gives the same answer again, with no
    // bytes.
    EXPECT_EQ((Answer{scanner_->ReadScanEx(session, odd.data(), 4, &read, &code), code}), kEndOfPage)
        << "after the page there is nothing more";
    EXPECT_EQ(read, 0u);
    // ReadScanEx needs somewhere to put its count, and a null there is refused even after the end
    // of the page.
    EXPECT_EQ(scanner_->ReadScanEx(session, odd.data(), 4, nullptr, &code), E_POINTER);
    Close(session);
}

TEST_F(ScannerE2e, TheLastCloseOfALockedSessionDisconnectsAndFreesTheDevice)
{
    DWORD session = Open({});
    DWORD code = 0;
    // No unlock comes before it, so the close has to give back both the lock and the connection.
    EXPECT_EQ(scanner_->CloseScannerSession(session, &code), S_OK) << "while locked";
    std::u16string name = OwnDevice(kNetworkName);
    ASSERT_EQ(scanner_->OpenScannerSession(reinterpret_cast<LPWSTR>(name.data()), 5, &session, &code), S_OK);
    // The attempt is made from another thread because the lock belongs to a thread: the one that
    // held it before might get it again even if it had never been released.
    EXPECT_EQ(OnOtherThread([&] {
                  DWORD other = 0;
                  return Answer{scanner_->LockScanner(session, 1, 1000, &other), other};
              }),
              (Answer{S_OK, 0}))
        << "another thread gets the device";
    int connects = 0;
    for (const std::string& line : emulator_->traceLines()) connects += line.rfind("root-request", 0) == 0;
    // One connection for each of the two sessions: the second lock did not go on using the
    // connection of the closed one.
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(scanner_->CloseScannerSession(session, &code), S_OK);
}

TEST_F(ScannerE2e, AMaskedDeviceDeclaresS3LAndScansItAsColour)
{
    // Written before Open, so the value is there when the driver reads the device's settings. It
    // goes to instance 0001, the one Device describes for a network device.
    SetDword(HKEY_LOCAL_MACHINE, Data("0001"), "MaskADF", 1);
    const DWORD session = Open({});
    DWORD code = 0;
    SCANNER_CAPABILITIES caps{};
    ASSERT_EQ(scanner_->GetScannerCapabilities(session, &caps, &code), S_OK);
    EXPECT_TRUE(caps.dwScanModesSupported & T_COLOR_S3L);
    // The mode is first seen to be declared and then used, as a host would choose it.
    SCANNER_PARAMETERS p = Params(T_COLOR_S3L);
    p.dwScanOptions = IR;
    const Page page = ScanPage(session, p);
    EXPECT_EQ(page.last, kEndOfPage);
    // Three bytes to a pixel, so 120 pixels make rows of 360 bytes; the page is then compared with
    // the emulator's as plain colour.
    EXPECT_EQ(page.info.dwBytesPerLine, page.info.dwPixelWidth * 3) << "sent as colour";
    EXPECT_EQ(page.bytes, ReadPnm(PageFile(pages_.path, 1, "pnm")).samples);
    Close(session);
}

TEST_F(ScannerE2e, APageEndedByAnEmptyPacketEndsAtTheHost)
{
    // The fault has the device send its rows first and mark the end of the page in a packet of its
    // own that holds none.
    const DWORD session = Open({.faults = {"empty-eop-packet"}});
    DWORD code = 0;
    SCANNER_PARAMETERS p = Params(T_GREYSCALE);
    BUFFER_INFO info{};
    ASSERT_EQ(compression_->SetCompressionType(session, COMPRESSION_NONE, &code), S_OK);
    ASSERT_EQ(scanner_->GetBufferInfo(session, &p, &info, &code), S_OK);
    ASSERT_EQ(scanner_->SetScannerParameters(session, &p, &code), S_OK);
    ASSERT_EQ(scanner_->StartScan(session, &code), S_OK);
    const size_t pageBytes = static_cast<size_t>(info.dwBytesPerLine) * info.dwPixelHeight;
    // One row more than the page, so that a single call has to go past the last row and meet the
    // empty packet.
    Bytes buffer(pageBytes + info.dwBytesPerLine, 0);
    EXPECT_EQ((Answer{scanner_->ReadScan(session, buffer.data(), static_cast<DWORD>(buffer.size()), &code), code}),
              kEndOfPage);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + pageBytes), ReadPnm(PageFile(pages_.path, 1, "pnm")).samples);
    // The end in an empty packet is treated like any other: the spare row is completed with white.
    EXPECT_EQ(Bytes(buffer.begin() + pageBytes, buffer.end()), Bytes(info.dwBytesPerLine, 0xFF));
    bool emptyEnd = false;
    for (const std::string& line : emulator_->traceLines()) {
        // packet JOB PAGE INDEX LENGTH END-OF-PAGE ...
        std::istringstream fields(line);
        std::string kind, job, number, index, length, endOfPage;
        fields >> kind >> job >> number >> index >> length >> endOfPage;
        // Looks for a packet line whose length is 0 and whose end mark is set. Without this check
        // the test would also pass on a page that ended in the ordinary way.
        emptyEnd = emptyEnd || (kind == "packet" && length == "0" && endOfPage == "1");
    }
    EXPECT_TRUE(emptyEnd) << "the device ended the page with a packet of length 0";
    Close(session);
}

TEST_F(ScannerE2e, TheBufferInfoIsClearedBeforeItIsFilled)
{
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        Answer answer;
    };
    const Case cases[] = {
        {"filled", {}, {S_OK, 0}},
        {"refused by the device", {"device-result:1@GetBufferInfo"}, {E_FAIL, TERR_INVALID_PARAMETER}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const DWORD session = Open({.faults = c.faults});
        DWORD code = 0;
        SCANNER_PARAMETERS p = Params(T_GREYSCALE);
        BUFFER_INFO info;
        // Fills the record with a pattern that is not zero, as an uninitialised record on a host's
        // stack might be.
        std::memset(&info, 0xAB, sizeof info);
        EXPECT_EQ((Answer{scanner_->GetBufferInfo(session, &p, &info, &code), code}), c.answer);
        // Checked for both cases: the reserved fields are cleared whether or not the device
        // answers.
        for (DWORD reserved : info.dwReserved) EXPECT_EQ(reserved, 0u);
        if (c.answer.hr != S_OK) {
            EXPECT_EQ(info.dwBytesPerLine, 0u) << "no stale row size";
        }
        Close(session);
    }
}

// A host of its own on Windows is the scan host's end-to-end test.
#ifndef _WIN32
TEST_F(ScannerE2e, AHostOfItsOwnRegistersAndScansThroughCoCreateInstance)
{
    // Starts the emulator and describes the device; the scan itself is made by another process, so
    // the fixture's own scanner object takes no part in it.
    auto [name, ioType] = Device({});
    const fs::path out = pages_.path / "host-page.raw";
    // The host gets the library, the device name, the I/O type and the file to write, quoted for
    // the shell. Its error output is joined to the rest, so a failure can be shown with all that
    // it said.
    const std::string command = std::string(PLAIN_HOST_PATH) + " '" DRIVER_MODULE_PATH "' '" +
                                std::string(name.begin(), name.end()) + "' " + std::to_string(ioType) + " '" +
                                out.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string text;
    char chunk[4096];
    // Read to the end before pclose, or a host with much to say could be cut off while it was
    // still writing.
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
    // A status of 0 means that the host came through all its steps; otherwise its output is the
    // message.
    ASSERT_EQ(pclose(pipe), 0) << text;

    // Registered from a plain dlopen, after a by-hand DllMain: the library names itself.
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, "CLSID\\{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}\\InprocServer32", nullptr),
              fs::canonical(DRIVER_MODULE_PATH).string() + '\0');
    // Opened as binary, so the raw samples are compared byte for byte.
    std::ifstream f(out, std::ios::binary);
    const Bytes page{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    EXPECT_EQ(page, ReadPnm(PageFile(pages_.path, 1, "pnm")).samples);
}

#endif

}  // namespace
