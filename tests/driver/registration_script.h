// What registering the driver must leave under HKEY_CLASSES_ROOT, for the
// tests of its registration on both systems: the script's text values, the
// type library's keys, the implemented categories and the keys that
// unregistration removes whole.
#pragma once

#include <string>
#include <vector>

struct RegisteredText {
    std::string key;   // below HKEY_CLASSES_ROOT
    const char* name;  // null for the key's default value
    std::string text;
};

inline const std::string kScannerClassKey = "CLSID\\{CC6DDB0E-0ACA-450b-80ED-46061239A3C2}";
inline const std::string kScannerTypeLibraryKey = "TypeLib\\{11D6E6DC-4A96-4CB0-80B5-651CD547630D}";

// Every text value, with `modulePath` as the library's full path.
inline std::vector<RegisteredText> RegisteredTexts(const std::string& modulePath)
{
    const std::string& clsid = kScannerClassKey;
    return {
        {"QVAiO_tavrex_k7.scanner.1", nullptr, "scanner Class"},
        {"QVAiO_tavrex_k7.scanner.1\\CLSID", nullptr, "{CC6DDB0E-0ACA-450b-80ED-46061239A3C2}"},
        {"QVAiO_tavrex_k7.scanner", nullptr, "scanner Class"},
        {"QVAiO_tavrex_k7.scanner\\CLSID", nullptr, "{CC6DDB0E-0ACA-450b-80ED-46061239A3C2}"},
        {"QVAiO_tavrex_k7.scanner\\CurVer", nullptr, "QVAiO_tavrex_k7.scanner.1"},
        {clsid, nullptr, "scanner Class"},
        {clsid + "\\ProgID", nullptr, "QVAiO_tavrex_k7.scanner.1"},
        {clsid + "\\VersionIndependentProgID", nullptr, "QVAiO_tavrex_k7.scanner"},
        {clsid + "\\InprocServer32", nullptr, modulePath},
        {clsid + "\\InprocServer32", "ThreadingModel", "Both"},
        {clsid + "\\TypeLib", nullptr, "{11D6E6DC-4A96-4cb0-80B5-651CD547630D}"},
        {"TypeLib\\{11D6E6DC-4A96-4CB0-80B5-651CD547630D}\\1.0", nullptr, "tavrex_k7 1.0 Type Library"},
        {"TypeLib\\{11D6E6DC-4A96-4CB0-80B5-651CD547630D}\\1.0\\409\\win64", nullptr, modulePath},
    };
}

inline const char* const kScannerCategories[] = {
    "{F2A5E1D0-F075-4A3B-9D2F-908B3BFE2DD2}",
    "{A2D2C384-2021-4105-B2A5-13313FEC1789}",
    "{3A10D4E3-3AFF-469F-92EE-1C013F0EB992}",
};

// Gone after unregistration; HKEY_CLASSES_ROOT\CLSID itself stays.
inline const char* const kScannerScriptKeys[] = {
    "QVAiO_tavrex_k7.scanner.1",
    "QVAiO_tavrex_k7.scanner",
    "CLSID\\{CC6DDB0E-0ACA-450b-80ED-46061239A3C2}",
    "TypeLib\\{11D6E6DC-4A96-4CB0-80B5-651CD547630D}",
};
