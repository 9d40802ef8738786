// A GIOP connection whose peer is a script: a listening point that records
// every message a client sends and serves queued reply octets to its readers,
// a GIOP profile bound to it, and builders for reply messages.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "broker/core/nembro_object.h"
#include "broker/transport/cdr/cdr_byte_order.h"
#include "broker/transport/framework/nembro_transport_listening_point.h"
#include "broker/transport/giop/giop_client.h"
#include "broker/transport/giop/giop_message_header.h"
#include "broker/transport/giop/giop_reply_header.h"
#include "broker/transport/giop/giop_transport_in_stream.h"
#include "broker/transport/giop/giop_transport_out_stream.h"
#include "broker/transport/reference/giop_profile.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/reference/iop_profile_list.h"
#include "tests/broker/transport/giop/giop_fake_connection.h"

namespace giop_test {

// Longest a scripted read waits for octets the test has not fed yet; only a
// broken test ever reaches it.
inline constexpr std::chrono::seconds kScriptPatience{10};

// The request id a sent Request message carries (native order, no contexts).
inline uint32_t sentRequestId(const Bytes& message)
{
    uint32_t id = 0;
    std::memcpy(&id, message.data() + 16, 4);
    return id;
}

class ScriptedPoint : public _Nembro_Transport_ListeningPoint {
public:
    // Queues octets for the client's reads.
    void feed(const Bytes& octets)
    {
        std::lock_guard<std::mutex> hold(m_);
        incoming_.insert(incoming_.end(), octets.begin(), octets.end());
        changed_.notify_all();
    }
    // From now on a read that finds nothing queued fails at once, as after a
    // silence longer than the reply-wait bound when `asTimeout` is set, else
    // as on a broken connection.
    void runDry(bool asTimeout)
    {
        std::lock_guard<std::mutex> hold(m_);
        dry_ = true;
        dryIsTimeout_ = asTimeout;
        changed_.notify_all();
    }
    // When set, answers each Request that goes out: the octets it returns for
    // the request's id are queued at once, as a peer that replies.
    std::function<Bytes(uint32_t requestId)> respond;

    // The next `count` messages fail to go out.
    void failSends(int count) { failSends_ = count; }

    // The messages sent so far, whole.
    std::vector<Bytes> sent() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return sent_;
    }
    // Waits (bounded) until `count` messages have been sent.
    bool waitForSent(size_t count)
    {
        std::unique_lock<std::mutex> hold(m_);
        return changed_.wait_for(hold, kScriptPatience, [&] { return sent_.size() >= count; });
    }
    size_t unread() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return incoming_.size() - next_;
    }
    int readersInside() const { return readersInside_; }
    // Streams released abandoned, none of their octets flushed.
    int abandonedSends() const { return abandonedSends_; }
    int mostReadersAtOnce() const { return mostReaders_; }

    GIOP_Transport::OutStream* get_outstream() override
    {
        lock();
        return new Sender(*this);
    }
    void release_outstream(GIOP_Transport::OutStream* out) override
    {
        auto* sender = static_cast<Sender*>(out);
        Bytes answer;
        if (!sender->failed && respond) answer = respond(sentRequestId(sender->message));
        {
            std::lock_guard<std::mutex> hold(m_);
            if (!sender->failed) sent_.push_back(sender->message);
            if (sender->abandoned()) ++abandonedSends_;
            incoming_.insert(incoming_.end(), answer.begin(), answer.end());
            changed_.notify_all();
        }
        delete sender;
        unlock();
    }
    GIOP_Transport::InStream* get_instream() override
    {
        int inside = ++readersInside_;
        if (inside > mostReaders_) mostReaders_ = inside;
        return new Reader(*this);
    }
    void release_instream(GIOP_Transport::InStream* in) override
    {
        --readersInside_;
        delete in;
    }
    TransportKind transport_kind() const override { return Tcp; }

