#include "platform/windows_types.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowsTypes, HresultFromWin32)
{
    struct Case { DWORD code; uint32_t hr; };
    const Case cases[] = {
        {0, 0},                       // success stays success
        {5, 0x80070005},              // access denied
        {0x00012345, 0x80072345},     // only the low 16 bits are kept
        {0x80004005, 0x80004005},     // already an HRESULT
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(c.code)), c.hr);
    }
}

TEST(WindowsTypes, SuccessIsTheSignBit)
{
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_FALSE(FAILED(S_OK));
}

} // namespace
