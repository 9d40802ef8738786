#include "broker/transport/tcp/iiop_streams.h"

#include <algorithm>

#include "broker/transport/os/msd_wait_set.h"
#include "broker/transport/transport_limits.h"

namespace IIOP_Transport {

namespace {
// A receive's answer is a count no larger than asked for, or a status.
bool Received(uint32_t result, uint32_t asked) { return result > 0 && result <= asked; }
}  // namespace

InStream::InStream(qvNetHandle* socket, std::chrono::milliseconds silence)
    : GIOP_Transport::InStream(kIiopStreamBufferSize), socket_(socket), silenceMs_(silence.count())
{
}

int InStream::awaitReadable()
{
    int64_t waitMs = silenceMs_;
    if (deadline()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline() - Clock::now()).count();
        if (left <= 0) {
            timedOut_ = 1;
            return 0;
        }
        waitMs = std::min<int64_t>(waitMs, left);
    }
    MSD_WaitSet* set = nullptr;
    if (MSD_WaitSet::create(&set) != QVOS_OK) return 0;
    qvOSStatus status = MSD_WaitSet::add(set, socket_, MSD_WAIT_READ);
    if (status == QVOS_OK) status = MSD_WaitSet::wait_milliseconds(set, &waitMs);
    MSD_WaitSet::destroy(&set);
    if (status == QVNET_E_WAIT_TIMEOUT) timedOut_ = 1;
    return status == QVOS_OK ? 1 : 0;
}

uint32_t InStream::raw_read(unsigned char* dest, uint32_t maximum, uint32_t minimum)
{
    timedOut_ = 0;
    uint32_t count = 0;
    // A dead device must not hold the caller for good, so every receive,
    // the first one included, waits for readability within the bound.
    do {
        if (!awaitReadable()) break;
        const uint32_t asked = maximum - count;
        const uint32_t got = qvNetRecv(socket_, dest + count, static_cast<int32_t>(asked), 0);
        if (!Received(got, asked)) break;
        count += got;
    } while (count < maximum && count < minimum);
    return count;
}

OutStream::OutStream(qvNetHandle* socket)
    : GIOP_Transport::OutStream(kIiopStreamBufferSize), socket_(socket),
      buffer_(static_cast<unsigned char*>(qvOSMalloc(kIiopStreamBufferSize)))
{
    if (buffer_) set_cdr_buffer(buffer_.get(), kIiopStreamBufferSize);
}

int OutStream::overflow()
{
    if (!buffer_) return 0;
    const uint32_t pending = static_cast<uint32_t>(write_index());
    const uint32_t chunk = static_cast<uint32_t>(buffer_size());
    uint32_t sent = 0;
    while (pending - sent > chunk) {
        if (qvNetSend(socket_, cdr_buffer() + sent, static_cast<int32_t>(chunk), 0) != chunk) return 0;
        sent += chunk;
    }
    const uint32_t rest = pending - sent;
    if (qvNetSend(socket_, cdr_buffer() + sent, static_cast<int32_t>(rest), 0) != rest) return 0;
    restart_buffer();
    return 1;
}

}  // namespace IIOP_Transport
