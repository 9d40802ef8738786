// scan: a host of the driver. It creates the scanner object as an imaging
// application does, through CoCreateInstance, which loads the registered
// driver library, and drives it through the toolkit interfaces alone: open a
// session on a device, lock it, read its capabilities, set the parameters,
// scan each page into a file, stop, unlock and close.
//
// The registry says where the driver library is (its registration) and which
// devices exist (their installation); on Linux it is the registry of the
// state folder ($QVAIO_ROOT).
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "diag/error_names.h"
#include "platform/com_ptr.h"
#include "platform/device_class_key.h"
#include "platform/last_error.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "toolkit.h"
#include "tools/scan/host_system.h"
#include "tools/scan/interruption.h"
#include "tools/scan/page_file.h"
#include "tools/scan/page_format.h"
#include "tools/scan/tool_text.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr DWORD kIOTypeUsb = 1;
constexpr DWORD kIOTypeNetwork = 5;
// How long to wait, by default, for a device that another scan holds: long
// enough for a queue of scans of a page each.
constexpr unsigned kLockTimeoutMs = 60000;
constexpr unsigned kMaxLockTimeoutMs = 3600000;
// Rows asked of the driver per read, in a buffer of at most
// kReadBufferBytes unless one row is larger: what the tool holds of a page.
constexpr size_t kRowsPerRead = 16;
constexpr size_t kReadBufferBytes = size_t{1} << 20;
// Reads in a row that bring nothing and do not end the page, after which the
// device is taken to have stopped sending it: the driver answers such a read
// only after waiting on the device several times itself.
constexpr int kMaxEmptyReads = 4;
// Bounds on what the options may ask.
constexpr unsigned kMaxResolution = 2400;
constexpr unsigned kMaxPages = 500;
// Bounds on the geometry the driver answers: a row far wider than any
// scanner's (a 2400 dpi colour row 145 inches wide), and PNG's most rows.
constexpr uint32_t kMaxRowBytes = uint32_t{1} << 20;
constexpr uint32_t kMaxRows = 0x7FFFFFFF;
constexpr char kClassKeyOfScanner[] = "CLSID\\{CC6DDB0E-0ACA-450b-80ED-46061239A3C2}\\InprocServer32";

struct Options {
    std::string device;  // empty: the driver's default device
    DWORD ioType = kIOTypeNetwork;
    unsigned resolution = 100;
    DWORD mode = T_COLOR;
    DWORD compression = COMPRESSION_NONE;
    WORD method = SCAN_METHOD_FLATBED;
    bool duplex = false;
    std::optional<std::array<DWORD, 4>> area;  // left, top, width, height in 1/300 inch
    std::string output = "scan.png";
    std::string driver;  // empty: the registered library
    bool png = true;
    bool list = false;
    bool registerOnly = false;
    unsigned lockTimeoutMs = kLockTimeoutMs;
};

void PrintHelp()
{
    std::cout <<
        "usage: scan [OPTIONS]\n"
        "Scans pages from a device the registry describes, through the driver library.\n\n"
        "  --device NAME          device name: a network device's NetworkDeviceID or a USB device path\n"
        "                         (default: the driver's default device)\n"
        "  --io usb|network       how the device is attached (default network)\n"
        "  --resolution DPI       dots per inch, 1 to 2400 (default 100)\n"
        "  --mode colour|grey     (default colour)\n"
        "  --area L,T,W,H         the window in 1/300 inch (default: the whole flatbed)\n"
        "  --compression none|jpeg   how the pages travel (default none)\n"
        "  --source flatbed|feeder|duplex|adapter-positive|adapter-negative   (default flatbed)\n"
        "  --output FILE          the page's file (default scan.png); feeder jobs number their pages\n"
        "                         FILE-1.png, FILE-2.png...; a name ending in .pnm writes PNM; an existing\n"
        "                         device or FIFO is written as it is, every page in turn; - writes PNM\n"
        "                         to the standard output\n"
        "  --wait MS              how long to wait for a device another scan holds (default 60000)\n"
        "  --driver PATH --register   register the driver library at PATH, then exit\n"
        "  --list                 list the devices the registry describes, then exit\n"
        "  --help                 this text\n";
}

bool ParseUnsigned(const std::string& text, unsigned max, unsigned* value)
{
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || v == 0 || v > max) return false;
    *value = static_cast<unsigned>(v);
    return true;
}

bool ParseArea(const std::string& text, std::array<DWORD, 4>* area)
{
    unsigned values[4] = {};
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u,%u,%u,%u%c", &values[0], &values[1], &values[2], &values[3], &tail) != 4)
        return false;
    for (int i = 0; i < 4; ++i) (*area)[i] = values[i];
    return (*area)[2] > 0 && (*area)[3] > 0;
}

