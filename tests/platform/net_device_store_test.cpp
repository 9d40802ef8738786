/*
 * Checks the table of network devices as a file and the component that answers from it. The table
 * tests write entries through AddNetDevice or by hand, then read them back to see how entries are
 * matched, merged and refused. The store tests put a device or a fault in the table first and go
 * from the component to its store, to a device and to its address, by raw slot number or by
 * interface. Each works in its own state folder, so no table carries over.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/com_class_table.h"
#include "platform/com_ptr.h"
#include "platform/net_device_store.h"
#include "platform/net_device_table.h"
#include "tests/support/scoped_state_folder.h"

namespace {

// In upper case, while several cases below search in lower case to show that case does not count.
constexpr const char* kGuid = "{5A1D2C3B-1111-4222-8333-444455556666}";

// Only names the file. A test that writes it by hand must create the parent folder first.
std::filesystem::path tableFile(const ScopedStateFolder& state) { return state.path() / "net_devices" / "devices"; }

TEST(NetDeviceTable, AddsListsAndMovesDevices)
{
    ScopedStateFolder state;
    std::vector<NetDeviceEntry> entries;
    ASSERT_EQ(ReadNetDeviceTable(entries), NetDeviceTableStatus::Ok) << "no table yet is an empty one";
    EXPECT_TRUE(entries.empty());

    ASSERT_EQ(AddNetDevice({kGuid, "00:11:22:33:44:55", "10.0.0.5"}), NetDeviceTableStatus::Ok);
    ASSERT_EQ(AddNetDevice({"", "66-77-88-99-AA-BB", "scanner.example"}), NetDeviceTableStatus::Ok);
    // The same device by its MAC address, written otherwise, at a new address.
    ASSERT_EQ(AddNetDevice({"", "001122334455", "10.0.0.9"}), NetDeviceTableStatus::Ok);

    ASSERT_EQ(ReadNetDeviceTable(entries), NetDeviceTableStatus::Ok);
    // The third add updates the first entry in place: the order stays, the empty GUID does not
    // wipe the stored one, and the MAC is kept as last written, not brought to one form.
    const std::vector<NetDeviceEntry> expected = {
        {kGuid, "001122334455", "10.0.0.9"},
        {"", "66-77-88-99-AA-BB", "scanner.example"},
    };
    EXPECT_EQ(entries, expected);
}

// The added device matches one row by GUID and another by MAC. Both must become one entry at the
// place of the earlier row; in the third case the rows GUID, other, MAC turn into added, other.
TEST(NetDeviceTable, ADeviceFoundUnderBothKeysKeepsOneEntry)
{
    struct Case {
        const char* name;
        // The file's own form: one device a line as GUID, MAC and address, with a dash for an
        // empty key.
        const char* table;
        std::vector<NetDeviceEntry> expected;
    };
    const NetDeviceEntry added = {kGuid, "00:11:22:33:44:55", "10.0.0.9"};
    const Case cases[] = {
        {"GUID first, MAC later", "{5A1D2C3B-1111-4222-8333-444455556666} - 10.0.0.1\n- 00-11-22-33-44-55 10.0.0.2\n",
         {added}},
        {"MAC first, GUID later", "- 001122334455 10.0.0.2\n{5a1d2c3b-1111-4222-8333-444455556666} - 10.0.0.1\n",
         {added}},
        {"another device between them",
         "{5A1D2C3B-1111-4222-8333-444455556666} - 10.0.0.1\n- 66:77:88:99:aa:bb other\n- 00:11:22:33:44:55 10.0.0.2\n",
         {added, {"", "66:77:88:99:aa:bb", "other"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that rows of the previous one cannot match.
        ScopedStateFolder state;
        std::filesystem::create_directories(tableFile(state).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // AddNetDevice reads it.
        std::ofstream(tableFile(state)) << c.table;
        ASSERT_EQ(AddNetDevice(added), NetDeviceTableStatus::Ok);
        std::vector<NetDeviceEntry> entries;
        ASSERT_EQ(ReadNetDeviceTable(entries), NetDeviceTableStatus::Ok);
        EXPECT_EQ(entries, c.expected);
    }
}

TEST(NetDeviceTable, ALockFileThatIsNotOursIsDeniedNotBusy)
{
    ScopedStateFolder state;
    std::filesystem::create_directories(tableFile(state).parent_path());
    // The link's target does not exist. Opening the lock through the link could create it, which
    // the last check of the test rules out.
    std::filesystem::create_symlink(state.path() / "elsewhere", tableFile(state).parent_path() / ".lock");
    std::vector<NetDeviceEntry> entries;
    // Reading takes the lock as well, so it is denied just as adding is.
    EXPECT_EQ(ReadNetDeviceTable(entries), NetDeviceTableStatus::Denied);
    EXPECT_EQ(AddNetDevice({kGuid, "", "10.0.0.1"}), NetDeviceTableStatus::Denied);
    EXPECT_FALSE(std::filesystem::exists(state.path() / "elsewhere"));
}

TEST(NetDeviceTable, FindsByGuidThenByMac)
{
    // The first entry has no MAC, so an empty search key would match it if empty keys were
    // compared at all. The second has a GUID that is not in braces and can match only as text.
    const std::vector<NetDeviceEntry> entries = {
        {kGuid, "", "10.0.0.1"},
        {"not-a-braced-guid", "AA:BB:CC:DD:EE:FF", "10.0.0.2"},
    };
    struct Case {
        const char* name;
        const char* guid;
        const char* mac;
        const char* address;  // null: not found
    };
    // Separators are dropped before MACs are compared: aabb.ccdd.eeff and AA:BB:CC:DD:EE:FF both
    // come down to the same twelve digits. By the same rule "::" comes down to nothing, and so
    // must count as an empty key.
    const Case cases[] = {
        {"GUID in another letter case", "{5a1d2c3b-1111-4222-8333-444455556666}", "", "10.0.0.1"},
        {"plain GUID text ignoring case", "NOT-A-BRACED-GUID", "", "10.0.0.2"},
        {"MAC with other separators", "", "aa-bb-cc-dd-ee-ff", "10.0.0.2"},
        {"unknown GUID falls back to the MAC", "{00000000-0000-0000-0000-000000000000}", "aabb.ccdd.eeff", "10.0.0.2"},
        {"unknown keys", "{00000000-0000-0000-0000-000000000000}", "00:00:00:00:00:00", nullptr},
        {"empty keys match nothing", "", "", nullptr},
        {"separators alone match nothing", "", "::", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<NetDeviceEntry> found = FindNetDevice(entries, c.guid, c.mac);
        // An assertion, so a wrong answer ends the test before a null address is compared.
        ASSERT_EQ(found.has_value(), c.address != nullptr);
        if (found) {
            EXPECT_EQ(found->address, c.address);
        }
    }
}

TEST(NetDeviceTable, RefusesBadEntriesAndCorruptFiles)
{
    ScopedStateFolder state;
    // In order: no key, no address, a space that would make a fourth column, the dash that means
    // empty, a key and an address that are too long, and a tab inside a field.
    const NetDeviceEntry bad[] = {
        {"", "", "10.0.0.1"},
        {kGuid, "", ""},
        {kGuid, "", "10.0.0.1 extra"},
        {"-", "", "10.0.0.1"},
        {std::string(80, 'g'), "", "10.0.0.1"},
        {kGuid, "", std::string(254, 'h')},
        {kGuid, "a\tb", "10.0.0.1"},
    };
    for (const NetDeviceEntry& e : bad)
        EXPECT_EQ(AddNetDevice(e), NetDeviceTableStatus::BadEntry) << e.guid << e.address;

    // Too few fields, too many, and the right number with both keys empty.
    const char* const corrupt[] = {
        "only two\n",
        "a b c d\n",
        "- - 10.0.0.1\n",
    };
    for (const char* text : corrupt) {
        std::filesystem::create_directories(tableFile(state).parent_path());
        // Opening the stream truncates the file, so each text replaces the one before.
        std::ofstream(tableFile(state)) << text;
        std::vector<NetDeviceEntry> entries;
        EXPECT_EQ(ReadNetDeviceTable(entries), NetDeviceTableStatus::Corrupt) << text;
        EXPECT_EQ(AddNetDevice({kGuid, "", "10.0.0.1"}), NetDeviceTableStatus::Corrupt) << "left alone: " << text;
    }
    // One byte over the limit. The folder is there from the loop above.
    std::ofstream(tableFile(state)) << std::string(kMaxNetDeviceTableBytes + 1, 'x');
    std::vector<NetDeviceEntry> entries;
    EXPECT_EQ(ReadNetDeviceTable(entries), NetDeviceTableStatus::Corrupt) << "larger than any table";
}

// Calls the operation at `slot` of `object`'s table, as a caller that knows
// the outside component only by its slot layout does.
template <typename... Args>
HRESULT callSlot(void* object, size_t slot, Args... args)
{
    using Operation = HRESULT (*)(void*, Args...);
    // An object with virtual functions starts with the pointer to its table. Slots 0 to 2 are
    // those of IUnknown, so an interface's own operations start at 3.
    void** table = *static_cast<void***>(object);
    // A virtual member function takes its object as a hidden first argument, which a plain
    // function pointer can pass openly. The argument types are deduced from the call, so what is
    // passed must have exactly the types the operation expects.
    return reinterpret_cast<Operation>(table[slot])(object, args...);
}

// Slot 7 of the component gives the store, slot 10 of the store finds a device and slot 19 of the
// device gives its address. A method inserted ahead of one of these would shift it and break
// callers that go by number.
TEST(NetDeviceStore, AnswersThroughTheSlotsTheDriverCalls)
{
    ScopedStateFolder state;
    ASSERT_EQ(AddNetDevice({kGuid, "00:11:22:33:44:55", "10.0.0.5"}), NetDeviceTableStatus::Ok);

    void* component = nullptr;
    ASSERT_EQ(
        CoCreateInstance(CLSID_NetDeviceStoreComponent, nullptr, CLSCTX_ALL, IID_INetDeviceStoreSource, &component),
        S_OK);
    IUnknown* storeObject = nullptr;
    ASSERT_EQ(callSlot(component, 7, &storeObject), S_OK);
    void* store = nullptr;
    ASSERT_EQ(storeObject->QueryInterface(IID_INetDeviceStore, &store), S_OK);

    UniqueBstr empty(SysAllocString(u"")), guid(SysAllocString(u"{5A1D2C3B-1111-4222-8333-444455556666}")),
        mac(SysAllocString(u"00-11-22-33-44-55")), unknown(SysAllocString(u"{00000000-0000-0000-0000-000000000001}"));
    // The cases borrow these strings; the UniqueBstr owners above must live until the loop ends.
    BSTR e = empty.get();
    struct Case {
        const char* name;
        BSTR guid;
        BSTR mac;
        HRESULT result;
    };
    const Case cases[] = {
        {"by GUID", guid.get(), e, S_OK},
        {"by MAC", e, mac.get(), S_OK},
        {"unknown", unknown.get(), e, E_DEVICE_NOT_FOUND},
        {"no key", e, e, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IUnknown* deviceObject = nullptr;
        // The GUID is the fifth argument and the MAC the sixth; the other strings are passed
        // empty.
        ASSERT_EQ(callSlot(store, 10, e, e, e, e, c.guid, c.mac, e, &deviceObject), c.result);
        if (FAILED(c.result)) {
            EXPECT_EQ(deviceObject, nullptr);
            continue;
        }
        void* device = nullptr;
        ASSERT_EQ(deviceObject->QueryInterface(IID_INetDevice, &device), S_OK);
        BSTR address = nullptr;
        ASSERT_EQ(callSlot(device, 19, &address), S_OK);
        UniqueBstr owned(address);
        // Built with the length the BSTR itself records, so a wrong recorded length fails too.
        EXPECT_EQ(std::u16string(address, SysStringLen(address)), u"10.0.0.5");
        // The query and the find each gave a reference, and raw pointers do not release
        // themselves.
        static_cast<IUnknown*>(device)->Release();
        deviceObject->Release();
    }
    EXPECT_EQ(callSlot(component, 3), E_NOTIMPL) << "the slots before hold their places";
    static_cast<IUnknown*>(store)->Release();
    storeObject->Release();
    static_cast<IUnknown*>(component)->Release();

    // A non-null outer object asks for aggregation, which the class refuses.
    EXPECT_EQ(CoCreateInstance(CLSID_NetDeviceStoreComponent, reinterpret_cast<IUnknown*>(component), CLSCTX_ALL,
                               IID_IUnknown, &component),
              CLASS_E_NOAGGREGATION);
}

TEST(NetDeviceStore, ATableThatCannotBeReadFailsTheFindAsWhatItIs)
{
    struct Case {
        const char* name;
        // Receives the table's folder, already created, and puts the fault in it. The lambdas
        // capture nothing, so they convert to this plain pointer.
        void (*spoil)(const std::filesystem::path& folder);
        HRESULT expected;
    };
    const Case cases[] = {
        {"a file that is not a table", [](const std::filesystem::path& folder) { std::ofstream(folder / "devices") << "garbage\n"; },
         E_FAIL},
        {"a lock file that is a link",
         [](const std::filesystem::path& folder) { std::filesystem::create_symlink(folder / "elsewhere", folder / ".lock"); },
         E_ACCESSDENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedStateFolder state;
        std::filesystem::create_directories(tableFile(state).parent_path());
        c.spoil(tableFile(state).parent_path());
        ComPtr<INetDeviceStoreSource> source;
        // Creating the component and getting its store succeed even with the table spoilt; the
        // fault shows only when Find needs the table.
        ASSERT_EQ(CoCreateInstance(CLSID_NetDeviceStoreComponent, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_INetDeviceStoreSource, source.put()),
                  S_OK);
        ComPtr<IUnknown> object;
        ComPtr<INetDeviceStore> store;
        ASSERT_EQ(source->GetStore(reinterpret_cast<IUnknown**>(object.put())), S_OK);
        ASSERT_EQ(object->QueryInterface(IID_INetDeviceStore, store.put()), S_OK);
        UniqueBstr guid(SysAllocString(u"{5A1D2C3B-1111-4222-8333-444455556666}"));
        // Deliberately not null, so the check after the call proves that a failing Find clears the
        // result itself.
        IUnknown* device = reinterpret_cast<IUnknown*>(1);
        // Null stands for a key not given, as the empty strings do in the test above.
        EXPECT_EQ(store->Find(nullptr, nullptr, nullptr, nullptr, guid.get(), nullptr, nullptr, &device), c.expected);
        EXPECT_EQ(device, nullptr);
    }
}

} // namespace
