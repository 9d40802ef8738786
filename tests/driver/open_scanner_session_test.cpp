// The device name a host opens a session by, in the ANSI code page: a name
// that the code page cannot show exactly is refused as too long a name is,
// before any session is touched, so that no look-alike of it opens another
// device's session. The object runs in the test's process.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "driver/scanner.h"
#include "driver/session_table.h"
#include "scanclient/nembro_scan.h"
#include "tests/driver/driver_fixture.h"
#include "toolkit.h"

namespace {

using OpenScannerSession = DriverTest;

LPWSTR wide(std::u16string& text) { return reinterpret_cast<LPWSTR>(text.data()); }

struct Answer {
    HRESULT result;
    DWORD code;
    DWORD session;
    bool operator==(const Answer&) const = default;
};

void PrintTo(const Answer& a, std::ostream* os)
{
    *os << std::hex << "{hr 0x" << static_cast<unsigned long>(a.result) << ", code " << std::dec << a.code
        << ", session 0x" << std::hex << a.session << "}";
}

Answer Open(CScanner& scanner, std::u16string name)
{
    Answer a{S_OK, 0, 7};
    a.result = scanner.OpenScannerSession(wide(name), kIoTypeUsb, &a.session, &a.code);
    return a;
}

// The default device's session is open already, the state in which a best
// fit of the fullwidth name would take another reference on it.
TEST_F(OpenScannerSession, ANameTheCodePageCannotShowOpensNoSession)
{
    CScanner scanner(nullptr);
    const Answer held = Open(scanner, u"OX_VKL");
    ASSERT_EQ(held.result, S_OK);
    const SessionPtr device = SessionTable::GetSessionState(held.session);
    ASSERT_TRUE(device);

    struct Case {
        const char* name;
        std::u16string text;
    };
    const Case refused[] = {
        {"fullwidth letters, the default device's by best fit", u"\uFF2F\uFF38_VKL"},
        {"a letter the code page lacks after the default name", u"OX_VKL\u0101"},
        {"a lone surrogate", u"OX_VK\xD800"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Open(scanner, c.text), (Answer{E_FAIL, TERR_INVALID_PARAMETER, 0}));
        EXPECT_EQ(SessionTable::ReferenceCount(*device), 1);
    }

    // Names the code page shows as they are still open: the default
    // device's again, and one beyond ASCII of its own.
    const Answer again = Open(scanner, u"OX_VKL");
    EXPECT_EQ(again, (Answer{S_OK, 0, held.session}));
    EXPECT_EQ(SessionTable::ReferenceCount(*device), 2);
    std::string own = Own("Scanner ");
    const Answer accented = Open(scanner, std::u16string(own.begin(), own.end()) + u"\u00E9");
    EXPECT_EQ(accented.result, S_OK);
    EXPECT_NE(accented.session, held.session);

    DWORD code = 0;
    for (DWORD session : {held.session, again.session, accented.session})
        EXPECT_EQ(scanner.CloseScannerSession(session, &code), S_OK);
}

}  // namespace