// Options from the arguments after the program's name, or nothing after a
// usage message.
std::optional<Options> ParseOptions(const std::vector<std::string>& args)
{
    Options o;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto next = [&](std::string* value) {
            if (i + 1 >= args.size()) return false;
            *value = args[++i];
            return true;
        };
        std::string v;
        if (arg == "--help") {
            PrintHelp();
            std::exit(0);
        } else if (arg == "--list") {
            o.list = true;
        } else if (arg == "--register") {
            o.registerOnly = true;
        } else if (arg == "--device" && next(&v)) {
            o.device = v;
        } else if (arg == "--io" && next(&v) && (v == "usb" || v == "network")) {
            o.ioType = v == "usb" ? kIOTypeUsb : kIOTypeNetwork;
        } else if (arg == "--resolution" && next(&v) && ParseUnsigned(v, kMaxResolution, &o.resolution)) {
        } else if (arg == "--mode" && next(&v) && (v == "colour" || v == "color" || v == "grey" || v == "gray")) {
            o.mode = v[0] == 'c' ? T_COLOR : T_GREYSCALE;
        } else if (arg == "--area" && next(&v) && ParseArea(v, &o.area.emplace())) {
        } else if (arg == "--compression" && next(&v) && (v == "none" || v == "jpeg")) {
            o.compression = v == "none" ? COMPRESSION_NONE : COMPRESSION_JPEG;
        } else if (arg == "--source" && next(&v)) {
            struct Source {
                const char* name;
                WORD method;
                bool duplex;
            };
            static constexpr Source kSources[] = {
                {"flatbed", SCAN_METHOD_FLATBED, false}, {"feeder", SCAN_METHOD_ADF, false},
                {"duplex", SCAN_METHOD_ADF, true}, {"adapter-positive", SCAN_METHOD_QPX_POSITIVE, false},
                {"adapter-negative", SCAN_METHOD_QPX_NEGATIVE, false},
            };
            const Source* found = nullptr;
            for (const Source& s : kSources)
                if (v == s.name) found = &s;
            if (!found) {
                std::cerr << "scan: unknown source " << v << "\n";
                return std::nullopt;
            }
            o.method = found->method;
            o.duplex = found->duplex;
        } else if (arg == "--output" && next(&v) && !v.empty()) {
            o.output = v;
        } else if (arg == "--wait" && next(&v) && ParseUnsigned(v, kMaxLockTimeoutMs, &o.lockTimeoutMs)) {
        } else if (arg == "--driver" && next(&v)) {
            o.driver = v;
        } else {
            std::cerr << "scan: bad option " << arg << " (see --help)\n";
            return std::nullopt;
        }
    }
    o.png = o.output != kStandardOutputName &&
            !(o.output.size() >= 4 && o.output.compare(o.output.size() - 4, 4, ".pnm") == 0);
    return o;
}

// ---- The registry

// A text value of the key at `path` below `root`; empty when it is missing,
// is no text or does not fit the room.
std::string TextValue(HKEY root, const std::string& path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    char buffer[512] = {};
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    const LSTATUS rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
    return std::string(buffer, strnlen(buffer, size));
}

std::optional<DWORD> DwordValue(HKEY root, const std::string& path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD value = 0, size = sizeof value, type = 0;
    const LSTATUS rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return std::nullopt;
    return value;
}

// A device instance of the Imaging class, as an installation describes it.
struct DescribedDevice {
    std::string instance;
    bool networked;
    std::string name;  // what the driver matches a device name against
    std::string address;
    std::string model;
};

// Why the registry could not be read, for the failures that say so; null
// for any other status (a class key that is missing, which describes no
// device).
const char* UnreadRegistryCause(LSTATUS status)
{
    struct Cause {
        LSTATUS status;
        const char* text;
    };
    static constexpr Cause kCauses[] = {
        {ERROR_REGISTRY_CORRUPT, "it holds no registry that can be read"},
        {ERROR_REGISTRY_IO_FAILED, "the system could not read it"},
        {ERROR_ACCESS_DENIED, "its folder is not this user's alone"},
        {ERROR_TIMEOUT, "another program held it too long"},
    };
    for (const Cause& c : kCauses)
        if (c.status == status) return c.text;
    return nullptr;
}

// The instances of the Imaging class key, which is opened as the driver
// opens it; `unread` says why the registry could not be read, when it could
// not.
struct DeviceList {
    std::vector<DescribedDevice> devices;
    const char* unread = nullptr;
};

