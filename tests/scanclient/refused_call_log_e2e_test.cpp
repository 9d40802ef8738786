// The lines of device calls that the device refuses by their result, each
// call in its own words, against an emulated device that gives that result.
#include <gtest/gtest.h>

#include "tests/scanclient/client_log.h"
#include "tests/scanclient/scan_job_session.h"

namespace {

using scan_job_test::Session;

using RefusedCallLog = ClientLog;

TEST_F(RefusedCallLog, EachCallWritesItsOwnLine)
{
    const auto reserve = [](Session& s) { return s.client.Reserve(); };
    const auto unreserve = [](Session& s) {
        EXPECT_EQ(s.client.Reserve(), NEMBRO_SUCCESS);
        return s.client.Unreserve();
    };
    const auto start = [](Session& s) {
        const SCANNER_PARAMETERS p = scan_job_test::pageParams(T_GREYSCALE, 8, 100, 20);
        BUFFER_INFO info{};
        EXPECT_EQ(s.client.GetBufferInfo(&p, &info), NEMBRO_SUCCESS);
        s.client.SetScannerParameters(&p);
        int32_t stage = 0;
        return s.client.StartScan(&stage);
    };
    struct Case {
        const char* fault;
        const char* caps;
        nembro_status (*call)(Session&);
        const char* line;
    };
    const Case cases[] = {
        {"device-result:2@Reserve", "", reserve, " NembroScan::Reserve:err: NEMBRO_SUCCESS != nembro_status 2"},
        {"device-result:2@Unreserve", "", unreserve, " NembroScan::Unreserve:err: NEMBRO_SUCCESS != nembro_status 2"},
        {"device-result:3@SubmitJob", "", start, "NembroScan::StartScan SubmitJob returnValue 3 != NEMBRO_SUCCESS "},
        {"device-result:2@GetRealignmentInfo", "adapter", start,
         "NembroScan:StartScan GetRealignmentInfo returnvalue != NEMBRO_SUCCESS) 2"},
        {"device-result:2@GetRealignmentData", "adapter", start,
         "NembroScan:StartScan RealignmentData returnvalue != NEMBRO_SUCCESS) 2"},
        // Results that show each line's conversion: the reservation's in
        // hexadecimal, the job's and the realignment's as a 32-bit long,
        // which reads negative from 2^31 up on either system.
        {"device-result:2147483674@Reserve", "", reserve,
         " NembroScan::Reserve:err: NEMBRO_SUCCESS != nembro_status 8000001a"},
        {"device-result:2147483674@Unreserve", "", unreserve,
         " NembroScan::Unreserve:err: NEMBRO_SUCCESS != nembro_status 8000001a"},
        {"device-result:4294967294@SubmitJob", "", start,
         "NembroScan::StartScan SubmitJob returnValue -2 != NEMBRO_SUCCESS "},
        {"device-result:4294967294@GetRealignmentInfo", "adapter", start,
         "NembroScan:StartScan GetRealignmentInfo returnvalue != NEMBRO_SUCCESS) -2"},
        {"device-result:4294967294@GetRealignmentData", "adapter", start,
         "NembroScan:StartScan RealignmentData returnvalue != NEMBRO_SUCCESS) -2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Session s({.caps = c.caps, .faults = {c.fault}});
        ASSERT_EQ(s.connected, NEMBRO_SUCCESS);
        EXPECT_NE(c.call(s), NEMBRO_SUCCESS);
        EXPECT_TRUE(logged(c.line)) << c.line;
    }
}

}  // namespace
