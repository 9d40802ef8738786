// The emulated device of a scan job test and a client connected to it, with
// the pages the device wrote as what a correct driver delivers, and the
// helpers that set up, read and check a page.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scanclient/nembro_scan.h"
#include "tests/broker/transport/tcp/iiop_test_calls.h"
#include "tests/platform/scoped_timeout_scale.h"
#include "tests/support/capability_shape.h"
#include "tests/support/emulator_process.h"
#include "tests/support/loopback_address.h"
#include "tests/support/reference_jpeg.h"
#include "tests/support/shared_test_folder.h"

namespace scan_job_test {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A page's rows as a PNM file holds them.
struct Pnm {
    int width = 0, height = 0, comps = 0;
    Bytes data;
};

inline Pnm readPnm(const fs::path& path)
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
inline Pnm decodeWithReference(const fs::path& jpeg)
{
    const fs::path out = jpeg.string() + ".ref.pnm";
    return qv::test::DecodeWithReference(jpeg, out, false) ? readPnm(out) : Pnm{};
}

struct Folder : qv::test::SharedTestFolder {
    Folder() : SharedTestFolder("qvaio-pages-") {}
};

using qv::test::CapabilityShapeFile;

struct Setup {
    std::string caps{};                 // built-in name or a file
    std::vector<std::string> faults{};
    bool usb = false;
    const char* scale = kEmulatorTimeoutScale;
};

// One emulated device of the test's own and a client connected to it.
struct Session {
    explicit Session(const Setup& s)
        : scale(s.scale),
          emulator(qv::test::EmulatorOptions{.address = address.text(), .usb = s.usb, .faults = s.faults,
                                             .device = "scan2ex", .caps = s.caps,
                                             .pageDir = pages.path.generic_string(), .packetOctets = 1000}),
          client(s.usb ? emulator.usbPath().c_str() : ("\\name:" + emulator.address() + "\\port:9500").c_str(),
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

    ScopedTimeoutScale scale;
    qv::test::LoopbackAddress address;
    Folder pages;
    qv::test::EmulatorProcess emulator;
    NembroScan client;
    nembro_status connected = ~0u;
};

// The parameters of a page `width` by `height` pixels at `dpi`, whatever the
// device's units.
inline SCANNER_PARAMETERS pageParams(DWORD mode, BYTE bits, uint32_t width, uint32_t height,
                              WORD dpi = 100, WORD method = SCAN_METHOD_FLATBED)
{
    SCANNER_PARAMETERS p{};
    // In 1/300 inch: the client turns it into the device's own unit, which is
    // the unit the device reads it in.
    p.dwWidth = width * 300 / dpi;
    p.dwLength = height * 300 / dpi;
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
inline void readPage(NembroScan& c, Read& r, uint32_t chunk = 4096)
{
    Bytes buffer(chunk);
    for (int calls = 0; calls < 100000 && c.PageOpen(); ++calls) {
        uint32_t got = 0;
        r.status = c.ReadScan(buffer.data(), chunk, &got);
        r.bytes.insert(r.bytes.end(), buffer.begin(), buffer.begin() + got);
        if (r.status != NEMBRO_SUCCESS) break;
    }
}

// Asks for the geometry, submits the job and reads its first page.
inline Read scanPage(NembroScan& c, const SCANNER_PARAMETERS& p, uint32_t chunk = 4096)
{
    Read r;
    r.status = c.GetBufferInfo(&p, &r.info);
    if (r.status != NEMBRO_SUCCESS) return r;
    c.SetScannerParameters(&p);
    int32_t stage = 0;
    r.status = c.StartScan(&stage);
    r.job = c.JobId();
    if (r.status != NEMBRO_SUCCESS) return r;
    readPage(c, r, chunk);
    return r;
}

inline fs::path pageFile(const Session& s, uint32_t job, int number, const char* suffix)
{
    return s.pages.path / ("page-" + std::to_string(job) + "-" + std::to_string(number) + "." + suffix);
}

// The connection carries nothing of the last job: a two-way call is answered.
inline void expectConnectionClean(NembroScan& c)
{
    uint32_t state = 0;
    EXPECT_EQ(c.GetUserReadyToScanState(&state), NEMBRO_SUCCESS);
}

// Starts a job on a flatbed page of `rows` rows without reading it.
inline void startJob(Session& s, uint32_t rows = 200)
{
    s.client.SetCompressionType(1);
    const SCANNER_PARAMETERS p = pageParams(T_GREYSCALE, 8, 200, rows);
    BUFFER_INFO info{};
    ASSERT_EQ(s.client.GetBufferInfo(&p, &info), NEMBRO_SUCCESS);
    s.client.SetScannerParameters(&p);
    int32_t stage = 0;
    ASSERT_EQ(s.client.StartScan(&stage), NEMBRO_SUCCESS);
}

}  // namespace scan_job_test
