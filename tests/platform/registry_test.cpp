/*
 * Exercises a Windows-style registry API that keeps its keys and values as REGEDIT4 text, one .reg
 * file for a root, in the registry folder below the state folder. The fixture gives a test its own
 * temporary state folder, and its helpers create keys, set values and read back a root file's raw
 * text. Calls are judged by their return codes and output arguments, and some tests also look at
 * the files. Where behaviour between processes matters, a child process writes, reads or holds the
 * writers' lock, and signals fix the order of the two sides. The last tests check the folder's
 * mode and owner.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/locked_folder.h"
#include "platform/wait_result.h"
#include "tests/support/child_process.h"
#include "tests/support/foreign_account.h"
#include "tests/support/scoped_state_folder.h"

namespace {

// GoogleTest builds a new fixture object for each test, so no test sees keys that another one left
// behind.
class Registry : public ::testing::Test {
protected:
    // A key below the machine root, created fresh for the test.
    HKEY Create(const char* path, REGSAM access = KEY_ALL_ACCESS)
    {
        // Starts as null so that a failed create hands the test a null handle unless the call
        // itself stores something. The caller closes the handle.
        HKEY key = nullptr;
        // EXPECT is needed here because the ASSERT macros return without a value and so can't be
        // used in a function that returns a handle.
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, access, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    void Set(HKEY key, const char* name, DWORD type, const std::vector<BYTE>& data)
    {
        // A failing ASSERT leaves this helper but not the test that called it, so the test goes on
        // with the failure recorded.
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    }
    std::string FileText(const char* root)
    {
        // A root's file is named after the root, so "HKEY_CURRENT_USER" is read from
        // registry/HKEY_CURRENT_USER.reg. A file that can't be opened gives an empty string rather
        // than an error.
        std::ifstream in(state_.path() / "registry" / (std::string(root) + ".reg"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ScopedStateFolder state_;
};

// Another process that holds the writers' lock, as a slow rewrite of a
// large root does, until released.
class WriterInAnotherProcess {
public:
    // The constructor doesn't wait for the lock, so a test must ask Holding() before it relies on
    // it. The child's exit code is 1 when it got no lock and 2 when the wait for done_ failed.
    explicit WriterInAnotherProcess(const std::filesystem::path& registry)
        : child_([&] {
              std::optional<LockedFolder> folder = LockedFolder::Lock(registry, {}, true, INFINITE, nullptr);
              if (!folder) return 1;
              locked_.Raise();
              return done_.Await() ? 0 : 2;
          })
    {
    }
    // Waits for the child's signal, which is raised after the lock is taken. Without this step the
    // calls under test could run before the lock is held and prove nothing.
    bool Holding() { return locked_.Await(); }
    // The child's exit code: 0 when it held the lock until now.
    int Release()
    {
        // The signal must come before the wait: the child stays in done_.Await() until then, so
        // the opposite order would leave both sides waiting.
        done_.Raise();
        return child_.Wait();
    }

private:
    // Declared before child_ because members are built in this order and the child's function uses
    // both signals as soon as it runs. They are also destroyed after child_.
    Signal locked_, done_;
    ChildProcess child_;
};

// Three bytes of text with no terminator, so that a size of 3 shows the value was stored as given,
// with no NUL counted or added.
const std::vector<BYTE> kNoNul = {'a', 'b', 'c'};

TEST_F(Registry, QueryAnswersTypeSizeAndExactBytes)
{
    HKEY key = Create("Software\\Test");
    Set(key, "Text", REG_SZ, kNoNul);

    struct Case { const char* name; bool withBuffer; DWORD bufferSize; LONG rc; DWORD size; bool filled; };
    // The columns after the name are what goes in (buffer or none, its size) and what must come
    // out. In the second case 2 bytes are offered for 3, and the call must report the needed size
    // and copy nothing, not even the part that fits.
    const Case cases[] = {
        {"size only", false, 0, ERROR_SUCCESS, 3, false},
        {"buffer too small", true, 2, ERROR_MORE_DATA, 3, false},
        {"exact buffer", true, 3, ERROR_SUCCESS, 3, true},
        {"larger buffer, no NUL added", true, 8, ERROR_SUCCESS, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BYTE buffer[8];
        // The filler makes stray writes visible: after a good read the first four bytes must be
        // "abcx", so a NUL added after the text would show up in place of the 'x'.
        std::memset(buffer, 'x', sizeof buffer);
        // The size goes in as the room in the buffer and comes back as the size of the data, so it
        // is set anew for each case.
        DWORD type = 0, size = c.bufferSize;
        EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, c.withBuffer ? buffer : nullptr, &size), c.rc);
        EXPECT_EQ(type, REG_SZ);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), c.filled ? "abcx" : "xxxx");
    }
    DWORD size = 4;
    DWORD value = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirSpelling)
{
    HKEY key = Create("Software\\MixedCase\\Inner");
    Set(key, "LogLevel", REG_DWORD, {1, 0, 0, 0});
    // The second call replaces the data but not the name: the enumeration below must find one
    // value, spelled "LogLevel" and holding 2.
    Set(key, "LOGLEVEL", REG_DWORD, {2, 0, 0, 0});  // the same value
    RegCloseKey(key);

    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\MIXEDCASE\\inner", 0, KEY_READ, &again), ERROR_SUCCESS);
    char name[32];
    // The length goes in as the room including the NUL, here 32, and comes back without it, here 8
    // for "LogLevel".
    DWORD nameLength = sizeof name, type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(RegEnumValueA(again, 0, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "LogLevel");
    EXPECT_EQ(nameLength, 8u);
    EXPECT_EQ(value, 2u);
    // The call before left 8 here, which is too small for the name with its NUL, so the full room
    // is given again. Index 1 must then be past the end, as both spellings are one value.
    nameLength = sizeof name;
    EXPECT_EQ(RegEnumValueA(again, 1, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(again);

    HKEY software = nullptr;
    // The subkey was opened as "MIXEDCASE" above, yet it must still be listed as it was spelled
    // when it was created.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &software), ERROR_SUCCESS);
    nameLength = sizeof name;
    ASSERT_EQ(RegEnumKeyExA(software, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "MixedCase");
    RegCloseKey(software);
}

TEST_F(Registry, EnumeratesSubkeysByNameAndReportsShortBuffers)
{
    // Created as beta, Alpha, gamma, so the expected Alpha, beta, gamma can't come from the order
    // of creation.
    for (const char* path : {"Root\\beta", "Root\\Alpha", "Root\\gamma"}) RegCloseKey(Create(path));
    HKEY root = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Root", 0, KEY_READ, &root), ERROR_SUCCESS);
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[16];
        DWORD length = sizeof name;
        LONG rc = RegEnumKeyExA(root, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        // This code is the normal end of the loop. Another failure is caught by the ASSERT below,
        // which keeps the loop from running on without end.
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    char tiny[5];
    DWORD length = sizeof tiny;  // "Alpha" needs 6 with its NUL
    EXPECT_EQ(RegEnumKeyExA(root, 0, tiny, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    RegCloseKey(root);
}

TEST_F(Registry, OpenFailsForMissingKeysAndBadHandles)
{
    // Starts as a value other than null, so that the null expected below proves that the failed
    // open cleared it.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "No\\Such\\Key", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // No call returned this number as a handle. It must be answered with an error code, so a
    // handle has to be looked up or checked before it is used.
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(reinterpret_cast<HKEY>(0x1234), "x", nullptr, nullptr, nullptr, &size),
              ERROR_INVALID_HANDLE);
}

TEST_F(Registry, QueryOnlyHandleCannotChangeValues)
{
    RegCloseKey(Create("Software\\ReadOnly"));
    HKEY key = nullptr;
    // The rights belong to the handle and not to the key: the key was created with full access,
    // but this second handle was opened for queries alone and must refuse the write.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\ReadOnly", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    const BYTE one[4] = {1, 0, 0, 0};
    EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_DWORD, one, 4), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

TEST_F(Registry, DeletesValuesAndTrees)
{
    HKEY top = Create("Software\\Tree");
    // Creating A\B also makes the level A between, which is what the tree deletion below starts
    // from.
    HKEY leaf = Create("Software\\Tree\\A\\B");
    Set(top, "keep", REG_DWORD, {1, 0, 0, 0});
    Set(leaf, "v", REG_DWORD, {1, 0, 0, 0});

    // The name matches in another case, and the second call proves that the value is really gone,
    // since deleting it again finds nothing.
    EXPECT_EQ(RegDeleteValueA(top, "KEEP"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(top, "keep"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeA(top, "a"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(top, "a"), ERROR_FILE_NOT_FOUND);
    DWORD size = 0;
    // The handle to B outlives its key. A query through it must say that the key was deleted,
    // which differs from the ERROR_FILE_NOT_FOUND that opening A by its path gives.
    EXPECT_EQ(RegQueryValueExA(leaf, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tree\\A", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    // A handle whose key was deleted is still open and is closed like the other one.
    RegCloseKey(leaf);
    RegCloseKey(top);
}

TEST_F(Registry, EveryTypeSurvivesItsFile)
{
    struct Case { const char* name; DWORD type; std::vector<BYTE> data; };
    // Several cases hold data that a plain quoted string or a dword can't express: text without
    // its NUL, text with a line feed that would break the line, and a number of 2 bytes instead of
    // 4. They must still come back with the same type and bytes. The empty name is the key's
    // default value.
    const Case cases[] = {
        {"text", REG_SZ, {'C', ':', '\\', '"', 'x', '"', 0}},
        {"text without NUL", REG_SZ, {'a', 'b'}},
        {"text with a line feed", REG_SZ, {'a', '\n', 'b', 0}},
        {"number", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {"short number", REG_DWORD, {1, 2}},
        {"bytes", REG_BINARY, std::vector<BYTE>(100, 0xAB)},
        {"empty bytes", REG_BINARY, {}},
        {"list", REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0}},
        {"", REG_SZ, {'d', 'e', 'f', 0}},
    };
    HKEY key = Create("Software\\Types");
    for (const Case& c : cases) Set(key, c.name, c.type, c.data);
    RegCloseKey(key);

    // A fresh process reads the file written by this one.
    ChildProcess reader([&] {
        HKEY k = nullptr;
        // The exit codes tell the failing step apart: 1 for the open, 2 for a query, 3 for a wrong
        // type or wrong bytes.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Types", 0, KEY_READ, &k) != ERROR_SUCCESS) return 1;
        for (const Case& c : cases) {
            // The 200 bytes are more than the largest case, which has 100. The vector is cut to
            // the returned size afterwards, so the comparison covers the length as well as the
            // bytes.
            std::vector<BYTE> got(200);
            DWORD type = 0, size = static_cast<DWORD>(got.size());
            if (RegQueryValueExA(k, c.name, nullptr, &type, got.data(), &size) != ERROR_SUCCESS) return 2;
            got.resize(size);
            if (type != c.type || got != c.data) return 3;
        }
        return 0;
    });
    EXPECT_EQ(reader.Wait(), 0);
    // Searching backwards from position 0 can match at the very start alone, so this asks whether
    // the file begins with the header.
    EXPECT_EQ(FileText("HKEY_LOCAL_MACHINE").rfind("REGEDIT4\n", 0), 0u);
    // The bytes 78 56 34 12 are a little-endian number, so the file must show it as 12345678.
    EXPECT_NE(FileText("HKEY_LOCAL_MACHINE").find("\"number\"=dword:12345678\n"), std::string::npos);
}

TEST_F(Registry, ValueSetInAnotherProcessIsSeenByOpenHandle)
{
    // Opened before the other process writes, and used again after it. The handle must not keep
    // answering from what was read when it was opened.
    HKEY key = Create("Software\\Shared");
    ChildProcess writer([] {
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Shared", 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return 1;
        const BYTE v[4] = {7, 0, 0, 0};
        return RegSetValueExA(k, "LogEnabled", 0, REG_DWORD, v, 4) == ERROR_SUCCESS ? 0 : 2;
    });
    ASSERT_EQ(writer.Wait(), 0);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "LogEnabled", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    RegCloseKey(key);
}

// A reader never waits for a writer and never fails on meeting one: every
// write replaces a root's file whole, so a read finds the old file or the
// new one.
TEST_F(Registry, AReadNeverWaitsForAWriterInAnotherProcess)
{
    // The key and its value must be written before the other process takes the lock, because these
    // writes need the lock themselves.
    HKEY key = Create("Software\\Device");
    Set(key, "Name", REG_SZ, {'x', 0});
    WriterInAnotherProcess writer(state_.path() / "registry");
    ASSERT_TRUE(writer.Holding());
    HKEY other = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Device", 0, KEY_READ, &other), ERROR_SUCCESS);
    char name[8] = {};
    DWORD size = sizeof name;
    EXPECT_EQ(RegQueryValueExA(other, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &size), ERROR_SUCCESS);
    EXPECT_STREQ(name, "x");
    // An exit code of 0 shows that the lock was held through all the reads above and was given up
    // when asked.
    EXPECT_EQ(writer.Release(), 0);
    RegCloseKey(other);
    RegCloseKey(key);
}

// A write that the registry already holds (a key that exists opened for
// writing, a value set to its own bytes) is done without the writers' lock:
// a session makes several, and none may wait out another process's rewrite
// (which would end in ERROR_TIMEOUT after the lock's time-out).
TEST_F(Registry, AWriteThatChangesNothingNeverWaitsForAWriterInAnotherProcess)
{
    HKEY key = Create("Software\\Device");
    Set(key, "Name", REG_SZ, {'x', 0});
    WriterInAnotherProcess writer(state_.path() / "registry");
    ASSERT_TRUE(writer.Holding());
    HKEY again = nullptr;
    DWORD disposition = 0;
    // The path differs from the stored one in case, so it must be recognised as the existing key
    // for the call to get by without the lock.
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\device", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // The size of 2 counts the NUL, which makes the bytes equal to the {'x', 0} stored above. With
    // a size of 1 this would be a change and would need the lock.
    EXPECT_EQ(RegSetValueExA(again, "name", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_SUCCESS);
    EXPECT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, "Software\\Device", "Name", REG_SZ, "x", 2), ERROR_SUCCESS);
    // Released before the next write, which changes the value's type and therefore has to take the
    // lock.
    EXPECT_EQ(writer.Release(), 0);
    // The same bytes under another type are a change, written as ever.
    EXPECT_EQ(RegSetValueExA(again, "Name", 0, REG_BINARY, reinterpret_cast<const BYTE*>("x"), 2), ERROR_SUCCESS);
    DWORD type = 0;
    // Asks for the type alone, with neither a buffer nor a size.
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    RegCloseKey(again);
    RegCloseKey(key);
}

TEST_F(Registry, ReadersBesideARewritingProcessSeeTheOldValueOrTheNewNeverAFailure)
{
    HKEY key = Create("Software\\Device");
    // A root of some size, so that each rewrite takes a while.
    Set(key, "Filler", REG_BINARY, std::vector<BYTE>(300000, 0xAB));
    // The counter starts at 0 and is then set to 1, 2 and so on up to 60, so a reader can tell an
    // old or impossible value by its size alone.
    Set(key, "Counter", REG_DWORD, {0, 0, 0, 0});
    constexpr DWORD kRewrites = 60;
    Signal started;
    // The child writes through the handle that the parent opened, and signals before its first
    // write so that the readers start while rewrites are under way.
    ChildProcess rewriter([&] {
        started.Raise();
        for (DWORD i = 1; i <= kRewrites; ++i)
            if (RegSetValueExA(key, "Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i) !=
                ERROR_SUCCESS)
                return 1;
        return 0;
    });
    ASSERT_TRUE(started.Await());
    std::atomic<int> failures{0}, reads{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            // Kept for each thread, because the order of values is certain within one reader but
            // not between two of them.
            DWORD last = 0;
            while (!stop) {
                HKEY k = nullptr;
                DWORD value = 0, size = sizeof value;
                // A read fails when a call fails, when the counter went back (say 12 after 13), or
                // when it is above 60. The query is skipped if the open failed, so it never runs
                // on a null handle.
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Device", 0, KEY_READ, &k) != ERROR_SUCCESS ||
                    RegQueryValueExA(k, "Counter", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
                        ERROR_SUCCESS ||
                    value < last || value > kRewrites)
                    ++failures;
                last = value;
                if (k) RegCloseKey(k);
                ++reads;
            }
        });
    // The readers are stopped after the last rewrite, so they run beside the whole series. They
    // are joined before the failures are counted, so that no read is still under way.
    EXPECT_EQ(rewriter.Wait(), 0);
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(failures, 0) << "of " << reads << " reads";
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "Counter", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, kRewrites) << "the last write is seen";
    RegCloseKey(key);
}

// What a session costs the registry: one read of a root while its file stays
// as it is, and no write for a value set to what it already holds.
TEST_F(Registry, AFileIsReadOnceWhileUnchangedAndNotWrittenForAnUnchangedValue)
{
    HKEY key = Create("Software\\Device");
    Set(key, "PortID", REG_SZ, {'1', '0', 0});
    const std::filesystem::path folder = state_.path() / "registry";
    // Non-blocking, because events() reads until the queue is empty. A blocking descriptor would
    // hang there as soon as no event is left.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The folder is watched and not the file, because a write moves a new file into the old one's
    // place. A watch on the file would stay with the replaced one and miss what follows.
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_OPEN | IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    // Drains the queue, so that each call counts what happened since the call before. An open
    // counts as a read of the file, and a file moved to the root's name counts as a write.
    const auto events = [&] {
        int opens = 0, writes = 0;
        // The bytes are read as inotify_event records, which need that type's alignment.
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while ((n = read(watch, buffer, sizeof buffer)) > 0)
            for (char* at = buffer; at < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                // An event without a name has a length of 0 and no text to compare. The name check
                // leaves out events for other files in the folder.
                if (e->len > 0 && std::string(e->name) == "HKEY_LOCAL_MACHINE.reg") {
                    if (e->mask & IN_OPEN) ++opens;
                    if (e->mask & IN_MOVED_TO) ++writes;
                }
                // Records differ in length: the name follows the fixed part and takes e->len
                // bytes, so both are added to reach the next record.
                at += sizeof(inotify_event) + e->len;
            }
        return std::pair{opens, writes};
    };
    // Another process's write: the next read here reads the file once.
    ChildProcess writer([] {
        // The child's own opens and write are queued too. They are discarded once it has ended, so
        // that the count below covers this process alone.
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Device", 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return 1;
        return RegSetValueExA(k, "ModelString", 0, REG_SZ, reinterpret_cast<const BYTE*>("M1"), 3) == ERROR_SUCCESS ? 0 : 2;
    });
    ASSERT_EQ(writer.Wait(), 0);
    (void)events();
    for (int i = 0; i < 20; ++i) {
        HKEY k = nullptr;
        char text[8] = {};
        DWORD size = sizeof text;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Device", 0, KEY_READ, &k), ERROR_SUCCESS);
        // Alternates between the value this process wrote and the one the child wrote. Finding
        // ModelString proves that the single read picked up the child's change.
        ASSERT_EQ(RegQueryValueExA(k, i % 2 ? "PortID" : "ModelString", nullptr, nullptr, reinterpret_cast<BYTE*>(text),
                                   &size),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    // The 20 rounds make 40 calls, an open and a query each. One of them must read the changed
    // file and the other 39 must do without opening it.
    EXPECT_EQ(events(), std::pair(1, 0)) << "(opens, writes) of the root's file over 40 calls";
    Set(key, "PortID", REG_SZ, {'1', '0', 0});
    EXPECT_EQ(events(), std::pair(0, 0)) << "the same value again";
    // Here the number of writes alone is checked, since a write may also open the file.
    Set(key, "PortID", REG_SZ, {'1', '1', 0});
    EXPECT_EQ(events().second, 1) << "a changed value";
    close(watch);
    RegCloseKey(key);
}

TEST_F(Registry, RootsAreSeparateFiles)
{
    HKEY user = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Only", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(user);
    HKEY machine = nullptr;
    // The same path exists under the user root, so finding it here would mean that the two roots
    // share their keys.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Only", 0, KEY_READ, &machine), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(FileText("HKEY_CURRENT_USER").find("[HKEY_CURRENT_USER\\Software\\Only]"), std::string::npos);
}

TEST_F(Registry, UnreadableFileIsReportedAndLeftAlone)
{
    RegCloseKey(Create("Software\\Before"));
    const std::filesystem::path file = state_.path() / "registry" / "HKEY_LOCAL_MACHINE.reg";
    // The header and the key are well formed and the fault is in the value, where "zz" is no
    // hexadecimal byte. A create that went on regardless would rewrite the file and lose its text.
    const char* garbage = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"=hex:zz\n";
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before the next call.
    std::ofstream(file, std::ios::trunc) << garbage;

    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\After", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(FileText("HKEY_LOCAL_MACHINE"), garbage);
}

// What stands in a root file's place and is no plain file fails every read
// and every write at once, and is left as it is: a FIFO would hold the open
// until a writer came, a device would be read without end.
TEST_F(Registry, ARootFileThatIsNoPlainFileFailsAtOnce)
{
    const std::filesystem::path file = state_.path() / "registry" / "HKEY_LOCAL_MACHINE.reg";
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*make)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {"a FIFO", [](const std::filesystem::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }},
        {"a folder", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }},
        {"a link to /dev/zero", [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f); }},
    };
    // Makes the registry folder and a valid root file first. The registry has therefore held good
    // content, and must still notice what takes the file's place.
    RegCloseKey(Create("Software\\Before"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        c.make(file);
        // The status is that of the link itself and not of its target, so a link that was followed
        // and replaced by a plain file would be seen as a change below.
        const auto kind = std::filesystem::symlink_status(file).type();
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Before", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\After", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_REGISTRY_CORRUPT);
        EXPECT_EQ(std::filesystem::symlink_status(file).type(), kind);
        std::filesystem::remove(file);
    }
}

// Returns the number after a field in this process's status, which Linux gives in kB: "VmRSS:
// 1234 kB" gives 1234, as the conversion skips the blanks and stops at the unit. A field that
// isn't there gives -1.
long ProcessStatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// A machine root of many device instances costs about what its file does,
// both while it is read (the text and the tree at once) and once it is held.
// Measured by the process's peak resident size and the allocator's count,
// which the sanitizers' allocators inflate by design.
TEST_F(Registry, ALargeRootCostsAboutWhatItsFileDoes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator costs a multiple of every allocation";
#endif
    RegCloseKey(Create("Software\\Seed"));
    const char* kClass = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                         "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
    // The text is built here and written in one go. Setting the values through the API would
    // rewrite the growing file for each of them.
    std::string text = "REGEDIT4\n\n";
    char key[512];
    for (int i = 0; i < 40000; ++i) {
        std::snprintf(key, sizeof key,
                      "[%s\\%04d\\DeviceData]\n\"CreateFileName\"=\"network scanner %d\"\n"
                      "\"MovraIOType\"=dword:00000005\n\"NetworkDeviceID\"=\"SCANNER-%d\"\n"
                      "\"PortID\"=\"192.168.1.%d\"\n\"PortNumber\"=\"9500\"\n"
                      "\"GUID\"=\"{5A1D2C3B-1111-4222-8333-444455556666}\"\n\"Bytes\"=hex:01,02,03,04,05,06,07,08\n\n",
                      kClass, i, i, i, i % 250);
        text += key;
    }
    const size_t fileBytes = text.size();
    std::ofstream(state_.path() / "registry" / "HKEY_LOCAL_MACHINE.reg", std::ios::trunc) << text;
    // Assigning a new string gives up the large buffer, where clear() would normally keep it. The
    // trim then returns free pages to the system, so that reading the file can't reuse them and
    // look cheaper than it is.
    text = std::string();
    malloc_trim(0);
    // Writing 5 here sets the peak resident size back to the present one. It must come before the
    // two baselines and after the text is freed, or the building of the text would count as part
    // of the peak.
    if (!(std::ofstream("/proc/self/clear_refs") << "5")) GTEST_SKIP() << "the peak resident size cannot be reset";
    const long residentBefore = ProcessStatusKb("VmRSS:");
    const size_t heldBefore = mallinfo2().uordblks;

    HKEY device = nullptr;
    // The first call after the file was replaced has to read it whole, and this is the cost being
    // measured.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}"
                            "\\0042\\DeviceData",
                            0, KEY_READ, &device),
              ERROR_SUCCESS);
    char id[32] = {};
    DWORD size = sizeof id;
    EXPECT_EQ(RegQueryValueExA(device, "NetworkDeviceID", nullptr, nullptr, reinterpret_cast<BYTE*>(id), &size),
              ERROR_SUCCESS);
    // Instance 0042 was written with i = 42, so this proves that the right entry was found among
    // the 40000.
    EXPECT_STREQ(id, "SCANNER-42");
    RegCloseKey(device);

    const size_t peakBytes = static_cast<size_t>(ProcessStatusKb("VmHWM:") - residentBefore) * 1024;
    const size_t heldBytes = mallinfo2().uordblks - heldBefore;
    // The bound is 3.5 times the file: a file of 10 MB may add less than 35 MB at the peak, and
    // the next check allows less than 20 MB to stay allocated.
    EXPECT_LT(peakBytes, 7 * fileBytes / 2) << "while it is read, of a file of " << fileBytes << " bytes";
    EXPECT_LT(heldBytes, 2 * fileBytes) << "once it is held, of a file of " << fileBytes << " bytes";
}

TEST_F(Registry, RefusesNamesAndSizesItCouldNotKeep)
{
    HKEY key = Create("Software\\Bounds");
    const BYTE one[4] = {1, 0, 0, 0};
    // A raw line feed inside a name would end its line in the file, so the name is refused rather
    // than written.
    EXPECT_EQ(RegSetValueExA(key, "line\nbreak", 0, REG_DWORD, one, 4), ERROR_INVALID_PARAMETER);
    // One character over the limit, as the data below is one byte over its own.
    EXPECT_EQ(RegSetValueExA(key, std::string(kMaxRegistryValueNameLength + 1, 'n').c_str(), 0, REG_DWORD, one, 4),
              ERROR_INVALID_PARAMETER);
    std::vector<BYTE> big(kMaxRegistryValueBytes + 1);
    EXPECT_EQ(RegSetValueExA(key, "big", 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size())),
              ERROR_INVALID_PARAMETER);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, "tab\there", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_INVALID_PARAMETER);
    // Windows allows 255 characters in a key name, and this is one more.
    EXPECT_EQ(RegCreateKeyExA(key, std::string(256, 'k').c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                              nullptr),
              ERROR_INVALID_PARAMETER);
    // Had one of the refused names or sizes reached the file, this ordinary write could fail on
    // reading it back.
    EXPECT_EQ(RegSetValueExA(key, "still fine", 0, REG_DWORD, one, 4), ERROR_SUCCESS) << "the root stays readable";
    RegCloseKey(key);
}

TEST_F(Registry, CreateTellsNewFromExisting)
{
    DWORD disposition = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Once", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // The other spelling must find the same key and report it as existing, and not create a second
    // one beside it.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\once", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
}

// Reads the folder's own status without following a link. The mask drops the file type and keeps
// the permission, set-id and sticky bits, so a folder's 040700 becomes 0700.
mode_t FolderMode(const std::filesystem::path& folder)
{
    struct stat st{};
    EXPECT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
    return st.st_mode & 07777;
}

TEST(RegistryFolders, MissingStateAndRegistryFoldersAreMadePrivate)
{
    ScopedStateFolder outer;
    // Two levels are missing here, and the registry folder below them makes a third. All three
    // have to be created, and none may be left open to other accounts.
    const auto state = outer.path() / "fresh" / "state";
    ::setenv("QVAIO_ROOT", state.c_str(), 1);  // the scope restores the variable
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\T", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    for (const auto& folder : {outer.path() / "fresh", state, state / "registry"}) EXPECT_EQ(FolderMode(folder), 0700u);
}

TEST(RegistryFolders, ARegistryFolderThatIsNotThisUsersAloneIsRefused)
{
    struct Case {
        const char* name;
        mode_t mode;
        bool foreignOwner;
    };
    const Case cases[] = {
        {"open for all to write", 0777, false},
        {"open for the group to write", 0770, false},
        {"another account's", 0700, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a folder to another account needs rights that a normal test run may lack, so this
        // case is passed over then.
        if (c.foreignOwner && !CanActAsForeignAccount()) continue;
        ScopedStateFolder state;
        const auto folder = state.path() / "registry";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        // The mode is set separately because mkdir applies the umask: with a umask of 022, asking
        // for 0777 would give 0755 and the case would test something else.
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.foreignOwner) {
            ASSERT_EQ(::chown(folder.c_str(), kForeignUid, kForeignGid), 0);
        }
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\T", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_ACCESS_DENIED);
        EXPECT_EQ(key, nullptr);
        // The refusal has to come before anything is written, so not even a lock or a temporary
        // file may be left in the folder.
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        EXPECT_EQ(FolderMode(folder), c.mode) << "left as it was";
    }
}

} // namespace
