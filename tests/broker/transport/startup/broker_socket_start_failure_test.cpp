// A broker start whose socket library does not start, in a process of its
// own: the executable's imports of the library's start and release are
// pointed at stand-ins, so that the failure and every release are seen.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "broker/transport/startup/broker_init.h"

namespace {

// Points the executable's import of `function` from `library` at
// `replacement`; whether the import was found.
bool ReplaceImport(const char* library, const char* function, void* replacement)
{
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* from = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); from->Name;
         ++from) {
        if (_stricmp(reinterpret_cast<const char*>(base + from->Name), library) != 0) continue;
        const auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + from->OriginalFirstThunk);
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + from->FirstThunk);
        for (; name->u1.AddressOfData != 0; ++name, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD protection = 0;
            if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection))
                return false;
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
            return true;
        }
    }
    return false;
}

// A failure whose text every system's message table has.
int WINAPI StartThatFails(WORD, LPWSADATA) { return WSAEFAULT; }

int releases = 0;
int WINAPI CountedRelease()
{
    ++releases;
    return 0;
}

// The system's text of `code`, without its line end.
std::string SystemText(DWORD code)
{
    char text[256] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
    return std::string(text, length);
}

TEST(BrokerSocketStartFailure, IsReportedWithItsCodeAndTheSystemsTextAndNeverReleased)
{
    ASSERT_TRUE(ReplaceImport("ws2_32.dll", "WSAStartup", reinterpret_cast<void*>(StartThatFails)));
    ASSERT_TRUE(ReplaceImport("ws2_32.dll", "WSACleanup", reinterpret_cast<void*>(CountedRelease)));
    const std::string text = SystemText(WSAEFAULT);
    ASSERT_FALSE(text.empty());

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(startNembroOrb(nullptr, nullptr), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "wrappers_msvc_startup: failed to start WSAStartup: 10014 " + text + "\n");

    _QVL_ORB::shutdown();
    EXPECT_EQ(_QVL_ORB::start_count(), 0);
    EXPECT_EQ(releases, 0) << "a release would take a reference of the host's own start";
}

} // namespace
