// One open of a still-image device path: a connection to the Unix-domain
// stream socket that stands in for the device, carrying frames both ways.
// One thread may read while another writes; a read and a control request
// take turns on the receiving side, since both wait for frames from the device.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/overlapped.h"
#include "platform/still_image_frame.h"
#include "platform/timed_mutex.h"
#include "platform/windows_types.h"

class StillImageChannel {
public:
    using Clock = std::chrono::steady_clock;

    struct Result {
        LONG error;   // ERROR_SUCCESS or why the operation failed
        DWORD count;  // octets moved
    };

    // A read left pending on an overlapped handle, to be carried on later.
    struct PendingRead {
        OVERLAPPED* overlapped;
        void* buffer;
        DWORD size;
    };

    // Connects to the socket at `path`, never creating anything there; the
    // read and write time-outs start at the default, scaled by `scale`.
    // ERROR_SUCCESS and *channel, or ERROR_FILE_NOT_FOUND (no such path, or
    // nobody serves it), ERROR_PATH_NOT_FOUND (empty, or a file where a folder
    // should be), ERROR_ACCESS_DENIED (also when the socket is served by an
    // account other than the caller's or the system's), ERROR_FILENAME_EXCED_RANGE (longer than
    // a socket address holds), ERROR_SEM_TIMEOUT, ERROR_GEN_FAILURE.
    static LONG Open(const char* path, bool overlapped, double scale, std::shared_ptr<StillImageChannel>* channel);

    StillImageChannel(int socket, bool overlapped, double scale);
    ~StillImageChannel();
    StillImageChannel(const StillImageChannel&) = delete;
    StillImageChannel& operator=(const StillImageChannel&) = delete;

    // Whether the handle was opened for overlapped I/O.
    bool overlapped() const { return overlapped_; }

    // The next transfer from the device, or its first `size` octets when it is
    // longer: the rest waits for the next read, and one read never takes
    // octets of two transfers. A zero-length transfer reads as 0 octets.
    // nullopt when no transfer has begun to arrive (or another read is still
    // receiving) by `giveUpAt`, a time before the read time-out ends: a time
    // already past does not wait, Clock::time_point::max() waits the whole
    // time-out. ERROR_SEM_TIMEOUT when none began within the read time-out
    // (the channel stays usable); ERROR_DEVICE_NOT_CONNECTED when the device
    // went away, ERROR_GEN_FAILURE when it broke the frame protocol,
    // ERROR_OPERATION_ABORTED after Abort; transfers received before are still read.
    std::optional<Result> Read(void* buffer, DWORD size, Clock::time_point giveUpAt);

    // Sends `size` octets as one transfer (0 stays a zero-length transfer),
    // waiting at most the write time-out. ERROR_INVALID_PARAMETER past
    // kMaxFramePayload; otherwise the errors of Read.
    Result Write(const void* data, DWORD size);

    // Sends a control request and waits, within the read time-out, for the
    // device's status, which is returned (ERROR_SUCCESS when it agreed).
    // Transfers that arrive first wait for their reader. A time-out ends the
    // channel, since a late status could not be told from the next one.
    LONG Control(DWORD code, std::span<const uint8_t> input);

    // Sets the read and write time-outs, in seconds before scaling; 0 keeps
    // the current one, so that no wait goes unbounded.
    void SetTimeouts(DWORD readSeconds, DWORD writeSeconds);

    // Ends the connection: waiting operations return ERROR_OPERATION_ABORTED
    // and the device sees the connection close.
    void Abort();

    // Leaves a read pending; false when another is pending already.
    bool BeginPendingRead(const PendingRead& read);
    // The pending read started with `overlapped` (null: whichever is pending), if any.
    std::optional<PendingRead> PendingReadOf(const OVERLAPPED* overlapped);
    // Whether any read is pending.
    bool HasPendingRead();
    // Forgets the pending read.
    void EndPendingRead();

private:
    // Ends the connection for good with `reason` (the first reason stays);
    // returns the reason every later operation reports.
    LONG Break(LONG reason);
    // Receives one frame: a DATA frame joins queue_, a STATUS frame goes to
    // *status (without `status` it breaks the channel). ERROR_SEM_TIMEOUT with
    // the stream whole when no octet came by `deadline`; once one has come the
    // rest of the frame is due within the read time-out, and any other failure
    // breaks the channel. The caller holds receiveMutex_.
    LONG ReceiveFrame(Clock::time_point deadline, std::optional<DWORD>* status);
    // Receives until *received reaches `size`; ERROR_SEM_TIMEOUT at `deadline`,
    // ERROR_DEVICE_NOT_CONNECTED at the end of the stream.
    LONG ReceiveExact(uint8_t* data, std::size_t size, Clock::time_point deadline, std::size_t* received);
    // Sends one frame whose payload is `prefix` then `payload`, within the
    // write time-out; ERROR_SEM_TIMEOUT with the stream whole when nothing
    // left, a broken channel when part of the frame did.
    LONG SendFrame(FrameKind kind, std::span<const uint8_t> prefix, std::span<const uint8_t> payload);
    // Moves up to `size` octets of the oldest queued transfer; the caller
    // holds receiveMutex_ and queue_ is not empty.
    Result TakeQueued(void* buffer, DWORD size);
    // Now plus the read or write time-out.
    Clock::time_point ReadDeadline() const;
    Clock::time_point WriteDeadline() const;

    const int socket_;
    const bool overlapped_;
    const double scale_;
    std::atomic<int64_t> readTimeoutMs_;
    std::atomic<int64_t> writeTimeoutMs_;
    std::atomic<LONG> broken_{0};  // ERROR_SUCCESS while the connection is whole

    TimedMutex receiveMutex_;
    std::deque<std::vector<uint8_t>> queue_;  // received transfers; guarded by receiveMutex_
    std::size_t queuedOctets_ = 0;           // guarded by receiveMutex_
    std::size_t frontTaken_ = 0;             // of queue_.front(), already read; guarded by receiveMutex_

    TimedMutex sendMutex_;  // one frame at a time leaves the socket

    std::mutex pendingMutex_;
    std::optional<PendingRead> pending_;  // guarded by pendingMutex_
};
