// The device emulator as a child process: what both systems share. Starting
// and stopping the process are the system's own (emulator_process_posix.cpp,
// emulator_process_windows.cpp).
#include "tests/support/emulator_process.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/support_limits.h"
#include "tests/support/test_environment.h"

namespace qv::test {
namespace {

std::string MakeFolder() {
    const std::filesystem::path folder = MakeTestFolder("qv-emulator-", EmulatorProcess::SharedTemporaryFolder());
    if (folder.empty()) throw std::runtime_error("cannot make the emulator's folder");
    // Forward slashes: the emulator reads the paths under it too.
    return folder.generic_string();
}

// What Python says when the address is held by someone else.
constexpr char kAddressInUse[] = "Address already in use";

// The value after `field` in the readiness line: "... service 127.0.0.5:4711 ...".
std::string Field(const std::string& line, const std::string& field) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        if (word == field && words >> word) return word;
    }
    return {};
}

// What the emulator wrote on its standard error, for the failure message.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

uint16_t PortOf(const std::string& endpoint) {
    auto colon = endpoint.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("no port in '" + endpoint + "'");
    return static_cast<uint16_t>(std::stoul(endpoint.substr(colon + 1)));
}

}  // namespace

EmulatorProcess::EmulatorProcess(const EmulatorOptions& options) : folder_(MakeFolder()) {
    EmulatorOptions tried = options;
    for (int attempt = 1;; ++attempt) {
        const std::string failure = Start(tried);
        if (failure.empty()) return;
        // Another program may take an address between the allocator's probe
        // and the emulator's bind: the next free address serves as well.
        const bool taken = failure.find(kAddressInUse) != std::string::npos;
        if (!taken || attempt == kEmulatorStartAttempts) {
            Stop();  // the destructor does not run for a constructor that throws
            throw std::runtime_error(failure);
        }
        fallback_.emplace(LoopbackAddress::HostOf(tried.address) + 1);
        tried.address = fallback_->text();
    }
}

std::string EmulatorProcess::Start(const EmulatorOptions& options) {
    address_ = options.address;
    tracePath_ = folder_ + "/trace";
    const std::string errorPath = folder_ + "/stderr";
    usbPath_ = options.usb ? folder_ + "/device" : "";
    // What an earlier attempt left would stand in this one's way.
    std::error_code ec;
    for (const std::string& left : {tracePath_, errorPath, usbPath_})
        if (!left.empty()) std::filesystem::remove(left, ec);
    std::vector<std::string> args = {QV_PYTHON, "-m", "tools.emulator",
                                     "--address", options.address,
                                     "--port", std::to_string(options.rootPort),
                                     "--service-port", std::to_string(options.servicePort),
                                     "--lifetime", std::to_string(kEmulatorLifetimeSeconds),
                                     "--byte-order", options.byteOrder,
                                     "--trace", tracePath_};
    if (options.usb) args.insert(args.end(), {"--usb-path", usbPath_});
    if (options.usbTcp) args.insert(args.end(), {"--usb-port", "0"});
    for (const std::string& fault : options.faults) args.insert(args.end(), {"--fault", fault});
    if (!options.device.empty()) args.insert(args.end(), {"--device", options.device});
    if (!options.caps.empty()) args.insert(args.end(), {"--caps", options.caps});
    if (!options.pageDir.empty()) args.insert(args.end(), {"--page-dir", options.pageDir});
    if (options.packetOctets != 0) args.insert(args.end(), {"--packet-octets", std::to_string(options.packetOctets)});

    if (std::string failure = Spawn(args, errorPath); !failure.empty()) return failure;
    std::string line;
    if (!ReadReadyLine(line)) {
        StopProcess();
        return "emulator on " + address_ + " not ready: '" + line + "' " + FileText(errorPath);
    }
    readyLine_ = line;
    try {
        rootPort_ = PortOf(Field(line, "tcp"));
        servicePort_ = PortOf(Field(line, "service"));
        if (options.usbTcp) usbTcpPort_ = PortOf(Field(line, "usb-tcp"));
    } catch (const std::exception&) {
        StopProcess();
        return "emulator on " + address_ + " printed '" + line + "'";
    }
    return {};
}

EmulatorProcess::~EmulatorProcess() { Stop(); }

void EmulatorProcess::Stop() {
    StopProcess();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::vector<std::string> EmulatorProcess::traceLines() const {
    std::vector<std::string> lines;
    std::ifstream in(tracePath_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace qv::test