DeviceList DescribedDevices()
{
    DeviceList list;
    const HKEY classKey = SetupDiOpenClassRegKey(&GUID_DEVCLASS_IMAGE, KEY_READ);
    if (classKey == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE)) {
        list.unread = UnreadRegistryCause(static_cast<LSTATUS>(GetLastError()));
        return list;
    }
    for (DWORD index = 0;; ++index) {
        char instance[260];
        DWORD length = sizeof instance;
        const LSTATUS rc = RegEnumKeyExA(classKey, index, instance, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) {
            list.unread = UnreadRegistryCause(rc);
            break;
        }
        const std::string data = std::string(instance) + "\\DeviceData";
        DescribedDevice d{instance, DwordValue(classKey, data, "MovraIOType") == kIOTypeNetwork, {}, {}, {}};
        d.name = d.networked ? TextValue(classKey, data, "NetworkDeviceID") : TextValue(classKey, instance, "CreateFileName");
        if (d.networked) d.address = TextValue(classKey, data, "PortID");
        d.model = TextValue(classKey, data, "ModelString");
        list.devices.push_back(std::move(d));
    }
    RegCloseKey(classKey);
    return list;
}

// The registry could not be read: why, and where it is kept.
int ReportUnreadRegistry(const char* cause)
{
    std::cerr << "scan: the registry that describes the devices could not be read: "
              << RegistryRootPlace(HKEY_LOCAL_MACHINE) << ": " << cause << "\n";
    return kExitFailure;
}

void PrintDevices(std::ostream& out, const std::vector<DescribedDevice>& devices)
{
    for (const DescribedDevice& d : devices) {
        out << d.instance << "  " << (d.networked ? "network" : "usb    ") << "  " << d.name;
        if (d.networked) out << "  at " << d.address;
        if (!d.model.empty()) out << "  (" << d.model << ")";
        out << "\n";
    }
    if (devices.empty()) out << "no devices are described\n";
}

int ListDevices()
{
    const DeviceList list = DescribedDevices();
    if (list.unread) return ReportUnreadRegistry(list.unread);
    PrintDevices(std::cout, list.devices);
    return 0;
}

// Whether the driver finds a described device for `name`: one whose name
// begins with it, in any letter case, as the driver matches them.
bool Describes(const std::vector<DescribedDevice>& devices, const std::string& name)
{
    return std::any_of(devices.begin(), devices.end(), [&](const DescribedDevice& d) {
        const auto same = [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        };
        return d.name.size() >= name.size() && std::equal(name.begin(), name.end(), d.name.begin(), same);
    });
}

// ---- Errors

std::string HResultName(HRESULT hr)
{
    for (const MovraErrorName& e : MovraErrorNames)
        if (e.result == hr) return e.name;
    struct Common {
        HRESULT hr;
        const char* name;
    };
    static constexpr Common kCommon[] = {{S_OK, "S_OK"},           {E_FAIL, "E_FAIL"},
                                         {E_POINTER, "E_POINTER"}, {E_NOTIMPL, "E_NOTIMPL"},
                                         {E_NOINTERFACE, "E_NOINTERFACE"}};
    for (const Common& c : kCommon)
        if (c.hr == hr) return c.name;
    return "an HRESULT without a name";
}

// A failed step: what was done, the HRESULT and the toolkit code by name.
int Failed(const char* step, HRESULT hr, DWORD code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
    std::cerr << "scan: " << step << " failed: " << hex << " " << HResultName(hr) << ", " << TerrCodeName(code)
              << " (" << code << ")\n";
    return kExitFailure;
}

// ---- Page files

std::string PageName(const Options& o, unsigned page, bool numbered)
{
    if (!numbered) return o.output;
    const size_t dot = o.output.rfind('.');
    const std::string stem = dot == std::string::npos ? o.output : o.output.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : o.output.substr(dot);
    return stem + "-" + std::to_string(page) + ext;
}

// ---- Progress

class Progress {
public:
    Progress() : terminal_(MessagesGoToTerminal()) {}
    void Rows(unsigned page, uint32_t done, uint32_t total)
    {
        if (!terminal_ || total == 0) return;
        constexpr int kWidth = 40;
        const int filled = static_cast<int>(uint64_t{done} * kWidth / total);
        std::fprintf(stderr, "\rpage %u [%-*s] %u/%u rows", page, kWidth, std::string(filled, '#').c_str(), done, total);
        std::fflush(stderr);
    }
    // The bar ends where the page was given up.
    void Abandoned()
    {
        if (terminal_) std::fprintf(stderr, "\n");
    }
    void PageDone(unsigned page, uint32_t rows, const std::string& file)
    {
        if (terminal_) std::fprintf(stderr, "\n");
        std::fprintf(stderr, "page %u: %u rows to %s\n", page, rows, file.c_str());
    }

private:
    bool terminal_;
};

// ---- The scan

std::string RegisteredDriver()
{
    return TextValue(HKEY_CLASSES_ROOT, kClassKeyOfScanner, nullptr);
}

