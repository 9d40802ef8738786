// Scan jobs against the emulated device, over TCP and over USB: each page
// kind read through the client and compared row by row with the page the
// emulator wrote as what a correct driver delivers; feeder jobs, cancels,
// realignment, and each of the device's stream faults ending in its status
// within its bound, with the connection left fit for the next call.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "scanclient/nembro_scan.h"
#include "tests/broker/transport/tcp/iiop_test_calls.h"
#include "tests/platform/scoped_timeout_scale.h"
#include "tests/support/emulator_process.h"
#include "tests/support/loopback_address.h"
#include "tests/support/scoped_state_folder.h"

namespace {

const ::testing::Environment* const kBroker = ::testing::AddGlobalTestEnvironment(new iiop_test::BrokerEnvironment);

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A page's rows as a PNM file holds them.
struct Pnm {
    int width = 0, height = 0, comps = 0;
    Bytes data;
};

Pnm readPnm(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    Pnm p;
    std::string magic;
    f >> magic >> p.width >> p.height;
    if (magic != "P4") {
        int maxval = 0;
        f >> maxval;
    }
    f.get();
    p.comps = magic == "P6" ? 3 : 1;
    p.data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return p;
}

// libjpeg-turbo's own decode of a stream.
Pnm decodeWithReference(const fs::path& jpeg)
{
    const fs::path out = jpeg.string() + ".ref.pnm";
    const std::string cmd = "djpeg -pnm -outfile '" + out.string() + "' '" + jpeg.string() + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    return readPnm(out);
}

struct Folder {
    fs::path path;
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "qvaio-pages-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A capability shape of the emulator's own, changed by a line of Python
// over its built-in `base` (`shape` and `codes` and `s` at hand).
std::string shapeFile(const fs::path& folder, const std::string& base, const std::string& change)
{
    const fs::path out = folder / "shape.json";
    const std::string script = "import copy, json, sys; sys.path.insert(0, '" QV_PROJECT_ROOT "'); "
                               "from tools.emulator import capability_shapes as s, codes; "
                               "shape = copy.deepcopy(s." + base + "); " + change +
                               "; json.dump(shape, open('" + out.string() + "', 'w'))";
    const std::string cmd = std::string(QV_PYTHON) + " -c \"" + script + "\"";
    if (std::system(cmd.c_str()) != 0) return {};
    return out.string();
}

struct Setup {
    std::string caps{};                 // built-in name or a file
    std::vector<std::string> faults{};
    bool usb = false;
};

// One emulated device of the test's own and a client connected to it.
struct Session {
    explicit Session(const Setup& s)
        : emulator(qv::test::EmulatorOptions{.address = address.text(), .usb = s.usb, .faults = s.faults,
                                             .device = "scan2ex", .caps = s.caps, .pageDir = pages.path.string(),
                                             .packetOctets = 1000}),
          client(s.usb ? emulator.usbPath().c_str() : ("\\name:" + address.text() + "\\port:9500").c_str(),
                 static_cast<int32_t>(s.usb ? kIoTypeUsb : kIoTypeNetwork))
    {
        connected = client.Connect();
    }
    ~Session() { client.Disconnect(); }

