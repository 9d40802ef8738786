/*
 * Finds the installed device whose registry text begins with the requested name, and turns its
 * keys into the switches and I/O name that a session keeps. GetDIScanDeviceSettings walks the
 * instances of the class key and hands the first match to ReadMatchedInstance, which reads it
 * through the tables below. A local device keeps the requested name; a networked one goes through
 * NetworkIOName, where the model text just read and a per-user key feed the rediscovery. A value
 * that cannot be read does not stop the reading: registryStatus is set only when the class key or
 * the enumeration fails.
 */
#include "driver/device_settings_reader.h"

#include <strings.h>

#include <cstring>
#include <iterator>

#include "driver/driver_log_levels.h"
#include "driver/net_rediscovery.h"
#include "driver/registry_data.h"
#include "platform/device_class_key.h"
#include "platform/last_error.h"

namespace {

// The MovraIOType that marks an instance as networked. It decides both which registry text is
// matched and how the I/O name is made.
constexpr DWORD kNetworkIOType = 5;
// Stands in the settings key's path when the instance has no readable Vendor value.
constexpr char kDefaultVendor[] = "Corbrant";

// A device switch of the device data key, with its lines when found and when
// missing (which shows the value kept).
struct SwitchRead {
    const char* value;
    // A member pointer, so that one reading routine can fill whichever field the table row names.
    DWORD DeviceSettings::*member;
    // Both lines are formats that take the switch's value as their one %d.
    const char* foundLine;
    DWORD foundLevel;
    const char* missingLine;
    DWORD missingLevel;
};

// A text that is only logged, or names the per-user subkey.
struct TextRead {
    const char* value;
    // Takes the text as its one %s; the missing line below is printed as it stands, without
    // arguments.
    const char* foundLine;
    DWORD foundLevel;
    const char* missingLine;
    DWORD missingLevel;
};

// Kept out of the table of later switches because it is read, and so logged, before the two texts.
constexpr SwitchRead kImgLog = {"ImgLog", &DeviceSettings::m_dwImgLog,
                                "GetDIScanDeviceSettings:  Image Logging found ImgLog %d (1=on, 0 off)",
                                kProgressLevel, "GetDIScanDeviceSettings: ImgLog %d, Image Logging not found.",
                                kProgressLevel};
constexpr TextRead kMovraClsid = {"MovraCLSID", "GetDIScanDeviceSettings: CLSID of Movra driver is %s",
                                  kProgressLevel, " GetDIScanDeviceSettings:Problem: CLSID of Movra driver not found",
                                  kErrorLevel};
constexpr TextRead kModelString = {"ModelString", "GetDIScanDeviceSettings: Model is %s", kProgressLevel,
                                   " GetDIScanDeviceSettings:Problem: Model of Movra driver not found", kErrorLevel};
// Read after the texts, in this order.
constexpr SwitchRead kLaterSwitches[] = {
    {"MaskADF", &DeviceSettings::m_wMaskADF, " GetDIScanDeviceSettings:m_wMaskADF is %d", kDetailLevel,
     " GetDIScanDeviceSettings:m_wMaskADF not found, set to %d", kDetailLevel},
    {"SkipPassThruPipe", &DeviceSettings::m_dwSkipPassThruPipe, "GetDIScanDeviceSettings:SkipPassThruPipe is %d",
     kProgressLevel, "GetDIScannDeviceSettings:SkipPassThruPipe not found, set to %d", kProgressLevel},
    {"ScrollCap0", &DeviceSettings::m_dwScrollCap0, "GetDIScanDeviceSettings:ScrollCap0 is %d", kDetailLevel,
     "GetDIScanDeviceSettings:ScrollCap0 not found, set to %d", kDetailLevel},
    {"DeviceBW", &DeviceSettings::m_dwDeviceBW, "GetDIScanDeviceSettings:DeviceBW is %d", kProgressLevel,
     "GetDIScanDeviceSettings:DeviceBW not found, set to %d", kErrorLevel},
    {"URS_Counter", &DeviceSettings::m_dwURSCounter, " GetDIScanDeviceSettings:URS_Counter is %d", kDetailLevel,
     " GetDIScanDeviceSettings:URS_Counter not found, set to %d", kDetailLevel},
};

void ReadSwitch(CLog& log, HKEY classKey, const std::string& deviceData, const SwitchRead& read,
                DeviceSettings* settings)
{
    DWORD& target = settings->*read.member;
    // The read writes straight into the settings field, and the log line then prints that same
    // field, so it shows what the session will really use in either case.
    const bool found = GetRegistryDword(classKey, deviceData, read.value, &target);
    log.Print(found ? read.foundLevel : read.missingLevel, found ? read.foundLine : read.missingLine,
              static_cast<int>(target));
}

std::string ReadText(CLog& log, HKEY classKey, const std::string& deviceData, const TextRead& read)
{
    std::string text;
    if (GetRegistryData(log, classKey, deviceData, read.value, kSettingTextRoom, &text) == S_OK)
        log.Print(read.foundLevel, read.foundLine, text.c_str());
    else
        log.PrintString(read.missingLevel, read.missingLine);
    // Returned whether or not the read succeeded: the failure shows only in the log, and the
    // caller goes on with what it gets.
    return text;
}

// The per-user settings key "Software\<vendor>\Lumavex\Rivelle Settings".
UniqueRegKey OpenSettingsKey(CLog& log, HKEY classKey, const char* instance)
{
    std::string vendor = kDefaultVendor;
    HKEY opened = nullptr;
    // Opened only to learn whether the instance key can be read; the Vendor read below goes by the
    // class key and the instance's name again.
    if (RegOpenKeyExA(classKey, instance, 0, KEY_READ, &opened) == ERROR_SUCCESS) {
        UniqueRegKey instanceKey(opened);
        log.Print(kDetailLevel, "OpenSettingsKey: Opened index key %s", instance);
        // Read into a string of its own, so that a failed read cannot disturb the default vendor.
        std::string read;
        if (GetRegistryData(log, classKey, instance, "Vendor", kSettingTextRoom, &read) == S_OK) vendor = read;
    } else {
        log.Print(kProgressLevel, "OpenSettingsKey: Couldn't open index key %s", instance);
    }
    const std::string name = "Software\\" + vendor + "\\Lumavex\\Rivelle Settings";
    HKEY settings = nullptr;
    DWORD disposition = 0;
    // Creates the key when the user has none yet, so a first use by a new user is no failure. A
    // null result therefore means that the key could be neither opened nor created.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &settings, &disposition) != ERROR_SUCCESS) {
        log.Print(kDetailLevel, "OpenSettingsKey: Couldn't Open key HKCU\\%s", name.c_str());
        return nullptr;
    }
    log.Print(kDetailLevel,
              disposition == REG_CREATED_NEW_KEY ? "OpenSettingsKey: Created key HKCU\\%s"
                                                 : "OpenSettingsKey: Opened key HKCU\\%s",
              name.c_str());
    return UniqueRegKey(settings);
}

