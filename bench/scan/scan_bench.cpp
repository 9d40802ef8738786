// The whole page as a host gets it: a host of the driver library (scan_host,
// through the toolkit interfaces only) scans a whole flatbed page from the
// emulated device over TCP, at 300 and 600 dpi, raw and JPEG, beside the
// page's reference in the same run: for raw rows a plain socket reader
// filling a buffer of the same size from a sender that sends as many octets
// in packets as large; for JPEG `djpeg -nosmooth` of the very stream the
// emulator sent, plus the first writes of a fresh buffer of the page's size
// (djpeg writes its rows to /dev/null, the host into such a buffer). Each side is a process of its own whose CPU time (user and
// system) alone is counted, so the emulator's speed and the senders' stay
// out of the figure. Prints CPU per MB of rows and the ratio, best of a few
// rounds that take turns. "--ours-only N [KIND]" runs only the host, N scans
// of every kind or of the one named as the table names it ("raw 600", or any
// resolution the device offers: "raw 75" is mostly the session's fixed cost),
// and prints each one's CPU and the kernel's share of it, for a profiler.
//
// Then the scan tool as a user runs it: a 600 dpi colour page and a 1200 dpi
// band, raw and JPEG, to a PNM file and to the standard output, its CPU and
// peak memory (ru_maxrss, measured by a small process of its own) beside
// `djpeg -nosmooth` of the page's JPEG stream to the same place, as ratios
// and as they stand.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/device_class_key.h"
#include "platform/registry.h"
#include "tests/support/emulator_process.h"
#include "tests/support/loopback_address.h"
#include "tests/support/pnm_file.h"
#include "tests/support/scoped_state_folder.h"

