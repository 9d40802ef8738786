/*
 * Reads and writes settings through the ANSI registry calls, with UniqueRegKey closing each opened
 * key when its scope ends. GetRegistryData opens the key and leaves the checks of type and length
 * to ReadBoundedText, while GetRegistryDword does both itself. Callers learn only that a value is
 * unusable, not why.
 */
#include "driver/registry_data.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/driver_log_levels.h"
#include "platform/handle.h"

void RegKeyClose::operator()(HKEY key) const
{
    if (key && key != reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE)) RegCloseKey(key);
}

void CopyBounded(char* destination, const char* source, size_t room)
{
    // With a room of 8 at most 7 characters are copied and the NUL lands at index 7 at the latest.
    // A room of 0 would wrap `room - 1` to the largest size_t.
    const size_t length = strnlen(source, room - 1);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}

namespace {

// The stored bytes of a text up to its NUL, when it ends within `room`.
bool ReadBoundedText(HKEY key, const char* valueName, size_t room, std::string* text)
{
    std::vector<char> buffer(room);
    DWORD type = 0;
    // A value larger than the room makes the query fail, so a long text counts as missing instead
    // of being cut.
    DWORD size = static_cast<DWORD>(room);
    if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // A stored text without its NUL still fits when the room has a byte left.
    const size_t length = strnlen(buffer.data(), size);
    // With a room of 4, `abc` stored without a NUL gives length 3 and passes, while `abcd` without
    // one gives 4 and is refused.
    if (length >= room) return false;
    text->assign(buffer.data(), length);
    return true;
}

}  // namespace

HRESULT GetRegistryData(CLog& log, HKEY root, const std::string& path, const char* valueName, size_t room,
                        std::string* text)
{
    log.PrintString(kProgressLevel, "Entry:   GetRegistryData");
    log.Print(kProgressLevel, "hKeyRoot: 0x%08X, Path: %s", static_cast<unsigned>(reinterpret_cast<uintptr_t>(root)),
              path.c_str());
    log.Print(kProgressLevel, "Keyword:   %s", valueName);
    // Cleared before the first call that can fail, so E_FAIL comes with an empty text.
    text->clear();
    HKEY opened = nullptr;
    bool found = false;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
        UniqueRegKey key(opened);
        found = ReadBoundedText(key.get(), valueName, room, text);
    }
    log.PrintString(kProgressLevel, "Exit:    GetRegistryData");
    return found ? S_OK : E_FAIL;
}

bool GetRegistryDword(HKEY root, const std::string& path, const char* valueName, DWORD* value)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    UniqueRegKey key(opened);
    DWORD type = 0;
    DWORD read = 0;
    // The query overwrites `size` with the stored length, so a shorter REG_DWORD is refused below;
    // reading into a local keeps *value untouched until then.
    DWORD size = sizeof read;
    if (RegQueryValueExA(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof read)
        return false;
    *value = read;
    return true;
}

HRESULT WriteRegistryString(HKEY root, const std::string& path, const char* valueName, const std::string& text)
{
    HKEY opened = nullptr;
    // Missing keys along the path are created too.
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &opened,
                        nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    UniqueRegKey key(opened);
    // Readers that take the stored bytes as they are find the text ended.
    const LSTATUS status = RegSetValueExA(key.get(), valueName, 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(text.c_str()),
                                          static_cast<DWORD>(text.size() + 1));
    return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}