// Device names are ASCII texts, which widen unit by unit.
std::basic_string<WCHAR> Wide(const std::string& text) { return std::basic_string<WCHAR>(text.begin(), text.end()); }

class Scanner {
public:
    explicit Scanner(IScanner* scanner) : scanner_(scanner) {}
    ~Scanner()
    {
        DWORD code = 0;
        // A job that a failure left running is ended on the device first.
        if (scanning_) scanner_->StopScan(session_, &code);
        if (locked_) {
            scanner_->UnlockScanner(session_, &code);
            SetHeldDeviceLock({});
        }
        if (opened_) scanner_->CloseScannerSession(session_, &code);
    }
    HRESULT Open(const Options& o, DWORD* code)
    {
        device_ = o.device;
        std::basic_string<WCHAR> name = Wide(o.device);
        const HRESULT hr = scanner_->OpenScannerSession(name.data(), o.ioType, &session_, code);
        opened_ = session_ != 0;
        return hr;
    }
    HRESULT Lock(DWORD timeoutMs, DWORD* code)
    {
        const HRESULT hr = scanner_->LockScanner(session_, 0, timeoutMs, code);
        locked_ = hr == S_OK;
        if (locked_) SetHeldDeviceLock(device_);
        return hr;
    }
    HRESULT Start(DWORD* code)
    {
        const HRESULT hr = scanner_->StartScan(session_, code);
        scanning_ = scanning_ || hr == S_OK;
        return hr;
    }
    HRESULT Stop(DWORD* code)
    {
        scanning_ = false;
        return scanner_->StopScan(session_, code);
    }
    DWORD session() const { return session_; }

private:
    IScanner* scanner_;
    std::string device_;
    DWORD session_ = 0;
    bool opened_ = false;
    bool locked_ = false;
    bool scanning_ = false;
};

// ---- Limits of the device

// What the device reports of the source that a scan method uses: the range
// of resolutions and of the window, in dots per inch and 1/300 inch.
struct SourceLimits {
    const char* source;
    WORD minResolution, maxXResolution, maxYResolution;
    DWORD minWidth, maxWidth, minHeight, maxHeight;
};

template <typename Caps>
SourceLimits LimitsOf(const char* source, const Caps& c)
{
    return {source,       c.wMinimumResolution, c.wMaximumXResolution, c.wMaximumYResolution,
            c.dwMinimumWidth, c.dwMaximumWidth,     c.dwMinimumHeight,     c.dwMaximumHeight};
}

// The limits in the capability record that `get` of the object's `Interface`
// answers; nothing when the driver does not answer it.
template <typename Interface, typename Caps>
std::optional<SourceLimits> AskedLimits(IScanner* scanner, DWORD session, const IID& iid,
                                        HRESULT (Interface::*get)(DWORD, Caps*, DWORD*), const char* source)
{
    ComPtr<Interface> object;
    Caps caps{};
    DWORD code = 0;
    if (scanner->QueryInterface(iid, reinterpret_cast<void**>(object.put())) != S_OK ||
        (object.get()->*get)(session, &caps, &code) != S_OK)
        return std::nullopt;
    return LimitsOf(source, caps);
}

// The limits of the method's source, from its capability record.
std::optional<SourceLimits> SourceLimitsOf(IScanner* scanner, DWORD session, WORD method,
                                           const SCANNER_CAPABILITIES& flatbed)
{
    if (method == SCAN_METHOD_FLATBED) return LimitsOf("flatbed", flatbed);
    if (method == SCAN_METHOD_ADF)
        return AskedLimits(scanner, session, IID_IADF3, &IADF3::GetADF3Capabilities, "feeder");
    return AskedLimits(scanner, session, IID_IQPX, &IQPX::GetQPXCapabilities, "transparent-media adapter");
}

// Whether `resolution` is one that the resolution list of the method offers
// for the scan mode at 8 bits a channel; true when the device keeps no list
// (the capability record's range is then all it tells) or none for the mode.
// *offered gets the ranges of the mode that do not hold it.
bool OffersResolution(const RES_CAPABILITIES& r, DWORD mode, unsigned resolution, std::string* offered)
{
    if (r.dwUseLegacyValues == USE_LEGACY_VALUES) return true;
    bool listed = false;
    // One entry of either list, a continuous range being one of step 1.
    const auto offers = [&](const auto& entry, unsigned step) {
        const BYTE* depths = entry.byBitsPerChannel;
        if (!(entry.dwScanModesSupported & mode) ||
            std::find(depths, depths + BITS_PER_CHANNEL_ENTRIES, BYTE{8}) == depths + BITS_PER_CHANNEL_ENTRIES)
            return false;
        const unsigned low = std::max(entry.wMinimumXResolution, entry.wMinimumYResolution);
        const unsigned high = std::min(entry.wMaximumXResolution, entry.wMaximumYResolution);
        if (resolution >= low && resolution <= high && (resolution - low) % step == 0) return true;
        listed = true;
        *offered += (offered->empty() ? "" : ", ") + std::to_string(low) + " to " + std::to_string(high);
        if (step > 1) *offered += " in steps of " + std::to_string(step);
        return false;
    };
    const unsigned discrete = std::min<unsigned>(r.wDiscreteResolutionCount, MAX_DISCRETE_RESOLUTIONS);
    for (unsigned i = 0; i < discrete; ++i)
        if (offers(r.DiscreteResolutions[i], std::max<unsigned>(r.DiscreteResolutions[i].wMultiplier, 1))) return true;
    const unsigned continuous = std::min<unsigned>(r.wContinuousResolutionCount, MAX_CONTINUOUS_RESOLUTIONS);
    for (unsigned i = 0; i < continuous; ++i)
        if (offers(r.ContinuousResolutions[i], 1)) return true;
    return !listed;
}

// After the device refused the page's geometry: each asked value that lies
// outside what the device reports for the source, with that range; false
// when none does.
bool ExplainRefusedGeometry(IScanner* scanner, DWORD session, const Options& o, const SCANNER_PARAMETERS& p,
                            const SCANNER_CAPABILITIES& flatbed)
{
    const std::optional<SourceLimits> limits = SourceLimitsOf(scanner, session, o.method, flatbed);
    if (!limits) return false;
    const SourceLimits& l = *limits;
    bool told = false;
    const auto tell = [&](const std::string& what) {
        std::cerr << "scan: " << what << " that the device reports for its " << l.source << "\n";
        told = true;
    };
    const unsigned highest = std::min(l.maxXResolution, l.maxYResolution);
    if (o.resolution < l.minResolution || o.resolution > highest)
        tell("the resolution " + std::to_string(o.resolution) + " dpi is outside the " +
             std::to_string(l.minResolution) + " to " + std::to_string(highest) + " dpi");
    const auto range = [](DWORD low, DWORD high) {
        return std::to_string(low) + " to " + std::to_string(high) + " (in 1/300 inch)";
    };
    if (p.dwWidth < l.minWidth || p.dwWidth > l.maxWidth)
        tell("the window's width " + std::to_string(p.dwWidth) + " is outside the widths " + range(l.minWidth, l.maxWidth));
    else if (uint64_t{p.dwLeft} + p.dwWidth > l.maxWidth)
        tell("the window's right edge " + std::to_string(uint64_t{p.dwLeft} + p.dwWidth) + " is beyond the width " +
             std::to_string(l.maxWidth) + " (in 1/300 inch)");
    if (p.dwLength < l.minHeight || p.dwLength > l.maxHeight)
        tell("the window's height " + std::to_string(p.dwLength) + " is outside the heights " +
             range(l.minHeight, l.maxHeight));
    else if (uint64_t{p.dwTop} + p.dwLength > l.maxHeight)
        tell("the window's bottom edge " + std::to_string(uint64_t{p.dwTop} + p.dwLength) + " is beyond the height " +
             std::to_string(l.maxHeight) + " (in 1/300 inch)");
    if (told) return true;
    ComPtr<IResolution> resolutions;
    auto r = std::make_unique<RES_CAPABILITIES>();
    DWORD code = 0;
    std::string offered;
    if (scanner->QueryInterface(IID_IResolution, reinterpret_cast<void**>(resolutions.put())) == S_OK &&
        resolutions->GetResCapabilities(session, o.method, r.get(), &code) == S_OK &&
        !OffersResolution(*r, o.mode, o.resolution, &offered))
        tell("the resolution " + std::to_string(o.resolution) + " dpi is not among the " + offered + " dpi" +
             (o.mode == T_COLOR ? " in colour" : " in grey"));
    return told;
}

// ---- Reading a page

// What the messages say of a page that is given up: a file is left nowhere,
// a stream keeps what it was sent.
std::string GivenUp(const PageOutput& out)
{
    return out.IsStream() ? "; " + out.Name() + " has what came of it" : "; it is not written";
}