private:
    class Sender : public GIOP_Transport::OutStream {
    public:
        explicit Sender(ScriptedPoint& point) : GIOP_Transport::OutStream(64), point_(point), buffer_(64)
        {
            set_cdr_buffer(buffer_.data(), 64);
            failed = point_.failSends_ > 0;
            if (failed) --point_.failSends_;
        }
        int overflow() override
        {
            if (failed) return 0;
            message.insert(message.end(), buffer_.begin(), buffer_.begin() + write_index());
            restart_buffer();
            return 1;
        }
        Bytes message;
        bool failed;

    private:
        ScriptedPoint& point_;
        Bytes buffer_;
    };

    class Reader : public GIOP_Transport::InStream {
    public:
        explicit Reader(ScriptedPoint& point) : GIOP_Transport::InStream(64), point_(point) {}
        uint32_t raw_read(unsigned char* dest, uint32_t maximum, uint32_t minimum) override
        {
            std::unique_lock<std::mutex> hold(point_.m_);
            auto ready = [&] { return point_.incoming_.size() - point_.next_ >= minimum || point_.dry_; };
            if (!point_.changed_.wait_for(hold, kScriptPatience, ready)) return 0;
            size_t n = std::min<size_t>(maximum, point_.incoming_.size() - point_.next_);
            if (n < minimum) timedOut_ = point_.dryIsTimeout_ ? 1 : 0;
            if (n > 0) std::memcpy(dest, point_.incoming_.data() + point_.next_, n);
            point_.next_ += n;
            return static_cast<uint32_t>(n);
        }
        int32_t read_timed_out() const override { return timedOut_; }

    private:
        ScriptedPoint& point_;
        int32_t timedOut_ = 0;
    };

    mutable std::mutex m_;
    std::condition_variable changed_;
    Bytes incoming_;
    size_t next_ = 0;
    bool dry_ = false;
    bool dryIsTimeout_ = false;
    int failSends_ = 0;
    int abandonedSends_ = 0;
    std::vector<Bytes> sent_;
    std::atomic<int> readersInside_{0};
    int mostReaders_ = 0;
};

// A GIOP profile whose object key is fixed and whose connection is a client
// the test hands it.
class ScriptedProfile : public _GIOP_Profile {
public:
    explicit ScriptedProfile(const char* key) : _GIOP_Profile(0x7E57), key_(_Nembro_String(key)) {}
    _IOP_OctetSeq object_key() const override { return key_; }
    _IOP_OctetSeq body() const override { return key_; }
    _Nembro_Transport_RPC_Client* client() override { return client_; }
    void reset() override { ++resets; }
    // Not held: the test keeps the client alive while the profile is used.
    void setClient(_Nembro_Transport_RPC_Client* client) { client_ = client; }
    int resets = 0;

private:
    _IOP_OctetSeq key_;
    _Nembro_Transport_RPC_Client* client_ = nullptr;
};

// One scripted connection with its GIOP client, and a profile bound to it.
struct ScriptedLink {
    ScriptedPoint* point = new ScriptedPoint;
    ScriptedProfile* profile = new ScriptedProfile("key");
    GIOP_Transport::Client* client = new GIOP_Transport::Client(point);

    ScriptedLink() { profile->setClient(client); }
    // The references made on the link must be gone first.
    ~ScriptedLink()
    {
        profile->_release();
        client->_release();
    }
    ScriptedLink(const ScriptedLink&) = delete;
    ScriptedLink& operator=(const ScriptedLink&) = delete;
};

// A reference to an object reached only through `profile`; with `bound` set,
// the record is already bound through it, as after a first call.
inline _Nembro_Object referenceThrough(_IOP_ProfileBase* profile, bool bound)
{
    _IOP_ProfileList list;
    _IOP_Profile handle(profile);
    list.append(handle);
    _IOP_IOR* record = _IOP_IOR::find_or_create(_Nembro_String("IDL:Test:1.0"), list);
    _Nembro_Object reference(record);
    record->_release();
    if (bound) record->set_bound_profile(handle);
    return reference;
}

// A Reply message for `requestId` with `status` and `body` after the status
// (little-endian, the body aligned as from the message start), its size set.
inline Bytes replyMessage(uint32_t requestId, uint32_t status, const Bytes& body = {}, uint8_t type = GIOP::Reply)
{
    FakeSender out(4096);
    GIOP::MessageHeader(CDR::NativeByteOrder, type).encode(out);
    out.write_ulong(0);
    GIOP::ReplyHeader header;
    header.requestId = requestId;
    header.encode(out);
    out.write_ulong(status);
    out.write_octets(body.data(), static_cast<uint32_t>(body.size()));
    out.flush();
    Bytes message = out.sent();
    uint32_t size = static_cast<uint32_t>(message.size() - GIOP::kMessageHeaderSize);
    std::memcpy(message.data() + 8, &size, 4);
    return message;
}

// A message of another type with `size` octets of body, size in the header.
inline Bytes otherMessage(uint8_t type, uint32_t size)
{
    Bytes message = {'G', 'I', 'O', 'P', 1, 0, static_cast<uint8_t>(CDR::NativeByteOrder), type};
    Bytes sizeOctets(4);
    std::memcpy(sizeOctets.data(), &size, 4);
    message.insert(message.end(), sizeOctets.begin(), sizeOctets.end());
    message.resize(message.size() + size, 0);
    return message;
}

}  // namespace giop_test
