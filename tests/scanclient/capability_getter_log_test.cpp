// The lines the capability getters write around a copy from a valid cache,
// each getter's own texts, and the copy itself.
#include <gtest/gtest.h>

#include <functional>

#include "tests/scanclient/capability_builders.h"
#include "tests/scanclient/client_log.h"

namespace {

using namespace scan_test;

// Joins the log fixture with a fresh client whose cache is marked as filled. The resolutions
// differ from record to record, 1200, 600, 300 and 150, so a number in a log line tells which
// record it was read from.
struct GetterLog : ClientLog, Fresh {
    GetterLog()
    {
        // Marks the cache as valid. The client has no device, so the getters have to be served
        // from the records set here.
        c.pd_got_caps = 1;
        c.pd_pScannerCap->wMaximumXResolution = 1200;
        c.pd_pADFCap->wMaximumXResolution = 600;
        c.pd_pADF2Cap->wMaximumXResolution = 300;
        c.pd_pADF3Cap->wMaximumXResolution = 150;
        c.pd_pQPX3Cap->wNumTemplates = 2;
        for (auto& t : c.pd_pTemplateCap) t->dwMaximumHeight = 9;
        for (auto& m : c.pd_pMediaCap) m->wMaximumXResolution = 4800;
    }
};

// Runs each getter once, then looks up the lines it should have written. The output records are
// declared ahead of the table because the lambdas hold references to them and the checks after the
// loop read them.
TEST_F(GetterLog, EachGetterWritesItsOwnLinesAroundTheCopy)
{
    ADF_CAPABILITIES adf{};
    ADF2_CAPABILITIES adf2{};
    ADF3_CAPABILITIES adf3{};
    CONTROL_PANEL_CAPABILITIES panel{};
    COMPRESSION_CAPABILITIES compression{};
    QPX_CAPABILITIES qpx{};
    QPX3_CAPABILITIES qpx3{};
    TEMPLATE_CAPABILITIES strip{};
    MEDIA_CAPABILITIES slides{};
    RES_CAPABILITIES res{};
    struct Case {
        const char* name;
        std::function<nembro_status()> get;
        std::vector<std::string> lines;
    };
    // The texts are kept letter for letter, including lines that are a single blank and the
    // feeder's last line, which spells the name GetADFCapabilities unlike its entry line. The
    // second and third feeder levels also report the maxima of the levels below them.
    const Case cases[] = {
        {"feeder", [&] { return c.GetAdfCapabilities(&adf); },
         {"NembroScan:GetAdfCapabilities: entry", "NembroScan:GetAdfCapabilities: wMaximumXResolution 1200 ADF 600",
          "NembroScan:GetADFCapabilities"}},
        {"feeder, second level", [&] { return c.GetAdf2Capabilities(&adf2); },
         {"NembroScan:GetAdf2Capabilities: entry",
          "NembroScan:GetAdf2Capabilities: wMaximumXResolution 1200 ADF 600 ADF2 300", " "}},
        {"feeder, third level", [&] { return c.GetAdf3Capabilities(&adf3); },
         {"NembroScan:GetAdf3Capabilities: entry",
          "NembroScan:GetAdf3Capabilities: wMaximumXResolution 1200 ADF 600 ADF2 300 ADF3 150", " "}},
        {"control panel", [&] { return c.GetControlPanelCapabilities(&panel); },
         {"NembroScan:GetControlPanelCapabilities: entry",
          "NembroScan:GetControlPanelCapabilities: wMaximumXResolution 1200", "NembroScan::<<LogControlPanel>>"}},
        {"compression", [&] { return c.GetCompressionCapabilities(&compression); },
         {"NembroScan:GetCompressionCapabilities: after //CheckAndRunYTA wMaximumXResolution 1200 "}},
        {"adapter", [&] { return c.GetQPXCapabilities(&qpx); }, {"NembroScan:GetQPXCapabilities: entry", " "}},
        {"adapter, third level", [&] { return c.GetQPX3Capabilities(&qpx3); },
         {"NembroScan:GetQPX3Capabilities: entry", " "}},
        {"template", [&] { return c.GetQPX3HODCapabilities(&strip, 1); },
         {"NembroScan:GetQPX3HODCapabilities: entry", " "}},
        {"media", [&] { return c.GetQPX3MediaCapabilities(&slides, 1); },
         {"NembroScan:GetQPX3MediaCapabilities: entry", " "}},
        {"resolutions", [&] { return c.GetResCapabilities(SCAN_METHOD_ADF, &res); },
         {"NembroScan:GetResCapabilities: entry", "NembroScan:GetResCapabilities: wMaximumXResolution 1200"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.get(), NEMBRO_SUCCESS);
        // Each line is looked up by itself, so the order between lines is not part of this check.
        for (const std::string& line : k.lines) EXPECT_TRUE(logged(line)) << line;
    }
    // Shows that the getters took the cached path.
    EXPECT_TRUE(logged("NembroScan:CheckAndGetCapabilities DON'T need to get caps"));
    // One value from each of three outputs proves that the copy reached the caller's record, and
    // not just that the call returned success.
    EXPECT_EQ(adf3.wMaximumXResolution, 150);
    EXPECT_EQ(slides.wMaximumXResolution, 4800);
    EXPECT_EQ(strip.dwMaximumHeight, 9u);
}

// Slots 0 and 1 exist, so -1 and 2 are the nearest indexes outside on either side.
TEST_F(GetterLog, AnIndexPastTheSlotsIsRefusedAfterTheEntryLine)
{
    TEMPLATE_CAPABILITIES strip{};
    MEDIA_CAPABILITIES media{};
    EXPECT_EQ(c.GetQPX3HODCapabilities(&strip, -1), SCAN_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(c.GetQPX3MediaCapabilities(&media, 2), SCAN_STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(logged("NembroScan:GetQPX3MediaCapabilities: entry"));
    // The cache line must be missing: the index is refused after the entry line but before the
    // cache is consulted, so a bad index never starts an exchange.
    EXPECT_FALSE(logged("NembroScan:CheckAndGetCapabilities DON'T need to get caps"));
}

}  // namespace
