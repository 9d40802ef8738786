// Snapshots of registry state put back over the changes a failed
// registration makes: values set, retyped and added, keys added and removed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/registry_snapshot.h"
#include "platform/registry_types.h"
#include "tests/driver/driver_fixture.h"

namespace {

// Gives a test a key of its own under HKEY_CURRENT_USER and deletes it with its whole tree
// afterwards, also when the test stopped at a failed assertion. The helpers go to the registry
// directly and not through the snapshot classes, so what they read is independent of the code
// under test.
class RegistrySnapshot : public DriverTest {
protected:
    RegistrySnapshot() : key_("Software\\" + Own("snapshot")) {}
    ~RegistrySnapshot() override { RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str()); }

    static void SetValue(const std::string& key, const char* name, DWORD type, const std::vector<BYTE>& bytes)
    {
        // The call makes the key and its parents where they do not exist, so tests set values in
        // subkeys without creating them first. A failed ASSERT here leaves this helper but not the
        // test that called it.
        ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), name, type, bytes.data(),
                                  static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }
    // The value's type and bytes; type REG_NONE and no bytes when it is absent.
    static RegistryValueData Read(const std::string& key, const char* name)
    {
        RegistryValueData data;
        HKEY opened = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return data;
        // Room enough for the values these tests read back, the longest of which has 4 bytes.
        data.bytes.resize(64);
        DWORD size = static_cast<DWORD>(data.bytes.size());
        // After a failed query the size may still be 64 or the length that was needed, so it is
        // set to 0 and the caller gets no bytes.
        if (RegQueryValueExA(opened, name, nullptr, &data.type, data.bytes.data(), &size) != ERROR_SUCCESS) size = 0;
        data.bytes.resize(size);
        RegCloseKey(opened);
        return data;
    }
    // A key that cannot be opened for reading counts as absent.
    static bool Exists(const std::string& key)
    {
        HKEY opened = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
        RegCloseKey(opened);
        return true;
    }

    const std::string key_;
};

// The terminating zero is stored with the text, so it takes part in the comparison.
const std::vector<BYTE> kText = {'a', 0};
// The number 7 as a little-endian DWORD.
const std::vector<BYTE> kNumber = {7, 0, 0, 0};
const std::vector<BYTE> kBytes = {1, 2, 3};

TEST_F(RegistrySnapshot, ARestoredTreeHoldsExactlyWhatItHeld)
{
    SetValue(key_, nullptr, REG_SZ, kText);
    SetValue(key_, "number", REG_DWORD, kNumber);
    SetValue(key_ + "\\gone", "bytes", REG_BINARY, kBytes);
    SetValue(key_ + "\\deep\\er", "bytes", REG_BINARY, kBytes);
    RegistryKeySnapshot snapshot;
    ASSERT_EQ(RegistryKeySnapshot::Take(HKEY_CURRENT_USER, RegistryTextOf(key_), snapshot), ERROR_SUCCESS);

    // A value changed, one retyped, one added; a subkey gone, others added
    // beside and below those kept.
    SetValue(key_, nullptr, REG_SZ, {'b', 0});
    // The bytes stay the same and the type alone changes, so a restore that compared just the
    // bytes would be caught.
    SetValue(key_, "number", REG_BINARY, kNumber);
    SetValue(key_, "added", REG_SZ, kText);
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, (key_ + "\\gone").c_str()), ERROR_SUCCESS);
    SetValue(key_ + "\\new\\below", nullptr, REG_SZ, kText);
    // The parent was in the snapshot and has to stay while the new key below it goes.
    SetValue(key_ + "\\deep\\er\\new", nullptr, REG_SZ, kText);
    ASSERT_EQ(snapshot.Restore(), ERROR_SUCCESS);

    // The empty data in the row of "added" is REG_NONE without bytes, which is what Read gives for
    // an absent value.
    const struct {
        std::string key;
        const char* name;
        RegistryValueData data;
    } values[] = {
        {key_, nullptr, {REG_SZ, kText}},
        {key_, "number", {REG_DWORD, kNumber}},
        {key_, "added", {}},
        {key_ + "\\gone", "bytes", {REG_BINARY, kBytes}},
        {key_ + "\\deep\\er", "bytes", {REG_BINARY, kBytes}},
    };
    for (const auto& v : values) EXPECT_EQ(Read(v.key, v.name), v.data) << v.key << " " << (v.name ? v.name : "@");
    EXPECT_FALSE(Exists(key_ + "\\new"));
    EXPECT_FALSE(Exists(key_ + "\\deep\\er\\new"));

    // Taking a key that does not exist succeeds: its absence is the state to put back.
    RegistryKeySnapshot absent;
    ASSERT_EQ(RegistryKeySnapshot::Take(HKEY_CURRENT_USER, RegistryTextOf(key_ + "\\absent"), absent), ERROR_SUCCESS);
    SetValue(key_ + "\\absent\\below", nullptr, REG_SZ, kText);
    ASSERT_EQ(absent.Restore(), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(key_ + "\\absent")) << "a key that was absent goes whole";
    EXPECT_EQ(absent.Restore(), ERROR_SUCCESS) << "and stays absent";
}

