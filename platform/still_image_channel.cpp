// The socket is non-blocking; every wait is a poll with the time left before
// the operation's deadline, so that no call can block past its time-out.
#include "platform/still_image_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "platform/still_image_limits.h"
#include "platform/timeout_scale.h"
#include "platform/win32_error.h"

namespace {

struct ErrnoCode {
    int error;
    LONG code;
};

// connect() errors as a device open reports them: a socket nobody serves any
// more is a device that is gone.
constexpr ErrnoCode kOpenErrors[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},       {ECONNREFUSED, ERROR_FILE_NOT_FOUND},
    {EPROTOTYPE, ERROR_FILE_NOT_FOUND},   {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ELOOP, ERROR_PATH_NOT_FOUND},        {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},         {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EAGAIN, ERROR_SEM_TIMEOUT},          {ETIMEDOUT, ERROR_SEM_TIMEOUT},
    {EINPROGRESS, ERROR_SEM_TIMEOUT},
};

LONG OpenError(int error)
{
    for (const ErrnoCode& e : kOpenErrors)
        if (e.error == error) return e.code;
    return ERROR_GEN_FAILURE;
}

// Errors of an established connection: a peer that reset or left is a device
// that went away.
LONG TransferError(int error)
{
    return error == ECONNRESET || error == EPIPE || error == ENOTCONN ? ERROR_DEVICE_NOT_CONNECTED : ERROR_GEN_FAILURE;
}

// Polls `socket` for `events` until `deadline`: 1 ready, 0 timed out, -1 failed (errno).
int PollUntil(int socket, short events, StillImageChannel::Clock::time_point deadline)
{
    while (true) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - StillImageChannel::Clock::now()).count();
        if (left <= 0) return 0;
        pollfd p{socket, events, 0};
        int n = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
        if (n > 0) return 1;
        if (n < 0 && errno != EINTR) return -1;
    }
}

// Whoever owns the socket at a device path serves it: only a device served
// by this user or by the system itself is talked to, never one that another
// account put there to read the scans or feed the driver.
bool ServedByTrustedPeer(int socket)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) return false;
    return peer.uid == ::geteuid() || peer.uid == 0;
}

}  // namespace

