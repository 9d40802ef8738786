// What the device can do, written to its registry settings so that other
// software on the machine reads the device's features without opening it.
// The stored model text is the switch: the values are written when it
// differs, so a model seen once is not written again.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "driver/driver_log_levels.h"
#include "driver/registry_data.h"
#include "driver/scanner.h"
#include "platform/device_class_key.h"

namespace {

// The stored model text is compared over the model field's characters and
// read back into a room that holds the longest model written and its NUL.
constexpr size_t kModelCompared = MODEL_NUMBER_LENGTH;
constexpr size_t kModelStringRoom = MODEL_NUMBER_LENGTH + 1;
// A flatbed or feeder at least 14 inches long (1/300 inch) takes legal paper.
constexpr DWORD kLegalHeight = 4199;
// LoadSettingsOnce moves from its first state to its second at the first full write.
constexpr DWORD kLoadSettingsFirst = 1;
constexpr DWORD kLoadSettingsDone = 2;

bool ValueExists(HKEY key, const char* name)
{
    DWORD size = 0;
    return RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

// The largest depth of the list, up to its first zero.
DWORD MaxPixelDepth(const SCANNER_CAPABILITIES& caps)
{
    DWORD depth = 0;
    for (BYTE entry : caps.byColorBitsPerChannel) {
        if (entry == 0) break;
        depth = std::max<DWORD>(depth, entry);
    }
    return depth;
}

DWORD ScanButtons(DWORD destinations) { return std::min<DWORD>(destinations, 2); }

// Copies one record from the scan job client into the session's copy,
// whatever the client answered; E_FAIL when it failed.
template <typename Record>
HRESULT CopyRecord(NembroScan& client, nembro_status (NembroScan::*get)(Record*), Record& copy)
{
    Record buffer{};
    const nembro_status status = (client.*get)(&buffer);
    copy = buffer;
    return status == NEMBRO_SUCCESS ? S_OK : E_FAIL;
}

}  // namespace

HRESULT CScanner::SetUpCaps(SessionState& state)
{
    NembroScan& client = *state.pNembroScan;
    // Records live on the stack, so no buffer can be missing: the only
    // failure is the client's, reported as such.
    HRESULT result = CopyRecord(client, &NembroScan::GetCompressionCapabilities, state.CompressionCaps);
    if (result == S_OK) result = CopyRecord(client, &NembroScan::GetAdfCapabilities, state.ADFCaps);
    if (result == S_OK) result = CopyRecord(client, &NembroScan::GetAdf2Capabilities, state.ADF2Caps);
    if (result == S_OK) result = CopyRecord(client, &NembroScan::GetAdf3Capabilities, state.ADF3Caps);
    if (result == S_OK) result = CopyRecord(client, &NembroScan::GetControlPanelCapabilities, state.ControlPanelCaps);
    return result;
}

HRESULT CScanner::StoreMovraCaps(DWORD hSession, SessionState& state)
{
    const char* modelBytes = reinterpret_cast<const char*>(state.ScanCaps.byModelNumber);
    const std::string model(modelBytes, strnlen(modelBytes, sizeof state.ScanCaps.byModelNumber));
    if (model.empty()) {
        m_pLog->PrintString(kErrorLevel, "StoreMovraCaps: Empty Model String ... returning");
        return E_FAIL;
    }
    UniqueRegKey classKey(SetupDiOpenClassRegKey(&GUID_DEVCLASS_IMAGE, KEY_READ));
    if (classKey.get() == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE) || !classKey) {
        m_pLog->PrintString(kErrorLevel, "StoreMovraCaps: Couldn't open Imaging Class Key");
        return E_FAIL;
    }
    const std::string dataPath = std::string(state.Settings.m_szInstance) + "\\DeviceData";
    HKEY opened = nullptr;
    if (RegOpenKeyExA(classKey.get(), dataPath.c_str(), 0, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, &opened) !=
        ERROR_SUCCESS) {
        m_pLog->PrintString(kErrorLevel, "StoreMovraCaps: Couln't open DeviceData Key with Read|Write");
        return S_OK;
    }
    UniqueRegKey data(opened);