void LogRediscovery(CLog& log, HRESULT result, const std::string& address)
{
    // The result and the labels are cast to one unsigned type, so that failure codes, which have
    // the top bit set, compare by their bits whatever type the constants have.
    switch (static_cast<uint32_t>(result)) {
    case static_cast<uint32_t>(S_REDISCOVERED):
        log.Print(kDetailLevel, " GetDIScanDeviceSettings:S_REDISCOVERED - %s", address.c_str());
        return;
    case static_cast<uint32_t>(E_REDISCOVERY_MUTEX_FAIL_ALT):
    case static_cast<uint32_t>(E_REDISCOVERY_MUTEX_FAIL):
        log.PrintString(kProgressLevel, " GetDIScanDeviceSettings:REDISCOVERY PROBLEM: E_REDISCOVERY_MUTEX_FAIL");
        return;
    case static_cast<uint32_t>(E_DEVICE_NOT_FOUND):
        log.PrintString(kProgressLevel, " GetDIScanDeviceSettings:REDISCOVERY PROBLEM: E_DEVICE_NOT_FOUND");
        return;
    case static_cast<uint32_t>(E_NO_NETWORK_DATA):
        log.PrintString(kProgressLevel, " GetDIScanDeviceSettings:REDISCOVERY PROBLEM: E_NO_NETWORK_DATA");
        return;
    default:
        // A result that gives an address but has no case of its own is no problem and logs
        // nothing.
        if (!RediscoveryGivesAddress(result))
            log.Print(kProgressLevel, " GetDIScanDeviceSettings:REDISCOVERY PROBLEM: Unknown error - %s: %s", "PortID",
                      address.c_str());
    }
}

// The network I/O name, or empty when the per-user settings key cannot be had.
std::string NetworkIOName(CLog& log, HKEY classKey, const char* instance, const std::string& deviceData,
                          const std::string& model, const char* deviceName)
{
    UniqueRegKey settingsKey = OpenSettingsKey(log, classKey, instance);
    if (!settingsKey) return {};
    // Borrows the settings key, which must stay open until the rediscovery has returned. The last
    // field joins instance and model: instance 0003 with model M20 gives 0003_M20.
    const DeviceSettingsPlaces places{classKey, deviceData, settingsKey.get(), std::string(instance) + "_" + model};
    const NetworkPortID port = GetNetworkPortID(log, places);
    LogRediscovery(log, port.result, port.address);

    std::string portNumber;
    const bool portFound = GetRegistryData(log, classKey, deviceData, "PortNumber", kPortNumberRoom, &portNumber) == S_OK;
    if (portFound)
        log.Print(kDetailLevel, " GetDIScanDeviceSettings:%s is %s", "PortNumber", portNumber.c_str());
    else
        log.Print(kDetailLevel, " GetDIScanDeviceSettings:Port Number: %s not found", "PortNumber");

    // Both halves are needed to build the name: address unit7 with port 5000 gives
    // \name:unit7\port:5000.
    if (RediscoveryGivesAddress(port.result) && portFound) {
        const std::string ioName = "\\name:" + port.address + "\\port:" + portNumber;
        log.Print(kProgressLevel, "GetDIScanDeviceSettings: After Rediscovery: pszCreateFileName2: %s", ioName.c_str());
        return ioName;
    }
    log.Print(kProgressLevel, "GetDIScanDeviceSettings: REDISCOVERY FAILED; original address was: pszCreateFileName2: %s",
              deviceName);
    // Without an address or a port number the caller's own name is handed back, so the result is
    // not empty and the connection is still tried with it.
    return deviceName;
}

// The settings of the matched instance `instance`, and its I/O name.
DeviceSettingsResult ReadMatchedInstance(CLog& log, HKEY classKey, DWORD index, const char* instance,
                                         const std::string& matchedText, bool networked, const char* deviceName)
{
    DeviceSettingsResult result;
    // The name comes from an enumeration buffer of the same room as this field, so it is kept
    // whole.
    CopyBounded(result.settings.m_szInstance, instance, sizeof result.settings.m_szInstance);
    const std::string deviceData = std::string(instance) + "\\DeviceData";
    std::string friendlyName;
    GetRegistryData(log, classKey, instance, "DriverDesc", kSettingTextRoom, &friendlyName);
    log.Print(kProgressLevel, "GetDIScanDeviceSettings: Match  idx %d  Reg Port  %s  CreateFileName %s Friendlyname %s",
              static_cast<int>(index), instance, matchedText.c_str(), friendlyName.c_str());
    log.Print(kProgressLevel, "GetDIScanDeviceSettings: DeviceDataPath %s", deviceData.c_str());
    log.PrintString(kProgressLevel, "GetDIScanDeviceSettings: ImgLog, is Image Logging activated?");

    ReadSwitch(log, classKey, deviceData, kImgLog, &result.settings);
    // Read for its log line alone; the text is dropped.
    ReadText(log, classKey, deviceData, kMovraClsid);
    // Has to be read before the network step below, which names the device's per-user settings by
    // it.
    const std::string model = ReadText(log, classKey, deviceData, kModelString);
    for (const SwitchRead& read : kLaterSwitches) ReadSwitch(log, classKey, deviceData, read, &result.settings);

    if (!networked) {
        // The caller's name is used, not the registry text, which may be longer since only its
        // beginning had to match.
        result.ioName = deviceName;
        log.Print(kProgressLevel, "GetDIScanDeviceSettings: pszCreateFileName2: %s", deviceName);
        return result;
    }
    result.ioName = NetworkIOName(log, classKey, instance, deviceData, model, deviceName);
    return result;
}

// The enumeration stopped by a registry that failed to read, not by its end.
DeviceSettingsResult UnreadInstances(CLog& log, DWORD index, LSTATUS status)
{
    log.Print(kErrorLevel, "GetDIScanDeviceSettings: the instances could not be read at idx %d: status %d",
              static_cast<int>(index), static_cast<int>(status));
    DeviceSettingsResult unread;
    // Carries the status out with settings left at their defaults, so that the caller can tell a
    // failed registry from an absent device.
    unread.registryStatus = status;
    return unread;
}

// Compares without regard to case, and the registry text may run on past the name: ABCD matches
// the name abc, but AB does not. An empty name has length 0 and matches any text.
bool BeginsWithName(const std::string& text, const char* deviceName)
{
    const size_t length = std::strlen(deviceName);
    return text.size() >= length && strncasecmp(text.c_str(), deviceName, length) == 0;
}

}  // namespace

DeviceSettingsResult GetDIScanDeviceSettings(CLog& log, const char* deviceName)
{
    log.Print(kProgressLevel, "GetDIScannerDeviceSettings -  CreateFileName %s", deviceName);
    UniqueRegKey classKey(SetupDiOpenClassRegKey(&GUID_DEVCLASS_IMAGE, KEY_READ));
    // SetupDiOpenClassRegKey reports failure by this value and not by null, so a null test would
    // miss it.
    if (classKey.get() == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE)) {
        // Taken before the log call, which could change the thread's last error.
        const DWORD error = GetLastError();
        log.Print(kErrorLevel, "GetDIScannerDeviceSettings -  SetupDiOpenClassRegKey  KEY_READ problem %ld 0x%X",
                  static_cast<long>(error), static_cast<unsigned>(error));
        DeviceSettingsResult unread;
        // A class key that does not exist means that no such device is installed, so the status
        // stays ERROR_SUCCESS; any other error, such as access denied, is passed on.
        if (error != ERROR_FILE_NOT_FOUND) unread.registryStatus = static_cast<LSTATUS>(error);
        return unread;
    }
    // Has no count to run to: it ends at a match, at the end of the keys or at an error.
    for (DWORD index = 0;; ++index) {
        char instance[kInstanceNameRoom];
        // Set anew on each pass because the enumeration overwrites it with the length of the name
        // found. After 0003 it would be 4, too small for the next four-digit name with its NUL,
        // and that instance would be passed over.
        DWORD length = sizeof instance;
        const LSTATUS status =
            RegEnumKeyExA(classKey.get(), index, instance, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA) continue;  // no instance has so long a name
        if (status == ERROR_NO_MORE_ITEMS) break;
        // Returns instead of trying the next index, since an error that persists would keep the
        // loop running without end.
        if (status != ERROR_SUCCESS) return UnreadInstances(log, index, status);

        const std::string deviceData = std::string(instance) + "\\DeviceData";
        DWORD ioType = 0;
        const bool ioTypeRead = GetRegistryDword(classKey.get(), deviceData, "MovraIOType", &ioType);
        // An instance whose type cannot be read is treated as local and matched by its
        // CreateFileName.
        const bool networked = ioTypeRead && ioType == kNetworkIOType;
        // Declared inside the loop, so that after a failed read the text of an earlier instance
        // cannot be matched again.
        std::string text;
        if (networked) {
            // The network text lies in the device data subkey, while CreateFileName below is read
            // from the instance key itself.
            GetRegistryData(log, classKey.get(), deviceData, "NetworkDeviceID", kSettingTextRoom, &text);
            log.Print(kDetailLevel, "GetDIScanDeviceSettings: idx %d - registry %s is %s, desired deviceName is %s",
                      static_cast<int>(index), "NetworkDeviceID", text.c_str(), deviceName);
        } else {
            GetRegistryData(log, classKey.get(), instance, "CreateFileName", kSettingTextRoom, &text);
            log.Print(kDetailLevel,
                      ioTypeRead ? "GetDIScanDeviceSettings: idx %d  registry CreateFilename %s desired deviceName is %s"
                                 : "idx %d  registry CreateFilename %s desired deviceName is %s",
                      static_cast<int>(index), text.c_str(), deviceName);
        }
        if (!BeginsWithName(text, deviceName)) {
            log.Print(kProgressLevel, "GetDIScanDeviceSettings:Not a Match  idx %d  Reg CreateFileName  %s  desired device is %s",
                      static_cast<int>(index), text.c_str(), deviceName);
            continue;
        }
        // The first match wins: later instances that begin with the same name are not looked at.
        return ReadMatchedInstance(log, classKey.get(), index, instance, text, networked, deviceName);
    }
    // The keys ran out without a match: an empty I/O name with ERROR_SUCCESS, meaning the registry
    // was read but does not describe the device.
    return {};
}
