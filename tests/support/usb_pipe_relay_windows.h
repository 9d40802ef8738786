// A still-image device path for a Windows program under Wine: a named pipe
// whose every open is relayed, transfer for transfer, to the emulator's
// channel frames on TCP. The emulator is a Linux program, and its
// Unix-domain socket is nothing a Windows program can open, while a pipe of
// this process is a path that any program of the Wine prefix can. Each
// write of the pipe's client becomes one DATA frame, each DATA frame from
// the emulator one message. A pipe carries no control requests: the
// driver's time-out request fails at the pipe and never reaches the emulator.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

class UsbPipeRelay {
public:
    // Serves a new pipe, relaying to the emulator's frames at address:port.
    UsbPipeRelay(const std::string& address, uint16_t port);
    // Stops taking opens, ends every relayed one and waits for its threads.
    ~UsbPipeRelay();
    UsbPipeRelay(const UsbPipeRelay&) = delete;
    UsbPipeRelay& operator=(const UsbPipeRelay&) = delete;

    // The device path: \\.\pipe\...
    const std::string& path() const { return path_; }

private:
    struct Link;
    // Takes one open after the other, each with a connection of its own.
    void Accept();

    const std::string path_;
    const std::string address_;
    const uint16_t port_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::unique_ptr<Link>> links_;  // guarded by mutex_
    std::thread accepting_;
};

}  // namespace qv::test