namespace {

namespace fs = std::filesystem;

// Rounds per page kind; each side keeps its best, so a busy moment of the
// shared machine costs a round, not the figure.
constexpr int kRounds = 9;
// Page octets per packet, the emulator's own default; the reference's sender
// sends as much at a time.
constexpr uint32_t kPacketOctets = 16384;
// What the emulator frames a packet's octets with: order mark, flag and
// alignment, the buffer's count, and the packet's members after it.
constexpr size_t kPacketFraming = 8 + 4 + 16;
// The device's lock is machine-wide by name: each run of the benchmark names
// its device apart, so that two runs on one machine never wait on each
// other's lock (a waiting host polls it, and would count that CPU).
const std::string& DeviceName()
{
    static const std::string name = "BENCH-SCANNER-" + std::to_string(getpid());
    return name;
}

struct PageKind {
    int dpi;
    bool jpeg;
};
constexpr PageKind kKinds[] = {{300, false}, {300, true}, {600, false}, {600, true}};

// A child process run to its end: its CPU time in milliseconds, in user
// space and in the kernel, and what it printed; nullopt when it failed.
struct ChildRun {
    double cpuMs = 0;
    double systemMs = 0;
    std::string output;
};

double Milliseconds(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

std::optional<ChildRun> RunChild(const std::vector<std::string>& argv)
{
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    ChildRun run;
    char chunk[256];
    ssize_t n = 0;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0) run.output.append(chunk, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    run.systemMs = Milliseconds(usage.ru_stime);
    run.cpuMs = Milliseconds(usage.ru_utime) + run.systemMs;
    return run;
}

// A forked process that accepts one connection on a loopback port and sends
// `bytes` octets on it in sends of the emulator's packet size, as fast as
// the reader takes them. Reaped when the object goes.
class PacketSender {
public:
    explicit PacketSender(size_t bytes)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            listen(listener_, 1) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            throw std::runtime_error("scan_bench: the sender cannot listen");
        port_ = ntohs(at.sin_port);
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("scan_bench: the sender cannot start");
        if (pid_ == 0) _exit(Serve(bytes));
    }
    ~PacketSender()
    {
        close(listener_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    PacketSender(const PacketSender&) = delete;
    PacketSender& operator=(const PacketSender&) = delete;
    uint16_t port() const { return port_; }

private:
    int Serve(size_t bytes) const
    {
        const int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) return 1;
        // One send per packet, as the emulator sends them: its framing and
        // its page octets.
        std::vector<unsigned char> packet(kPacketFraming + kPacketOctets, 0x5A);
        for (size_t sent = 0; sent < bytes;) {
            const size_t wire = std::min(packet.size(), bytes - sent);
            const ssize_t n = send(fd, packet.data(), wire, MSG_NOSIGNAL);
            if (n <= 0) return 1;
            sent += static_cast<size_t>(n);
        }
        close(fd);
        return 0;
    }
    int listener_ = -1;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

void SetText(const std::string& path, const char* name, const std::string& text)
{
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, path.c_str(), name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

void DescribeDevice(const std::string& address)
{
    const std::string instance = DeviceClassKeyPath(&GUID_DEVCLASS_IMAGE) + "\\0000";
    const std::string data = instance + "\\DeviceData";
    const DWORD network = 5;
    SetText(instance, "CreateFileName", "network scanner");
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, data.c_str(), "MovraIOType", REG_DWORD, &network, sizeof network);
    SetText(data, "NetworkDeviceID", DeviceName());
    SetText(data, "ModelString", "BENCH");
    SetText(data, "PortID", address);
    SetText(data, "PortNumber", "9500");
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The one file of the page folder whose name ends in `suffix` (page files of
// one job), or an empty path.
fs::path PageFile(const fs::path& folder, const std::string& suffix)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(suffix) && (suffix != ".pnm" || !name.ends_with(".sent.pnm"))) return entry.path();
    }
    return {};
}

void ClearFolder(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
}

std::string KindName(const PageKind& kind)
{
    return std::string(kind.jpeg ? "JPEG " : "raw ") + std::to_string(kind.dpi);
}

// A fresh emulated device, described in the registry as the device the host
// opens; given a folder, it keeps there the pages it sends. Keeping a page
// writes a file of its size just before the page goes, which the host's scan
// feels (about a tenth of a raw page's CPU here) and the reference's sender
// never does, so only the runs that need the files ask for them.
struct BenchDevice {
    explicit BenchDevice(const fs::path& pages = {})
        : emulator({.address = address.text(), .device = "scan2ex", .caps = "flatbed", .pageDir = pages.string()})
    {
        DescribeDevice(emulator.address());
    }
    qv::test::LoopbackAddress address;
    qv::test::EmulatorProcess emulator;
};

// A kind as KindName spells it, at any resolution; nullopt for other text.
std::optional<PageKind> ParseKindName(const std::string& name)
{
    for (const bool jpeg : {false, true}) {
        const std::string prefix = jpeg ? "JPEG " : "raw ";
        if (!name.starts_with(prefix)) continue;
        const std::string dpi = name.substr(prefix.size());
        if (dpi.empty() || dpi.size() > 4 || dpi.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        return PageKind{std::stoi(dpi), jpeg};
    }
    return std::nullopt;
}

std::vector<std::string> HostCommand(const PageKind& kind)
{
    return {BENCH_SCAN_HOST, BENCH_DRIVER_LIBRARY, DeviceName(), std::to_string(kind.dpi), kind.jpeg ? "jpeg" : "raw"};
}

struct Best {
    double hostMs = 1e300;
    double referenceMs = 1e300;
    size_t rowBytes = 0;
};

// A raw page's check run, out of the figure: every row as the emulator meant
// it, against the page it kept. False after a message when they differ.
bool CheckRawRows(const PageKind& kind, const fs::path& pages)
{
    const BenchDevice device(pages);
    ClearFolder(pages);
    const fs::path rows = pages.parent_path() / "rows.bin";
    std::vector<std::string> check = HostCommand(kind);
    check.push_back(rows.string());
    if (!RunChild(check)) return false;
    const std::vector<uint8_t> want = ReadPnm(PageFile(pages, ".pnm")).samples;
    const std::string read = ReadFile(rows);
    const std::vector<uint8_t> got(read.begin(), read.end());
    fs::remove(rows);
    if (want.empty() || got != want) {
        std::fprintf(stderr, "scan_bench: the %d dpi raw page differs from the emulator's (%zu octets, %zu meant)\n",
                     kind.dpi, got.size(), want.size());
        return false;
    }
    return true;
}

// One kind of page, from a fresh emulator; nullopt after a message when a
// run failed or the rows differ from the page the emulator meant.
std::optional<Best> MeasureKind(const PageKind& kind, const fs::path& pages)
{
    if (!kind.jpeg && !CheckRawRows(kind, pages)) return std::nullopt;
    // The JPEG reference decodes the very stream the emulator sent: only
    // those rounds keep their pages.
    const BenchDevice device(kind.jpeg ? pages : fs::path());
    const std::vector<std::string> host = HostCommand(kind);
    Best best;
    for (int round = 0; round < kRounds; ++round) {
        ClearFolder(pages);
        const std::optional<ChildRun> ours = RunChild(host);
        if (!ours) return std::nullopt;
        best.rowBytes = std::strtoull(ours->output.c_str(), nullptr, 10);
        best.hostMs = std::min(best.hostMs, ours->cpuMs);
        std::optional<ChildRun> reference;
        if (kind.jpeg) {
            const fs::path stream = PageFile(pages, ".jpg");
            reference = RunChild({"djpeg", "-nosmooth", "-outfile", "/dev/null", stream.string()});
            // djpeg never holds the page the host fills: that buffer's first
            // writes are charged to the reference too.
            const std::optional<ChildRun> buffer = RunChild({BENCH_PAGE_BUFFER, std::to_string(best.rowBytes)});
            if (reference && buffer) reference->cpuMs += buffer->cpuMs;
            else reference.reset();
        } else {
            const PacketSender sender(best.rowBytes);
            reference = RunChild({BENCH_PLAIN_READER, std::to_string(sender.port()), std::to_string(best.rowBytes)});
        }
        if (!reference) return std::nullopt;
        best.referenceMs = std::min(best.referenceMs, reference->cpuMs);
    }
    return best;
}

// The host alone, `runs` scans of the kind, each one's CPU printed; false
// after a message when one failed.
bool RunHostOnly(const PageKind& kind, int runs)
{
    const BenchDevice device;
    for (int i = 0; i < runs; ++i) {
        const std::optional<ChildRun> ours = RunChild(HostCommand(kind));
        if (!ours) {
            std::fprintf(stderr, "scan_bench: the %s page failed\n", KindName(kind).c_str());
            return false;
        }
        std::printf("%-10s host %8.1f ms, %8.1f of them in the kernel\n", KindName(kind).c_str(), ours->cpuMs,
                    ours->systemMs);
    }
    return true;
}

// ---- The scan tool

// The scan tool's pages: a whole flatbed page at 600 dpi and a band of it at
// 1200 dpi (8.5 by 3.5 inches, as much as the emulator makes of one page),
// in colour, each raw and JPEG, to a PNM file and to the standard output.
struct ToolPage {
    const char* name;
    int dpi;
    const char* area;  // empty: the whole flatbed
};
constexpr ToolPage kToolPages[] = {{"600", 600, ""}, {"1200 band", 1200, "0,0,2550,1050"}};
// Rounds of the scan tool's pages, each side keeping its best CPU: fewer
// than the host's, since each round scans every page four times.
constexpr int kToolRounds = 5;

enum class Destination { kFile, kStandardOutput };
constexpr Destination kDestinations[] = {Destination::kFile, Destination::kStandardOutput};

const char* DestinationName(Destination d) { return d == Destination::kFile ? "file" : "stdout"; }

// A program's CPU time and peak memory, its output dropped (standard output
// and error on /dev/null, which costs its writer nothing beyond the calls,
// for the scan tool and its reference alike).
struct MeasuredRun {
    double cpuMs = 0;
    double peakMiB = 0;
};

std::optional<MeasuredRun> RunMeasured(const std::vector<std::string>& argv)
{
    std::vector<std::string> command = {BENCH_MEASURED_RUN};
    command.insert(command.end(), argv.begin(), argv.end());
    const std::optional<ChildRun> run = RunChild(command);
    MeasuredRun measured;
    long peakKiB = 0;
    if (!run || std::sscanf(run->output.c_str(), "%lf %ld", &measured.cpuMs, &peakKiB) != 2) return std::nullopt;
    measured.peakMiB = peakKiB / 1024.0;
    return measured;
}

// One side's best CPU and peak over the rounds.
struct ToolBest {
    double cpuMs = 1e300;
    double peakMiB = 1e300;
    void Keep(const MeasuredRun& run)
    {
        cpuMs = std::min(cpuMs, run.cpuMs);
        peakMiB = std::min(peakMiB, run.peakMiB);
    }
};

// A page kind's figures: the tool's to each destination, the reference's to
// the same, and the rows' octets.
struct ToolFigures {
    ToolBest tool[2];
    ToolBest reference[2];
    double rowMB = 0;
};

std::vector<std::string> ToolCommand(const ToolPage& page, bool jpeg, const std::string& output)
{
    std::vector<std::string> command = {BENCH_SCAN_TOOL, "--device",      DeviceName(),
                                        "--io",          "network",       "--resolution",
                                        std::to_string(page.dpi), "--compression", jpeg ? "jpeg" : "none",
                                        "--output",      output};
    if (*page.area) command.insert(command.end(), {"--area", page.area});
    return command;
}

// The tool's page to `d` (PNM whatever the destination): the file `file`,
// or its standard output.
std::optional<MeasuredRun> RunTool(const ToolPage& page, bool jpeg, Destination d, const fs::path& file)
{
    return RunMeasured(ToolCommand(page, jpeg, d == Destination::kFile ? file.string() : "-"));
}

// djpeg -nosmooth of `stream` to `d`: the PPM file `file`, or its standard
// output.
std::optional<MeasuredRun> RunReference(const fs::path& stream, Destination d, const fs::path& file)
{
    std::vector<std::string> command = {"djpeg", "-nosmooth"};
    if (d == Destination::kFile) command.insert(command.end(), {"-outfile", file.string()});
    command.push_back(stream.string());
    return RunMeasured(command);
}

// The raw and the JPEG page of `page`, each from a fresh emulator, and the
// reference decoding the JPEG stream the emulator sent; nullopt when a run
// failed.
std::optional<std::pair<ToolFigures, ToolFigures>> MeasureTool(const ToolPage& page, const fs::path& pages)
{
    const fs::path work = pages.parent_path();
    const fs::path file = work / "tool.pnm", decoded = work / "reference.ppm", stream = work / "stream.jpg";
    ToolFigures jpeg, raw;
    {
        const BenchDevice device(pages);
        for (int round = 0; round < kToolRounds; ++round) {
            for (const Destination d : kDestinations) {
                ClearFolder(pages);
                const std::optional<MeasuredRun> ours = RunTool(page, true, d, file);
                if (!ours) return std::nullopt;
                jpeg.tool[int(d)].Keep(*ours);
                if (round == 0 && d == Destination::kFile) {
                    fs::copy_file(PageFile(pages, ".jpg"), stream, fs::copy_options::overwrite_existing);
                    // The header's octets are far below a figure's last digit.
                    jpeg.rowMB = raw.rowMB = fs::file_size(file) / 1e6;
                }
                const std::optional<MeasuredRun> reference = RunReference(stream, d, decoded);
                if (!reference) return std::nullopt;
                jpeg.reference[int(d)].Keep(*reference);
                raw.reference[int(d)].Keep(*reference);
            }
        }
    }
    {
        const BenchDevice device(pages);
        ClearFolder(pages);
        for (int round = 0; round < kToolRounds; ++round)
            for (const Destination d : kDestinations) {
                const std::optional<MeasuredRun> ours = RunTool(page, false, d, file);
                if (!ours) return std::nullopt;
                raw.tool[int(d)].Keep(*ours);
            }
    }
    for (const fs::path& made : {file, decoded, stream}) fs::remove(made);
    return std::make_pair(raw, jpeg);
}

// The scan tool's table; false after a message when a page failed.
bool ReportTool(const fs::path& pages)
{
    const std::optional<MeasuredRun> registered =
        RunMeasured({BENCH_SCAN_TOOL, "--driver", BENCH_DRIVER_LIBRARY, "--register"});
    if (!registered) {
        std::fprintf(stderr, "scan_bench: the scan tool cannot register the driver\n");
        return false;
    }
    std::printf("the scan tool (colour, PNM rows to a file and to the standard output on /dev/null), beside djpeg\n"
                "-nosmooth of the page's JPEG stream to the same place; CPU and peak (ru_maxrss), best of %d rounds\n",
                kToolRounds);
    std::printf("%-15s %-6s %8s %9s %9s %7s %10s %10s %7s\n", "page", "to", "MB rows", "tool ms", "ref ms", "ratio",
                "tool MiB", "ref MiB", "ratio");
    for (const ToolPage& page : kToolPages) {
        std::optional<std::pair<ToolFigures, ToolFigures>> figures;
        try {
            figures = MeasureTool(page, pages);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        if (!figures) {
            std::fprintf(stderr, "scan_bench: the scan tool's %s dpi page failed\n", page.name);
            return false;
        }
        for (const bool jpeg : {false, true}) {
            const ToolFigures& f = jpeg ? figures->second : figures->first;
            for (const Destination d : kDestinations) {
                const ToolBest& ours = f.tool[int(d)];
                const ToolBest& ref = f.reference[int(d)];
                std::printf("%-15s %-6s %8.1f %9.1f %9.1f %7.2f %10.1f %10.1f %7.2f\n",
                            ((jpeg ? "JPEG " : "raw ") + std::string(page.name)).c_str(), DestinationName(d), f.rowMB,
                            ours.cpuMs, ref.cpuMs, ours.cpuMs / ref.cpuMs, ours.peakMiB, ref.peakMiB,
                            ours.peakMiB / ref.peakMiB);
            }
        }
    }
    std::printf("reference: djpeg -nosmooth of the JPEG stream the emulator sent for the page, for the raw page too\n");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const ScopedStateFolder state;
    const fs::path pages = fs::path(std::getenv("QVAIO_ROOT")) / "pages";
    fs::create_directories(pages);
    if (const int runs = oursOnlyRuns(argc, argv)) {
        if (argc <= 3) {
            for (const PageKind& kind : kKinds)
                if (!RunHostOnly(kind, runs)) return 1;
            return 0;
        }
        const std::optional<PageKind> kind = ParseKindName(argv[3]);
        if (!kind) {
            std::fprintf(stderr, "scan_bench: a kind is \"raw DPI\" or \"JPEG DPI\", not \"%s\"\n", argv[3]);
            return 2;
        }
        return RunHostOnly(*kind, runs) ? 0 : 1;
    }
    std::printf("whole flatbed page through the toolkit interfaces, emulated device over TCP; CPU of each side's\n"
                "process, best of %d rounds\n", kRounds);
    std::printf("%-10s %8s %10s %10s %12s %12s %7s\n", "page", "MB rows", "host ms", "ref ms", "host ms/MB",
                "ref ms/MB", "ratio");
    for (const PageKind& kind : kKinds) {
        std::optional<Best> best;
        try {
            best = MeasureKind(kind, pages);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        if (!best) {
            std::fprintf(stderr, "scan_bench: the %d dpi %s page failed\n", kind.dpi, kind.jpeg ? "JPEG" : "raw");
            return 1;
        }
        const double mb = best->rowBytes / 1e6;
        std::printf("%-10s %8.1f %10.1f %10.1f %12.3f %12.3f %7.2f\n", KindName(kind).c_str(), mb, best->hostMs, best->referenceMs,
                    best->hostMs / mb, best->referenceMs / mb, best->hostMs / best->referenceMs);
    }
    std::printf("references: raw, a plain socket reader filling a buffer of the page's size; JPEG, djpeg -nosmooth\n"
                "of the stream the emulator sent plus a fresh buffer of the page's size written once per memory page\n\n");
    return ReportTool(pages) ? 0 : 1;
}
