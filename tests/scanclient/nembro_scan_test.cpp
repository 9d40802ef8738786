/*
 * Exercises a NembroScan client without connecting it to a device, then the DeviceStatus mapping
 * on its own. The client tests build a NembroScan, read its public fields directly and look for
 * its messages through the logged() helper of the ClientLog fixture. The mapping test needs no
 * fixture because it compares return values alone.
 */
#include "scanclient/nembro_scan.h"

#include <gtest/gtest.h>

#include "tests/scanclient/client_log.h"

namespace {

using ClientLife = ClientLog;

TEST_F(ClientLife, FreshClientHoldsTheSessionDefaultsAndNoDevice)
{
    NembroScan scan("\\name:scanner7", 5);
    EXPECT_TRUE(logged("NembroScan Constructor entry"));
    EXPECT_EQ(scan.pd_io_type, 5u);
    EXPECT_STREQ(scan.pd_io_name.c_str(), "\\name:scanner7");
    EXPECT_EQ(scan.pd_pixel_units, 300);
    EXPECT_EQ(scan.pd_compression_type, 4u);
    EXPECT_EQ(scan.pd_compression_level, 2u);
    EXPECT_EQ(scan.JobState(), STATE_IDLE);
    EXPECT_EQ(scan.pd_got_caps, 0);
    EXPECT_EQ(scan.pd_scan_caps2x.mayNeedRealignment(), 0u);
    EXPECT_EQ(scan.pd_pScannerCap, nullptr);
    EXPECT_FALSE(scan.PageOpen());
    const ScanInterfaces& none = scan.Interfaces();
    EXPECT_TRUE(none.pd_device._is_nil() && none.pd_scanner._is_nil() && none.pd_scanner2._is_nil() &&
                none.pd_scanner2Ex._is_nil());
    EXPECT_EQ(scan.GetExcessLines(), 0);
}

TEST_F(ClientLife, SwitchesAreStoredAndLogged)
{
    NembroScan scan("", 1);
    // Three different values, so that two switches stored or printed in each other's place would
    // show.
    scan.SetSwitchValues(1, 0, 7);
    EXPECT_EQ(scan.pd_switch1, 1u);
    EXPECT_EQ(scan.pd_switch2, 0u);
    EXPECT_EQ(scan.pd_switch3, 7u);
    EXPECT_TRUE(logged("NembroScan:SetSwitchValues:  dwValue1 1 dwValue2 0 dwValue3 7"));
}

TEST_F(ClientLife, DestructorNamesEachResolutionRecordItFrees)
{
    {
        // The inner block ends the client's life before the log is searched. Slots 1 and 3 hold
        // records while slot 0 stays empty, so no line may name method 0.
        NembroScan scan("", 1);
        scan.pd_pResCaps[1] = std::make_unique<RES_CAPABILITIES>();
        scan.pd_pResCaps[1]->wScanMethod = 1;
        scan.pd_pResCaps[3] = std::make_unique<RES_CAPABILITIES>();
        scan.pd_pResCaps[3]->wScanMethod = 3;
    }
    EXPECT_TRUE(logged("NembroScan:deleting pd_pResCaps wScanMethod 1"));
    EXPECT_TRUE(logged("NembroScan:deleting pd_pResCaps wScanMethod 3"));
    EXPECT_FALSE(logged("NembroScan:deleting pd_pResCaps wScanMethod 0"));
}

TEST(DeviceStatus, ResultsAboveTheDevicesOwnAreFailures)
{
    // Results 0 to 4 come back unchanged; 5 is the first that turns into NEMBRO_SYSTEM_EXCEPTION.
    for (uint32_t r = 0; r <= 4; ++r) EXPECT_EQ(DeviceStatus(r), r);
    for (uint32_t r : {5u, 10u, 11u, 15u, 0xF0000001u, 0xFFFFFFFFu}) EXPECT_EQ(DeviceStatus(r), NEMBRO_SYSTEM_EXCEPTION);
}

}  // namespace