TEST_F(RegistrySnapshot, ARestoredValueHasItsTypeAndBytesOrIsAbsent)
{
    SetValue(key_, "kept", REG_BINARY, kBytes);
    RegistryValueSnapshot kept;
    RegistryValueSnapshot absent;
    // Here the key itself does not exist, and the empty name asks for its default value.
    RegistryValueSnapshot inAbsentKey;
    ASSERT_EQ(RegistryValueSnapshot::Take(HKEY_CURRENT_USER, RegistryTextOf(key_), RegistryTextOf("kept"), kept),
              ERROR_SUCCESS);
    ASSERT_EQ(RegistryValueSnapshot::Take(HKEY_CURRENT_USER, RegistryTextOf(key_), RegistryTextOf("absent"), absent),
              ERROR_SUCCESS);
    ASSERT_EQ(RegistryValueSnapshot::Take(HKEY_CURRENT_USER, RegistryTextOf(key_ + "\\none"), RegistryText(),
                                          inAbsentKey),
              ERROR_SUCCESS);

    // One value changes in both type and bytes, and the other comes into being, so the first
    // restore has to write and the second has to delete.
    SetValue(key_, "kept", REG_SZ, kText);
    SetValue(key_, "absent", REG_SZ, kText);
    ASSERT_EQ(kept.Restore(), ERROR_SUCCESS);
    ASSERT_EQ(absent.Restore(), ERROR_SUCCESS);
    ASSERT_EQ(inAbsentKey.Restore(), ERROR_SUCCESS) << "nothing to delete";
    EXPECT_EQ(Read(key_, "kept"), (RegistryValueData{REG_BINARY, kBytes}));
    EXPECT_EQ(Read(key_, "absent"), RegistryValueData{});

    // The snapshot has been restored once already and must still hold its data for a second time,
    // now with its key gone.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str()), ERROR_SUCCESS);
    ASSERT_EQ(kept.Restore(), ERROR_SUCCESS) << "its key made again";
    EXPECT_EQ(Read(key_, "kept"), (RegistryValueData{REG_BINARY, kBytes}));
}

TEST_F(RegistrySnapshot, AValueBeyondTheBoundIsRefusedUnkept)
{
    // One byte over the bound.
    const std::vector<BYTE> huge(kMaxRegistryValueBytes + 1, 0x5A);
    // A small value beside the huge one: a single value over the bound refuses the whole tree.
    SetValue(key_, nullptr, REG_SZ, kText);
    // A registry that will not store the value cannot show the refusal, so the test is skipped and
    // does not fail.
    if (RegSetKeyValueA(HKEY_CURRENT_USER, key_.c_str(), "huge", REG_BINARY, huge.data(),
                        static_cast<DWORD>(huge.size())) != ERROR_SUCCESS)
        GTEST_SKIP() << "this registry stores no value that large";
    RegistryKeySnapshot tree;
    EXPECT_EQ(RegistryKeySnapshot::Take(HKEY_CURRENT_USER, RegistryTextOf(key_), tree), ERROR_INSUFFICIENT_BUFFER);
    RegistryValueSnapshot value;
    EXPECT_EQ(RegistryValueSnapshot::Take(HKEY_CURRENT_USER, RegistryTextOf(key_), RegistryTextOf("huge"), value),
              ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace
