// scan_host: the host side of the end-to-end benchmark. It loads the driver
// library as an imaging application does and scans one whole flatbed page
// through the toolkit interfaces alone, reading the rows the way the scan tool
// does, into a page buffer that nothing fills first. The benchmark counts this
// process's CPU time, so it does nothing else: the rows go to a file only when
// a check run asks for them.
//
//   scan_host LIBRARY DEVICE DPI raw|jpeg [ROWS_FILE]
//
// Prints the page's bytes of rows; exits 1 when a step fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/com_ptr.h"
#include "platform/dll_entry_points.h"
#include "platform/module_loader.h"
#include "toolkit.h"

namespace {

constexpr DWORD kIOTypeNetwork = 5;
constexpr DWORD kLockTimeoutMs = 10000;
// Rows asked of the driver per read, as the scan tool asks them.
constexpr DWORD kRowsPerRead = 16;
// A whole flatbed page at the benchmark's resolutions is far below this.
constexpr size_t kMaxPageBytes = size_t{1} << 30;

int Failed(const char* step, HRESULT hr, DWORD code)
{
    std::fprintf(stderr, "scan_host: %s failed: 0x%08X, code %u\n", step, static_cast<unsigned>(hr),
                 static_cast<unsigned>(code));
    return 1;
}

int ScanPage(IScanner* scanner, const std::string& device, WORD dpi, DWORD compressionType, const char* rowsFile)
{
    ComPtr<ICompression> compression;
    if (scanner->QueryInterface(IID_ICompression, reinterpret_cast<void**>(compression.put())) != S_OK)
        return Failed("asking for ICompression", E_NOINTERFACE, 0);
    std::u16string name(device.begin(), device.end());
    DWORD session = 0, code = 0;
    HRESULT hr = scanner->OpenScannerSession(reinterpret_cast<LPWSTR>(name.data()), kIOTypeNetwork, &session, &code);
    if (hr != S_OK) return Failed("opening the session", hr, code);
    if ((hr = scanner->LockScanner(session, 0, kLockTimeoutMs, &code)) != S_OK) return Failed("locking", hr, code);
    SCANNER_CAPABILITIES caps{};
    if ((hr = scanner->GetScannerCapabilities(session, &caps, &code)) != S_OK)
        return Failed("reading the capabilities", hr, code);
    if ((hr = compression->SetCompressionType(session, compressionType, &code)) != S_OK)
        return Failed("choosing the compression", hr, code);
    SCANNER_PARAMETERS p{};
    p.dwWidth = caps.dwMaximumWidth;
    p.dwLength = caps.dwMaximumHeight;
    p.dwScanMode = T_COLOR;
    p.byBitsPerChannel = 8;
    p.wXResolution = dpi;
    p.wYResolution = dpi;
    p.wGreyChannel = GREY_CHANNEL_NTSC;
    p.wScanMethod = SCAN_METHOD_FLATBED;
    if ((hr = scanner->SetScannerParameters(session, &p, &code)) != S_OK) return Failed("setting the parameters", hr, code);
    BUFFER_INFO info{};
    if ((hr = scanner->GetBufferInfo(session, &p, &info, &code)) != S_OK) return Failed("asking the geometry", hr, code);
    const size_t pageBytes = size_t{info.dwBytesPerLine} * info.dwPixelHeight;
    if (pageBytes == 0 || pageBytes > kMaxPageBytes) return Failed("checking the geometry", E_FAIL, 0);

    const auto rows = std::make_unique_for_overwrite<uint8_t[]>(pageBytes);
    if ((hr = scanner->StartScan(session, &code)) != S_OK) return Failed("starting the scan", hr, code);
    size_t got = 0;
    code = 0;
    while (got < pageBytes && code != TERR_SCANNER_END_OF_PAGE) {
        DWORD read = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(pageBytes - got, size_t{kRowsPerRead} * info.dwBytesPerLine));
        if ((hr = scanner->ReadScanEx(session, rows.get() + got, want, &read, &code)) != S_OK)
            return Failed("reading the page", hr, code);
        got += std::min(read, want);
    }
    if ((hr = scanner->StopScan(session, &code)) != S_OK) return Failed("stopping the scan", hr, code);
    scanner->UnlockScanner(session, &code);
    scanner->CloseScannerSession(session, &code);
    if (rowsFile) {
        std::FILE* f = std::fopen(rowsFile, "wb");
        const bool written = f && std::fwrite(rows.get(), 1, got, f) == got;
        if (f && std::fclose(f) != 0) return Failed("writing the rows", E_FAIL, 0);
        if (!written) return Failed("writing the rows", E_FAIL, 0);
    }
    std::printf("%zu\n", got);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || argc > 6) {
        std::fprintf(stderr, "usage: scan_host LIBRARY DEVICE DPI raw|jpeg [ROWS_FILE]\n");
        return 2;
    }
    const int dpi = std::atoi(argv[3]);
    const DWORD compressionType = std::strcmp(argv[4], "jpeg") == 0 ? COMPRESSION_JPEG : COMPRESSION_NONE;
    HMODULE module = LoadLibraryA(argv[1]);
    if (!module) return Failed("loading the library", E_FAIL, 0);
    int rc = 1;
    {
        auto get = reinterpret_cast<decltype(&DllGetClassObject)>(GetProcAddress(module, "DllGetClassObject"));
        ComPtr<IClassFactory> factory;
        ComPtr<IScanner> scanner;
        HRESULT hr = get ? get(CLSID_scanner, IID_IClassFactory, reinterpret_cast<void**>(factory.put())) : E_FAIL;
        if (hr == S_OK) hr = factory->CreateInstance(nullptr, IID_IScanner, reinterpret_cast<void**>(scanner.put()));
        rc = hr == S_OK ? ScanPage(scanner.get(), argv[2], static_cast<WORD>(dpi), compressionType, argc == 6 ? argv[5] : nullptr)
                        : Failed("creating the scanner object", hr, 0);
    }
    FreeLibrary(module);
    return rc;
}
