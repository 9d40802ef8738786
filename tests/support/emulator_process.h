// The device emulator (tools/emulator) as a child process of a test: started
// on the test's own loopback address, waited for until it is listening, and
// stopped and reaped when the object goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#ifndef _WIN32
#include <sys/types.h>
#endif
#include <string>
#include <vector>

#include "tests/support/loopback_address.h"

namespace qv::test {

// Whether the emulator's USB still-image channel can be reached: the Linux
// build's device path is a socket of the emulator's, but under Wine there is
// no such device.
#ifdef _WIN32
inline constexpr bool kUsbChannel = false;
#else
inline constexpr bool kUsbChannel = true;
#endif

// The channels a test reaches the emulator on, as EmulatorOptions::usb: TCP,
// then USB where there is the channel.
inline std::vector<bool> EmulatorChannels()
{
    return kUsbChannel ? std::vector<bool>{false, true} : std::vector<bool>{false};
}

struct EmulatorOptions {
    std::string address{};               // 127.0.0.N, from a LoopbackAddress
    uint16_t rootPort = 9500;            // the root-reference port
    uint16_t servicePort = 0;            // 0: the emulator picks one
    bool usb = false;                    // also serve the still-image channel
    bool usbTcp = false;                 // its frames on a TCP port (usbTcpPort()), for a Windows test's relay
    std::vector<std::string> faults{};   // each as the emulator's --fault takes it
    std::string byteOrder = "little";    // of replies and references: "little" or "big"
    std::string device{};                // what it serves, as --device takes it; empty: its default
    std::string caps{};                  // its capability shape, as --caps takes it; empty: its default
    std::string pageDir{};               // where it writes the pages a correct driver delivers; empty: nowhere
    uint32_t packetOctets = 0;           // page octets per packet; 0: its default
};

class EmulatorProcess {
public:
    // Spawns python3 with the emulator and returns once it has printed its
    // readiness line. When something else holds the address by then, it moves
    // to the next free loopback address (address() tells which). Throws
    // std::runtime_error, with what the emulator said, when it cannot be
    // started, exits first, or is not ready within kEmulatorReadyTimeout.
    explicit EmulatorProcess(const EmulatorOptions& options);
    // SIGTERM, then SIGKILL after kEmulatorStopTimeout; always reaps the child
    // and removes its temporary folder (trace file, channel socket).
    ~EmulatorProcess();

    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // The address it listens on: the one asked for, or the one it moved to.
    const std::string& address() const { return address_; }
    uint16_t rootPort() const { return rootPort_; }
    // The GIOP port that the emulator's references name.
    uint16_t servicePort() const { return servicePort_; }
    // The Unix-domain socket that stands in for the device path; empty
    // without USB mode.
    const std::string& usbPath() const { return usbPath_; }
    // The TCP port on address() that carries the channel's frames, for a
    // Windows test's relay; 0 unless asked for.
    uint16_t usbTcpPort() const { return usbTcpPort_; }
    const std::string& readyLine() const { return readyLine_; }
#ifndef _WIN32
    pid_t pid() const { return pid_; }
#endif
    // The emulator's trace so far, one event per line ("root-request tcp
    // 47494f50...", "connect service", "request tcp _is_a 0 1", "usb-data 0",
    // "usb-control 8000202c d2000000...").
    std::vector<std::string> traceLines() const;

    // Where the emulator's folders are made: a folder that this process and
    // the emulator name alike (under Wine the emulator is a Linux process).
    static std::filesystem::path SharedTemporaryFolder();

private:
    // One start on options.address: empty once ready, else why not (the
    // process is then gone, the folder kept).
    std::string Start(const EmulatorOptions& options);
    // Starts the process with `args`; empty, or why not.
    std::string Spawn(std::vector<std::string>& args, const std::string& errorPath);
    // The readiness line without its line feed, within kEmulatorReadyTimeout;
    // false with what came so far.
    bool ReadReadyLine(std::string& line);
    void StopProcess();
    void Stop();

#ifdef _WIN32
    // The emulator is a Linux process that Wine starts: it stops once its
    // lifeline file is removed, and writes its standard output into a file
    // of the folder.
    std::string lifelinePath_;
    std::string stdoutPath_;
#else
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
#endif
    std::string folder_;
    std::string tracePath_;
    std::string address_;
    uint16_t rootPort_ = 0;
    uint16_t servicePort_ = 0;
    std::string usbPath_;
    uint16_t usbTcpPort_ = 0;
    std::string readyLine_;
    std::optional<LoopbackAddress> fallback_;  // held while the emulator uses it
};

}  // namespace qv::test