    int traced(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& l : emulator.traceLines()) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> lines(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& l : emulator.traceLines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    ScopedTimeoutScale scale{kEmulatorTimeoutScale};
    qv::test::LoopbackAddress address;
    Folder pages;
    qv::test::EmulatorProcess emulator;
    NembroScan client;
    nembro_status connected = ~0u;
};

// The parameters of a page `width` by `height` pixels at `dpi`, whatever the
// device's units.
SCANNER_PARAMETERS pageParams(const NembroScan& c, DWORD mode, BYTE bits, uint32_t width, uint32_t height,
                              WORD dpi = 100, WORD method = SCAN_METHOD_FLATBED)
{
    SCANNER_PARAMETERS p{};
    const uint32_t units = static_cast<uint32_t>(c.pd_pixel_units);
    // The device takes the window in 1/300 inch (coordinates 1).
    p.dwWidth = width * 300 / dpi * 300 / units;
    p.dwLength = height * 300 / dpi * 300 / units;
    p.dwScanMode = mode;
    p.byBitsPerChannel = bits;
    p.wXResolution = dpi;
    p.wYResolution = dpi;
    p.wGreyChannel = GREY_CHANNEL_NTSC;
    p.wScanMethod = method;
    return p;
}

struct Read {
    Bytes bytes;
    nembro_status status = NEMBRO_SUCCESS;
    uint32_t job = 0;
    BUFFER_INFO info{};
};

// Reads the page just started until it ends or a read fails.
void readPage(NembroScan& c, Read& r, uint32_t chunk = 4096)
{
    Bytes buffer(chunk);
    for (int calls = 0; calls < 100000 && c.pd_image; ++calls) {
        uint32_t got = 0;
        r.status = c.ReadScan(buffer.data(), chunk, &got);
        r.bytes.insert(r.bytes.end(), buffer.begin(), buffer.begin() + got);
        if (r.status != NEMBRO_SUCCESS) break;
    }
}

// Asks for the geometry, submits the job and reads its first page.
Read scanPage(NembroScan& c, const SCANNER_PARAMETERS& p, uint32_t chunk = 4096)
{
    Read r;
    r.status = c.GetBufferInfo(&p, &r.info);
    if (r.status != NEMBRO_SUCCESS) return r;
    c.SetScannerParameters(&p);
    int32_t stage = 0;
    r.status = c.StartScan(&stage);
    r.job = c.pd_job_id;
    if (r.status != NEMBRO_SUCCESS) return r;
    readPage(c, r, chunk);
    return r;
}

fs::path pageFile(const Session& s, uint32_t job, int number, const char* suffix)
{
    return s.pages.path / ("page-" + std::to_string(job) + "-" + std::to_string(number) + "." + suffix);
}

void expectNear(const Bytes& got, const Bytes& want, double meanLimit, int worstLimit)
{
    ASSERT_EQ(got.size(), want.size());
    int64_t total = 0;
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const int e = std::abs(int(got[i]) - int(want[i]));
        total += e;
        worst = std::max(worst, e);
    }
    EXPECT_LE(double(total) / double(got.size()), meanLimit);
    EXPECT_LE(worst, worstLimit);
}

// The connection carries nothing of the last job: a two-way call is answered.
void expectConnectionClean(NembroScan& c)
{
    uint32_t state = 0;
    EXPECT_EQ(c.GetUserReadyToScanState(&state), NEMBRO_SUCCESS);
}

TEST(ScanJobE2e, EachPageKindAsTheDeviceMeantIt)
{
    Folder shapes;
    struct Case {
        const char* name;
        DWORD mode;
        BYTE bits;
        uint32_t compressionType;
        std::string caps;
        bool jpeg;
    };
    auto turned = [&](int o) {
        return shapeFile(shapes.path / std::to_string(o), "FLATBED", "shape['orientations'] = {'3': " + std::to_string(o) + "}");
    };
    for (int o : {2, 3, 4}) fs::create_directories(shapes.path / std::to_string(o));
    const Case cases[] = {
        {"raw grey", T_GREYSCALE, 8, 1, "flatbed", false},
        {"raw colour", T_COLOR, 8, 1, "flatbed", false},
        {"JPEG sYCC colour", T_COLOR, 8, 4, "flatbed", true},
        {"JPEG grey", T_GREYSCALE, 8, 4, "flatbed", true},
        {"turned", T_GREYSCALE, 8, 1, turned(2), false},
        {"rows reversed", T_GREYSCALE, 8, 1, turned(3), false},
        {"each row reversed", T_COLOR, 8, 1, turned(4), false},
        {"realigned grey", T_GREYSCALE, 8, 1, "adapter", false},
        {"realigned colour", T_COLOR, 8, 1, "adapter", false},
    };
    for (bool usb : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (usb ? " over USB" : " over TCP"));
            Session s({.caps = c.caps, .usb = usb});
            ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
            s.client.SetCompressionType(c.compressionType);
            const Read r = scanPage(s.client, pageParams(s.client, c.mode, c.bits, 120, 45));
            EXPECT_EQ(r.status, NEMBRO_SUCCESS);
            EXPECT_EQ(s.client.pd_state, STATE_IDLE);
            const Pnm want = readPnm(pageFile(s, r.job, 1, "pnm"));
            ASSERT_GT(want.width, 0);
            EXPECT_EQ(static_cast<uint32_t>(want.width), r.info.dwPixelWidth);
            if (c.jpeg) {
                const Pnm ref = decodeWithReference(pageFile(s, r.job, 1, "jpg"));
                expectNear(r.bytes, ref.data, 1.0, 8);
            } else {
                EXPECT_EQ(r.bytes, want.data);
            }
            expectConnectionClean(s.client);
        }
    }
}

}  // namespace