// Reads one page of `info`'s geometry until the driver reports its end,
// handing each whole row to `writer` as soon as it is there, so that no more
// than one read's rows and a row begun are held. The rows of the page, or
// nothing after a message when the read failed, the page never ended or the
// output refused a row.
std::optional<uint32_t> ReadPage(IScanner* scanner, DWORD session, const BUFFER_INFO& info, PageWriter& writer,
                                 unsigned page, Progress& progress)
{
    const size_t lineBytes = info.dwBytesPerLine;
    const uint32_t height = info.dwPixelHeight;
    const size_t rowsPerRead = std::clamp<size_t>(kReadBufferBytes / lineBytes, 1, kRowsPerRead);
    // The driver writes every octet it hands over, so nothing fills it first.
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(rowsPerRead * lineBytes);
    const size_t capacity = rowsPerRead * lineBytes;
    const PageOutput& out = writer.output();
    uint32_t rows = 0;   // whole rows written
    size_t partial = 0;  // octets of the next row, at the buffer's start
    // What a driver hands over beyond the page before its end has nowhere
    // to go in the page: it is counted, and the page is refused.
    uint64_t beyond = 0;
    int emptyReads = 0;
    for (;;) {
        if (Interrupted()) {
            progress.Abandoned();
            return std::nullopt;
        }
        const uint64_t pageLeft = uint64_t{height - rows} * lineBytes - partial;
        uint8_t* into = pageLeft == 0 ? buffer.get() : buffer.get() + partial;
        const size_t want = pageLeft == 0 ? capacity : static_cast<size_t>(std::min<uint64_t>(capacity - partial, pageLeft));
        DWORD read = 0, code = 0;
        const HRESULT hr = scanner->ReadScanEx(session, into, static_cast<DWORD>(want), &read, &code);
        if (hr != S_OK) {
            progress.Abandoned();
            Failed("reading the page", hr, code);
            if (pageLeft == 0)
                std::cerr << "scan: page " << page << " never ended: the device sent its " << height
                          << " rows but no end of page" << GivenUp(out) << "\n";
            return std::nullopt;
        }
        const size_t n = std::min<size_t>(read, want);
        if (pageLeft == 0) {
            beyond += n;
        } else {
            partial += n;
            const uint32_t whole = static_cast<uint32_t>(partial / lineBytes);
            if (whole > 0) {
                if (!writer.AddRows(buffer.get(), whole)) {
                    progress.Abandoned();
                    std::cerr << "scan: cannot write " << out.Name() << out.Failure() << "\n";
                    return std::nullopt;
                }
                rows += whole;
                partial -= size_t{whole} * lineBytes;
                std::memmove(buffer.get(), buffer.get() + size_t{whole} * lineBytes, partial);
            }
        }
        progress.Rows(page, rows, height);
        if (code == TERR_SCANNER_END_OF_PAGE) {
            if (beyond > 0) {
                progress.Abandoned();
                std::cerr << "scan: page " << page << ": the device sent " << beyond << " octets beyond its " << height
                          << " rows with its end; they are dropped\n";
            }
            return rows;
        }
        emptyReads = n == 0 ? emptyReads + 1 : 0;
        if (beyond > 0 || emptyReads >= kMaxEmptyReads) {
            progress.Abandoned();
            std::cerr << "scan: page " << page << " never ended: the device ";
            if (beyond > 0)
                std::cerr << "sent more than its " << height << " rows without ending it";
            else
                std::cerr << "stopped sending it after " << rows << " of its " << height << " rows without ending it";
            std::cerr << GivenUp(out) << "\n";
            return std::nullopt;
        }
    }
}

// Writes page `page` onto `out` as it is read; false after a message when
// it failed. A page that ends short of the announced height is told of
// when a stream got white rows for the rest.
bool ScanPage(IScanner* scanner, DWORD session, const BUFFER_INFO& info, const PageShape& shape, PageFormat format,
              PageOutput& out, unsigned page, Progress& progress)
{
    const std::unique_ptr<PageWriter> writer = MakePageWriter(format, out, shape);
    if (!writer->Begin()) {
        std::cerr << "scan: cannot write " << out.Name() << out.Failure() << "\n";
        return false;
    }
    const std::optional<uint32_t> rows = ReadPage(scanner, session, info, *writer, page, progress);
    // A page that an interrupt cut short, or that one came after, never goes
    // under its name.
    if (!rows || Interrupted()) return false;
    if (*rows == 0 && !out.IsStream()) {
        progress.Abandoned();
        std::cerr << "scan: page " << page << " ended before its first row; it is not written\n";
        return false;
    }
    if (!writer->End() || !out.Finish()) {
        progress.Abandoned();
        std::cerr << "scan: cannot write " << out.Name() << out.Failure() << "\n";
        return false;
    }
    progress.PageDone(page, *rows, out.Name());
    if (writer->WhiteRows() > 0)
        std::fprintf(stderr, "page %u ended after %u of the %u rows announced; %s got %u white rows for the rest\n",
                     page, *rows, shape.height, out.Name().c_str(), writer->WhiteRows());
    return true;
}