LONG StillImageChannel::Open(const char* path, bool overlapped, double scale,
                             std::shared_ptr<StillImageChannel>* channel)
{
    if (path == nullptr || channel == nullptr) return ERROR_INVALID_PARAMETER;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::size_t length = std::strlen(path);
    if (length == 0) return ERROR_PATH_NOT_FOUND;
    if (length >= sizeof address.sun_path) return ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(address.sun_path, path, length);

    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return ERROR_GEN_FAILURE;
    // A device whose backlog is full makes connect() wait; the send time-out bounds that wait.
    auto timeout = ScaledTimeout(kStillImageDefaultTimeoutSeconds, scale);
    timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    if (::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0 ||
        ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        LONG code = OpenError(errno);
        ::close(s);
        return code;
    }
    if (!ServedByTrustedPeer(s)) {
        ::close(s);
        return ERROR_ACCESS_DENIED;
    }
    int flags = ::fcntl(s, F_GETFL);
    if (flags < 0 || ::fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(s);
        return ERROR_GEN_FAILURE;
    }
    auto made = std::shared_ptr<StillImageChannel>(new (std::nothrow) StillImageChannel(s, overlapped, scale));
    if (!made) {
        ::close(s);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *channel = std::move(made);
    return ERROR_SUCCESS;
}

StillImageChannel::StillImageChannel(int socket, bool overlapped, double scale)
    : socket_(socket),
      overlapped_(overlapped),
      scale_(scale),
      readTimeoutMs_(ScaledTimeout(kStillImageDefaultTimeoutSeconds, scale).count()),
      writeTimeoutMs_(ScaledTimeout(kStillImageDefaultTimeoutSeconds, scale).count())
{
}

StillImageChannel::~StillImageChannel() { ::close(socket_); }

StillImageChannel::Clock::time_point StillImageChannel::ReadDeadline() const
{
    return Clock::now() + std::chrono::milliseconds(readTimeoutMs_.load());
}

StillImageChannel::Clock::time_point StillImageChannel::WriteDeadline() const
{
    return Clock::now() + std::chrono::milliseconds(writeTimeoutMs_.load());
}

void StillImageChannel::SetTimeouts(DWORD readSeconds, DWORD writeSeconds)
{
    if (readSeconds != 0) readTimeoutMs_ = ScaledTimeout(readSeconds, scale_).count();
    if (writeSeconds != 0) writeTimeoutMs_ = ScaledTimeout(writeSeconds, scale_).count();
}

LONG StillImageChannel::Break(LONG reason)
{
    LONG expected = ERROR_SUCCESS;
    broken_.compare_exchange_strong(expected, reason);
    // Shutting down wakes every poll on the socket and tells the device the connection is over.
    ::shutdown(socket_, SHUT_RDWR);
    return broken_.load();
}

void StillImageChannel::Abort() { Break(ERROR_OPERATION_ABORTED); }

LONG StillImageChannel::ReceiveExact(uint8_t* data, std::size_t size, Clock::time_point deadline,
                                     std::size_t* received)
{
    while (*received < size) {
        if (LONG broken = broken_.load()) return broken;
        ssize_t n = ::recv(socket_, data + *received, size - *received, MSG_DONTWAIT);
        if (n > 0) {
            *received += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return ERROR_DEVICE_NOT_CONNECTED;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return TransferError(errno);
        int ready = PollUntil(socket_, POLLIN, deadline);
        if (ready == 0) return ERROR_SEM_TIMEOUT;
        if (ready < 0) return ERROR_GEN_FAILURE;
    }
    return ERROR_SUCCESS;
}

LONG StillImageChannel::ReceiveFrame(Clock::time_point deadline, std::optional<DWORD>* status)
{
    uint8_t header[kFrameHeaderSize];
    std::size_t got = 0;
    LONG error = ReceiveExact(header, sizeof header, deadline, &got);
    if (error == ERROR_SEM_TIMEOUT && got == 0) return error;  // nothing began: the stream is whole
    // Once a frame has begun its rest is due within a time-out of its own.
    if (error == ERROR_SEM_TIMEOUT) error = ReceiveExact(header, sizeof header, ReadDeadline(), &got);
    if (error != ERROR_SUCCESS) return Break(error);
    auto frame = DecodeDeviceFrameHeader(std::span<const uint8_t, kFrameHeaderSize>(header));
    if (!frame) return Break(ERROR_GEN_FAILURE);
    if (frame->kind == FrameKind::Data && queuedOctets_ + frame->length > kMaxQueuedOctets)
        return Break(ERROR_GEN_FAILURE);
    if (frame->kind == FrameKind::Status && (status == nullptr || frame->length != kStatusSize))
        return Break(ERROR_GEN_FAILURE);  // a status nobody asked for, or not a status at all

    Clock::time_point rest = ReadDeadline();
    std::vector<uint8_t> payload;
    try {
        got = 0;
        while (got < frame->length) {
            payload.resize(std::min<std::size_t>(frame->length, got + kReceiveStep));
            error = ReceiveExact(payload.data(), payload.size(), rest, &got);
            if (error != ERROR_SUCCESS) return Break(error);
        }
        if (frame->kind == FrameKind::Status) {
            *status = DecodeStatus(payload);
            return ERROR_SUCCESS;
        }
        queue_.push_back(std::move(payload));
    } catch (const std::bad_alloc&) {
        return Break(ERROR_NOT_ENOUGH_MEMORY);
    }
    queuedOctets_ += frame->length;
    return ERROR_SUCCESS;
}

StillImageChannel::Result StillImageChannel::TakeQueued(void* buffer, DWORD size)
{
    const std::vector<uint8_t>& front = queue_.front();
    DWORD count = static_cast<DWORD>(std::min<std::size_t>(size, front.size() - frontTaken_));
    if (count != 0) std::memcpy(buffer, front.data() + frontTaken_, count);
    frontTaken_ += count;
    if (frontTaken_ == front.size()) {
        queuedOctets_ -= front.size();
        queue_.pop_front();
        frontTaken_ = 0;
    }
    return {ERROR_SUCCESS, count};
}

std::optional<StillImageChannel::Result> StillImageChannel::Read(void* buffer, DWORD size, Clock::time_point giveUpAt)
{
    const Clock::time_point deadline = ReadDeadline();
    // The read time-out ends the read with an error; a caller's earlier time
    // only ends its wait, and the read may be carried on later.
    const bool timesOut = giveUpAt >= deadline;
    const Clock::time_point until = timesOut ? deadline : giveUpAt;
    std::unique_lock lock(receiveMutex_, std::defer_lock);
    if (!lock.try_lock_until(until)) {
        if (!timesOut) return std::nullopt;
        return Result{ERROR_SEM_TIMEOUT, 0};
    }
    while (queue_.empty()) {
        if (LONG broken = broken_.load()) return Result{broken, 0};
        const LONG error = ReceiveFrame(until, nullptr);
        if (error == ERROR_SEM_TIMEOUT && !timesOut && broken_.load() == ERROR_SUCCESS) return std::nullopt;
        if (error != ERROR_SUCCESS) return Result{error, 0};
    }
    return TakeQueued(buffer, size);
}

LONG StillImageChannel::SendFrame(FrameKind kind, std::span<const uint8_t> prefix, std::span<const uint8_t> payload)
{
    Clock::time_point deadline = WriteDeadline();
    std::unique_lock lock(sendMutex_, std::defer_lock);
    if (!lock.try_lock_until(deadline)) return ERROR_SEM_TIMEOUT;
    if (LONG broken = broken_.load()) return broken;
    auto header = EncodeFrameHeader(kind, static_cast<uint32_t>(prefix.size() + payload.size()));
    iovec parts[3] = {{header.data(), header.size()},
                      {const_cast<uint8_t*>(prefix.data()), prefix.size()},
                      {const_cast<uint8_t*>(payload.data()), payload.size()}};
    std::size_t total = header.size() + prefix.size() + payload.size();
    std::size_t sent = 0;
    while (sent < total) {
        // Skip what has left already.
        iovec left[3];
        int count = 0;
        std::size_t skip = sent;
        for (const iovec& part : parts) {
            if (skip >= part.iov_len) {
                skip -= part.iov_len;
                continue;
            }
            left[count++] = {static_cast<uint8_t*>(part.iov_base) + skip, part.iov_len - skip};
            skip = 0;
        }
        msghdr message{};
        message.msg_iov = left;
        message.msg_iovlen = static_cast<std::size_t>(count);
        ssize_t n = ::sendmsg(socket_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Break(TransferError(errno));
        int ready = PollUntil(socket_, POLLOUT, deadline);
        if (ready == 0) return sent == 0 ? ERROR_SEM_TIMEOUT : Break(ERROR_SEM_TIMEOUT);
        if (ready < 0) return Break(ERROR_GEN_FAILURE);
    }
    return ERROR_SUCCESS;
}

StillImageChannel::Result StillImageChannel::Write(const void* data, DWORD size)
{
    if (size > kMaxFramePayload) return {ERROR_INVALID_PARAMETER, 0};
    LONG error = SendFrame(FrameKind::Data, {}, {static_cast<const uint8_t*>(data), size});
    return {error, error == ERROR_SUCCESS ? size : 0};
}

LONG StillImageChannel::Control(DWORD code, std::span<const uint8_t> input)
{
    if (input.size() > kMaxFramePayload - kControlCodeSize) return ERROR_INVALID_PARAMETER;
    Clock::time_point deadline = ReadDeadline();
    std::unique_lock lock(receiveMutex_, std::defer_lock);
    if (!lock.try_lock_until(deadline)) return ERROR_SEM_TIMEOUT;
    auto codeOctets = EncodeControlCode(code);
    if (LONG error = SendFrame(FrameKind::Control, codeOctets, input)) return error;
    std::optional<DWORD> status;
    while (!status) {
        LONG error = ReceiveFrame(deadline, &status);
        if (error == ERROR_SEM_TIMEOUT) return Break(error);
        if (error != ERROR_SUCCESS) return error;
    }
    return static_cast<LONG>(*status);
}

bool StillImageChannel::BeginPendingRead(const PendingRead& read)
{
    std::lock_guard lock(pendingMutex_);
    if (pending_) return false;
    pending_ = read;
    return true;
}

std::optional<StillImageChannel::PendingRead> StillImageChannel::PendingReadOf(const OVERLAPPED* overlapped)
{
    std::lock_guard lock(pendingMutex_);
    if (pending_ && (overlapped == nullptr || pending_->overlapped == overlapped)) return pending_;
    return std::nullopt;
}

bool StillImageChannel::HasPendingRead()
{
    std::lock_guard lock(pendingMutex_);
    return pending_.has_value();
}

void StillImageChannel::EndPendingRead()
{
    std::lock_guard lock(pendingMutex_);
    pending_.reset();
}
