// The registry reads and writes of a device's settings. Everything read is
// outside input: a text ends within its room or counts as missing, and a
// number is a REG_DWORD of four bytes or counts as missing.
#pragma once

#include <memory>
#include <string>

#include "diag/log.h"
#include "platform/registry.h"

// Closes an open key; roots and the invalid key are left alone.
struct RegKeyClose {
    void operator()(HKEY key) const;
};
using UniqueRegKey = std::unique_ptr<HKEY__, RegKeyClose>;

// Copies up to `room` - 1 characters of `source` and always ends
// `destination` with a NUL (`room` > 0).
void CopyBounded(char* destination, const char* source, size_t room);

// The text value `valueName` of the key `path` below `root`, at most `room`
// - 1 characters, and S_OK; an empty text and E_FAIL when the key or the
// value is missing, is not text, or does not end within the room. Logs its
// entry, the key and the value name.
HRESULT GetRegistryData(CLog& log, HKEY root, const std::string& path, const char* valueName, size_t room,
                        std::string* text);

// The REG_DWORD value of four bytes; false leaves *value as it was.
bool GetRegistryDword(HKEY root, const std::string& path, const char* valueName, DWORD* value);

// Creates or opens the key and stores `text` as REG_SZ with its terminating
// NUL; S_OK or E_FAIL.
HRESULT WriteRegistryString(HKEY root, const std::string& path, const char* valueName, const std::string& text);