// Opens the output for page `page`, before the page is scanned; null after
// a message when its name is refused.
std::unique_ptr<PageOutput> PageOutputFor(const Options& o, unsigned page, bool numbered)
{
    const std::string name = PageName(o, page, numbered);
    std::string why;
    std::unique_ptr<PageOutput> out = OpenPageOutput(name, &why);
    if (!out) std::cerr << "scan: cannot write " << name << why << "\n";
    return out;
}

int Scan(const Options& o, IScanner* scanner)
{
    ComPtr<ICompression> compression;
    ComPtr<IADF3> adf;
    if (scanner->QueryInterface(IID_ICompression, reinterpret_cast<void**>(compression.put())) != S_OK ||
        scanner->QueryInterface(IID_IADF3, reinterpret_cast<void**>(adf.put())) != S_OK) {
        std::cerr << "scan: the driver lacks a toolkit interface\n";
        return kExitFailure;
    }
    // Decided before the driver is asked, which would only find no device.
    const DeviceList list = DescribedDevices();
    if (list.unread) return ReportUnreadRegistry(list.unread);
    if (!o.device.empty()) {
        if (!Describes(list.devices, o.device)) {
            std::cerr << "scan: the registry describes no device named " << o.device;
            std::cerr << (list.devices.empty() ? "; it describes none\n" : "; it describes these:\n");
            if (!list.devices.empty()) PrintDevices(std::cerr, list.devices);
            return kExitFailure;
        }
    }
    const bool feeder = o.method == SCAN_METHOD_ADF;
    // Every page of a job goes to one stream; a feeder job's pages to files
    // of their own, numbered. The first page's is ready before the scan.
    const bool numbered = feeder && !NamesPageStream(o.output);
    std::unique_ptr<PageOutput> output = PageOutputFor(o, 1, numbered);
    if (!output) return kExitFailure;

    Scanner device(scanner);
    DWORD code = 0;
    HRESULT hr = device.Open(o, &code);
    if (hr != S_OK) return Failed("opening the session", hr, code);
    const auto lockAsked = std::chrono::steady_clock::now();
    if ((hr = device.Lock(o.lockTimeoutMs, &code)) != S_OK) {
        Failed("locking the device", hr, code);
        // Only a wait that ran its course says another scan held it; the
        // lock counts whole milliseconds, so its course may seem one shorter.
        const bool waited = std::chrono::steady_clock::now() - lockAsked >=
                            std::chrono::milliseconds(o.lockTimeoutMs) - std::chrono::milliseconds(1);
        if (!ExplainRefusedLock(o.device) && code == TERR_SCANNER_LOCK_FAILED && waited)
            std::cerr << "scan: another scan holds the device; it was waited for " << o.lockTimeoutMs / 1000.0
                      << " s (--wait MS waits longer)\n";
        return kExitFailure;
    }
    const DWORD session = device.session();

    SCANNER_CAPABILITIES caps{};
    if ((hr = scanner->GetScannerCapabilities(session, &caps, &code)) != S_OK)
        return Failed("reading the capabilities", hr, code);
    if ((hr = compression->SetCompressionType(session, o.compression, &code)) != S_OK)
        return Failed("choosing the compression", hr, code);
    if (feeder && (hr = adf->SetADFOptions(session, o.duplex ? DUPLEX | MULTIPAGE_FLOW : MULTIPAGE_FLOW, &code)) != S_OK)
        return Failed("choosing the feeder options", hr, code);

    SCANNER_PARAMETERS p{};
    const std::array<DWORD, 4> area = o.area.value_or(std::array<DWORD, 4>{0, 0, caps.dwMaximumWidth, caps.dwMaximumHeight});
    p.dwLeft = area[0];
    p.dwTop = area[1];
    p.dwWidth = area[2];
    p.dwLength = area[3];
    p.dwScanMode = o.mode;
    p.byBitsPerChannel = 8;
    p.wXResolution = static_cast<WORD>(o.resolution);
    p.wYResolution = static_cast<WORD>(o.resolution);
    p.wGreyChannel = GREY_CHANNEL_NTSC;
    p.wScanMethod = o.method;
    if ((hr = scanner->SetScannerParameters(session, &p, &code)) != S_OK)
        return Failed("setting the parameters", hr, code);
    BUFFER_INFO info{};
    if ((hr = scanner->GetBufferInfo(session, &p, &info, &code)) != S_OK) {
        Failed("asking for the page geometry", hr, code);
        if (code == TERR_INVALID_PARAMETER) ExplainRefusedGeometry(scanner, session, o, p, caps);
        return kExitFailure;
    }
    const uint32_t components = o.mode == T_COLOR ? 3 : 1;
    if (info.dwBytesPerLine == 0 || info.dwPixelHeight == 0 || info.dwBytesPerLine > kMaxRowBytes ||
        info.dwPixelHeight > kMaxRows || info.dwBytesPerLine != uint64_t{info.dwPixelWidth} * components) {
        std::cerr << "scan: the device answered a page geometry this tool cannot write\n";
        return kExitFailure;
    }
    const PageShape shape{info.dwPixelWidth, info.dwPixelHeight, components};
    const PageFormat format = o.png ? PageFormat::kPng : PageFormat::kPnm;

    Progress progress;
    for (unsigned page = 1; page <= kMaxPages; ++page) {
        if (Interrupted()) return kExitFailure;
        // The feeder says when it is empty before each sheet: that ends the
        // job. A duplex sheet's back side follows its front without asking.
        const bool sheet = feeder && (!o.duplex || page % 2 == 1);
        if (sheet) {
            BYTE ready = 0;
            if ((hr = adf->ADFIsReady(session, &ready, &code)) != S_OK) return Failed("asking the feeder", hr, code);
            if (!ready && page == 1) {
                std::cerr << "scan: the feeder is empty\n";
                return kExitFailure;
            }
            if (!ready) break;
        }
        if (!output && !(output = PageOutputFor(o, page, numbered))) return kExitFailure;
        if ((hr = device.Start(&code)) != S_OK) return Failed("starting the scan", hr, code);
        if (!ScanPage(scanner, session, info, shape, format, *output, page, progress)) return kExitFailure;
        if (!output->IsStream()) output.reset();
        if (!feeder) break;
    }
    if ((hr = device.Stop(&code)) != S_OK) return Failed("stopping the scan", hr, code);
    return 0;
}