    // A text that does not end within the room counts as unreadable.
    char stored[kModelStringRoom + 1] = {};
    DWORD size = kModelStringRoom;
    DWORD type = 0;
    const bool read = RegQueryValueExA(data.get(), "ModelString", nullptr, &type, reinterpret_cast<BYTE*>(stored),
                                       &size) == ERROR_SUCCESS &&
                      type == REG_SZ && strnlen(stored, size) < kModelStringRoom;
    if (!read) {
        m_pLog->PrintString(kProgressLevel, "StoreMovraCaps: Couldn't read ModelString");
    } else if (strncasecmp(stored, model.c_str(), kModelCompared) == 0) {
        m_pLog->PrintString(kProgressLevel, "StoreMovraCaps: No change in ModelString - skipping update");
        return S_OK;
    } else {
        m_pLog->Print(kProgressLevel, "StoreMovraCaps: ModelString changed - old:%s, new:%s", stored, model.c_str());
    }

    const HRESULT setUp = SetUpCaps(state);
    if (setUp != S_OK) {
        m_pLog->Print(kErrorLevel, "StoreMovraCaps: Error in SetUpCaps %x", static_cast<unsigned>(setUp));
        return setUp;
    }

    auto write = [&](const char* name, DWORD value) {
        RegSetValueExA(data.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        m_pLog->Print(kProgressLevel, "StoreMovraCaps: Set %s = %d", name, static_cast<int>(value));
    };
    write("HWCompressionTypesSupported", state.CompressionCaps.dwTypesOfCompression);
    write("HWCompressionTypeDefault", state.CompressionCaps.dwDefaultCompressionType);
    write("HWMaxPixelDepth", MaxPixelDepth(state.ScanCaps));
    write("HWLegalConfigSupported",
          state.ScanCaps.dwMaximumHeight > kLegalHeight || state.ADFCaps.dwMaximumHeight > kLegalHeight ? 1 : 0);

    DWORD errorCode = 0;
    DWORD adf = 0;
    if (SUCCEEDED(ADFSupport(hSession, &adf, &errorCode)))
        m_pLog->Print(kProgressLevel, "StoreMovraCaps  dwADFSupported %d", static_cast<int>(adf));
    write("ADFSupported", adf);
    const bool hasFeeder = state.ADF2Caps.byHasADF || state.ADF3Caps.byHasADF;
    write("ADFDuplexSupported", hasFeeder && (state.ADF3Caps.dwADFOptionsSupported & DUPLEX) ? 1 : 0);
    write("HasADFDuplexSwitch", state.ADF3Caps.byHasADF && state.ADF3Caps.byHasHWDuplexToggle ? 1 : 0);
    write("HWExtendedLampSupported", 0);
    DWORD qpx = 0;
    if (SUCCEEDED(QPXSupport(hSession, &qpx, &errorCode)))
        m_pLog->Print(kProgressLevel, "StoreMovraCaps  dwQPXSupported %d", static_cast<int>(qpx));
    write("TMASupported", qpx);
    // Without a control panel an existing answer, perhaps the installer's, stays.
    if (state.ControlPanelCaps.byHasControlPanel)
        write("HasScanButton", ScanButtons(state.ControlPanelCaps.dwDestinationListEntries));
    else if (!ValueExists(data.get(), "HasScanButton"))
        write("HasScanButton", 0);
    RegSetValueExA(data.get(), "ModelString", 0, REG_SZ, reinterpret_cast<const BYTE*>(model.c_str()),
                   static_cast<DWORD>(model.size() + 1));
    m_pLog->Print(kProgressLevel, "StoreMovraCaps: Set ModelString = %s", model.c_str());

    DWORD loadOnce = 0;
    DWORD loadSize = sizeof loadOnce;
    DWORD loadType = 0;
    if (RegQueryValueExA(data.get(), "LoadSettingsOnce", nullptr, &loadType, reinterpret_cast<BYTE*>(&loadOnce),
                         &loadSize) != ERROR_SUCCESS ||
        loadType != REG_DWORD || loadSize != sizeof loadOnce) {
        m_pLog->PrintString(kProgressLevel, "StoreMovraCaps: LoadSettingsOnce not registry (OK, do it every time)");
    } else {
        m_pLog->Print(kProgressLevel, "StoreMovraCaps: LoadSettingsOnce in registry %d", static_cast<int>(loadOnce));
        if (loadOnce == kLoadSettingsFirst) {
            const DWORD done = kLoadSettingsDone;
            RegSetValueExA(data.get(), "LoadSettingsOnce", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&done),
                           sizeof done);
            m_pLog->Print(kProgressLevel, "StoreMovraCaps: Set LoadSettingsOnce = %d", static_cast<int>(done));
        }
    }
    return setUp;
}
