// A host of the driver as an outside imaging application writes one: it
// compiles against include/ alone, links only the process library the README
// names, and loads the driver with the system's plain dlopen, without calling
// its entry point the way the module loader does. It registers the library,
// creates the scanner through CoCreateInstance, scans one grey page into the
// output file and frees the hardware property text with CoTaskMemFree.
//
//   plain_host DRIVER DEVICE IOTYPE OUTPUT
//
// Exit status 0 after the page; otherwise the failed step on stderr.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit.h"

namespace {

int Fail(const char* step, HRESULT hr, DWORD code)
{
    std::fprintf(stderr, "plain_host: %s failed: hr 0x%08X, code %u\n", step, static_cast<unsigned>(hr),
                 static_cast<unsigned>(code));
    return 1;
}

template <typename Face>
struct Held {
    Face* face = nullptr;
    ~Held()
    {
        if (face) face->Release();
    }
    void** put() { return reinterpret_cast<void**>(&face); }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: plain_host DRIVER DEVICE IOTYPE OUTPUT\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) return Fail("dlopen", E_FAIL, 0);
    // A host that calls the entry point by hand, with a handle of its own.
    using EntryPoint = BOOL (*)(void*, DWORD, void*);
    if (auto entry = reinterpret_cast<EntryPoint>(dlsym(library, "DllMain"))) entry(library, 1, nullptr);
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    if (!registerServer) return Fail("finding DllRegisterServer", E_FAIL, 0);
    if (const HRESULT hr = registerServer(); hr != S_OK) return Fail("DllRegisterServer", hr, 0);

    Held<IScanner> scanner;
    HRESULT hr = CoCreateInstance(CLSID_scanner, nullptr, CLSCTX_INPROC_SERVER, IID_IScanner, scanner.put());
    if (hr != S_OK) return Fail("CoCreateInstance", hr, 0);
    Held<ICompression> compression;
    Held<IHWProperty> property;
    if ((hr = scanner.face->QueryInterface(IID_ICompression, compression.put())) != S_OK ||
        (hr = scanner.face->QueryInterface(IID_IHWProperty, property.put())) != S_OK)
        return Fail("QueryInterface", hr, 0);

    const std::string device = argv[2];
    std::u16string name(device.begin(), device.end());
    DWORD session = 0, code = 0;
    if ((hr = scanner.face->OpenScannerSession(reinterpret_cast<LPWSTR>(name.data()),
                                               static_cast<DWORD>(std::atoi(argv[3])), &session, &code)) != S_OK)
        return Fail("OpenScannerSession", hr, code);
    if ((hr = scanner.face->LockScanner(session, 0, 5000, &code)) != S_OK) return Fail("LockScanner", hr, code);
    SCANNER_CAPABILITIES caps{};
    if ((hr = scanner.face->GetScannerCapabilities(session, &caps, &code)) != S_OK)
        return Fail("GetScannerCapabilities", hr, code);
    if ((hr = compression.face->SetCompressionType(session, COMPRESSION_NONE, &code)) != S_OK)
        return Fail("SetCompressionType", hr, code);

    SCANNER_PARAMETERS p{};
    p.dwWidth = 360;
    p.dwLength = 135;
    p.dwScanMode = T_GREYSCALE;
    p.byBitsPerChannel = 8;
    p.wXResolution = 100;
    p.wYResolution = 100;
    p.wGreyChannel = GREY_CHANNEL_NTSC;
    p.wScanMethod = SCAN_METHOD_FLATBED;
    if ((hr = scanner.face->SetScannerParameters(session, &p, &code)) != S_OK)
        return Fail("SetScannerParameters", hr, code);
    BUFFER_INFO info{};
    if ((hr = scanner.face->GetBufferInfo(session, &p, &info, &code)) != S_OK) return Fail("GetBufferInfo", hr, code);
    if ((hr = scanner.face->StartScan(session, &code)) != S_OK) return Fail("StartScan", hr, code);
    std::vector<BYTE> page;
    std::vector<BYTE> rows(size_t{info.dwBytesPerLine} * 8);
    for (int reads = 0; reads < 10000 && code != TERR_SCANNER_END_OF_PAGE; ++reads) {
        DWORD read = 0;
        if ((hr = scanner.face->ReadScanEx(session, rows.data(), static_cast<DWORD>(rows.size()), &read, &code)) != S_OK)
            return Fail("ReadScanEx", hr, code);
        page.insert(page.end(), rows.begin(), rows.begin() + read);
    }
    if (code != TERR_SCANNER_END_OF_PAGE) return Fail("reading to the end of the page", hr, code);

    char16_t tag[] = u"CCD Type";
    LPWSTR text = nullptr;
    if ((hr = property.face->GetHWPropString(session, reinterpret_cast<LPWSTR>(tag), &text, &code)) != S_OK || !text)
        return Fail("GetHWPropString", hr, code);
    CoTaskMemFree(text);

    scanner.face->StopScan(session, &code);
    if ((hr = scanner.face->UnlockScanner(session, &code)) != S_OK) return Fail("UnlockScanner", hr, code);
    if ((hr = scanner.face->CloseScannerSession(session, &code)) != S_OK) return Fail("CloseScannerSession", hr, code);

    FILE* out = std::fopen(argv[4], "wb");
    if (!out || std::fwrite(page.data(), 1, page.size(), out) != page.size() || std::fclose(out) != 0)
        return Fail("writing the page", E_FAIL, 0);
    return 0;
}
