/*
 * Writes and removes the registry keys that describe a type library under HKEY_CLASSES_ROOT.
 * Registration fills in the version key, its own subkeys and then the locale's platform key,
 * stopping at the first failure. Removal starts at the platform key and works upwards, keeping a
 * parent that still holds something else. Both directions use the same key builders, so they must
 * stay in step with each other.
 */
#include "platform/type_library_registration.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/guid.h"
#include "platform/registry.h"
#include "platform/registry_types.h"

namespace {

// Subkeys of a version key that belong to the version itself, not to a locale.
constexpr const char* kVersionOwnKeys[] = {"FLAGS", "HELPDIR"};

const char* syskindName(SYSKIND kind)
{
    // The cast to unsigned turns a negative kind into a large number, so it also misses the table
    // and gets "win64".
    constexpr const char* kNames[] = {"win16", "win32", "mac", "win64"};
    return static_cast<unsigned>(kind) < std::size(kNames) ? kNames[kind] : "win64";
}

std::string libraryKey(REFGUID libid) { return "TypeLib\\" + GuidToString(libid); }

std::string versionKey(REFGUID libid, WORD major, WORD minor)
{
    // Both parts are hexadecimal, so major 1 and minor 10 give "1.a". Two WORDs need at most nine
    // characters and a NUL.
    char version[16];
    std::snprintf(version, sizeof version, "%x.%x", major, minor);
    return libraryKey(libid) + "\\" + version;
}

std::string hex(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

// Key names are one to the registry whatever the case of their ASCII letters.
bool sameKeyName(const char* a, const char* b)
{
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b)) return false;
    // True only when both names ended together, so "FLAG" does not match "FLAGS".
    return *a == *b;
}

HRESULT asHResult(LSTATUS rc) { return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(rc)); }

LSTATUS setText(const std::string& key, const char* text)
{
    // The size counts the closing NUL, so an empty text is stored as one octet.
    return RegSetKeyValueA(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, text,
                           static_cast<DWORD>(std::strlen(text) + 1));
}

// True when the key has a subkey other than those named in `ignored`.
template <size_t N>
bool holdsOtherSubkeys(const std::string& path, const char* const (&ignored)[N])
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    bool other = false;
    char name[kMaxRegistryKeyNameLength + 1];
    for (DWORD i = 0; !other; ++i) {
        // The call overwrites the length with that of the name found, so the full room is given
        // again for each subkey.
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        other = std::none_of(std::begin(ignored), std::end(ignored),
                             [&](const char* own) { return sameKeyName(own, name); });
    }
    RegCloseKey(key);
    return other;
}

} // namespace

HRESULT RegisterTypeLibraryKeys(const TypeLibraryDescription& library, LPCSTR modulePath, LPCSTR helpDir)
{
    if (!modulePath) return E_INVALIDARG;
    const std::string version = versionKey(library.libid, library.majorVersion, library.minorVersion);
    LSTATUS rc = setText(version, library.helpText ? library.helpText : "");
    if (rc == ERROR_SUCCESS) rc = setText(version + "\\FLAGS", "0");
    if (rc == ERROR_SUCCESS) rc = setText(version + "\\HELPDIR", helpDir ? helpDir : "");
    // The locale is hexadecimal as well: 0x409 gives the subkey "409", with the module path under
    // "win64".
    if (rc == ERROR_SUCCESS)
        rc = setText(version + "\\" + hex(library.lcid) + "\\" + syskindName(SYS_WIN64), modulePath);
    return asHResult(rc);
}

HRESULT UnregisterTypeLibraryKeys(REFGUID libid, WORD majorVersion, WORD minorVersion, LCID lcid, SYSKIND kind)
{
    const std::string version = versionKey(libid, majorVersion, minorVersion);
    const std::string locale = version + "\\" + hex(lcid);
    LSTATUS rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, (locale + "\\" + syskindName(kind)).c_str());
    // Without the platform key there is no such registration, so the keys above it are left alone.
    if (rc == ERROR_FILE_NOT_FOUND) return TYPE_E_REGISTRYACCESS;
    if (rc != ERROR_SUCCESS) return asHResult(rc);
    // Each step leaves a key that still holds something else.
    rc = RegDeleteKeyA(HKEY_CLASSES_ROOT, locale.c_str());
    // A locale key that still has another platform below it answers ERROR_ACCESS_DENIED. That is
    // no failure: the check below then finds the locale and ends the removal.
    if (rc != ERROR_SUCCESS && rc != ERROR_ACCESS_DENIED) return asHResult(rc);
    // FLAGS and HELPDIR alone do not keep a version alive; another locale, such as "407", does.
    if (holdsOtherSubkeys(version, kVersionOwnKeys)) return S_OK;
    rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, version.c_str());
    if (rc != ERROR_SUCCESS) return asHResult(rc);
    rc = RegDeleteKeyA(HKEY_CLASSES_ROOT, libraryKey(libid).c_str());
    // Other versions below the library key keep it in place, which counts as success.
    return rc == ERROR_ACCESS_DENIED ? S_OK : asHResult(rc);
}