// Registers the library at `path` as the scanner class's in-process server,
// loaded as the COM runtime loads it: by its full path, written with the
// system's separators, so that what it imports is found beside it.
int RegisterDriver(const std::string& path)
{
    std::error_code failed;
    const std::filesystem::path full = std::filesystem::absolute(PathOfText(path), failed).make_preferred();
    std::string why = failed ? ": " + failed.message() : "";
    HMODULE module = failed ? nullptr : LoadServerLibrary(full, &why);
    if (!module) {
        std::cerr << "scan: cannot load the driver library " << path << why << "\n";
        return kExitFailure;
    }
    // Through the generic function type, which converts to any other.
    using RegisterServer = HRESULT (*)();
    const auto reg = reinterpret_cast<RegisterServer>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
    const HRESULT hr = reg ? reg() : E_FAIL;
    FreeLibrary(module);
    return hr == S_OK ? 0 : Failed("registering the driver", hr, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    FailWritesToGoneReaders();
    const std::optional<std::vector<std::string>> arguments = ProgramArguments(argc, argv);
    if (!arguments) {
        std::cerr << "scan: an argument holds half of a UTF-16 pair, which no name can be made of; "
                     "it is refused rather than changed\n";
        return kExitUsage;
    }
    const std::optional<Options> options = ParseOptions(*arguments);
    if (!options) return kExitUsage;
    if (options->list) return ListDevices();
    // Before the driver's registration too, which asks the runtime for the
    // component categories; it outlives every object the runtime hands out.
    const ComApartment apartment;
    if (FAILED(apartment.result())) return Failed("starting the COM runtime", apartment.result(), 0);
    if (options->registerOnly) {
        if (options->driver.empty()) {
            std::cerr << "scan: --register needs the driver library, given with --driver PATH\n";
            return kExitUsage;
        }
        return RegisterDriver(options->driver);
    }
    if (!options->driver.empty()) {
        std::cerr << "scan: --driver names a library to register; give it with --register\n";
        return kExitUsage;
    }

    // Before the driver is loaded, whose broker keeps out of a host that has
    // taken the interrupt already.
    if (!TakeInterrupts()) {
        std::cerr << "scan: the interrupts cannot be taken\n";
        return kExitFailure;
    }
    // As every host does: the class's registered server, through the runtime.
    ComPtr<IScanner> scanner;
    const HRESULT hr =
        CoCreateInstance(CLSID_scanner, nullptr, CLSCTX_INPROC_SERVER, IID_IScanner, reinterpret_cast<void**>(scanner.put()));
    if (hr == REGDB_E_CLASSNOTREG) {
        std::cerr << "scan: no driver is registered; give its library with --driver PATH --register\n";
        return kExitFailure;
    }
    if (hr == CO_E_DLLNOTFOUND) {
        std::cerr << "scan: cannot load the registered driver library " << RegisteredDriver() << "\n";
        return kExitFailure;
    }
    if (hr != S_OK) return Failed("creating the scanner object", hr, 0);
    const int status = Scan(*options, scanner.get());
    // Whatever the scan answered, an interrupt decides the status.
    return Interrupted() ? EndInterrupted() : status;
}
