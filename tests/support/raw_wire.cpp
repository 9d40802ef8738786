// Octets written out from the wire tables: little-endian CDR, alignment
// counted from the first octet of the message or encapsulation.
#include "tests/support/raw_wire.h"

#include <utility>

#include "tests/support/test_socket.h"

namespace qv::test {
namespace {

constexpr int kReceiveTimeoutMs = 5000;  // the emulator answers in milliseconds

// Pads to a multiple of 4 counted from the start of `out`, so `out` must begin where the message
// does.
void PutULong(Octets& out, uint32_t v) {
    while (out.size() % 4) out.push_back(0);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutString(Octets& out, const std::string& s) {
    // The length counts the characters alone and no terminating zero follows; Reader::String
    // likewise keeps every octet counted.
    PutULong(out, static_cast<uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// A little reader over one encapsulation, bounds-checked, little or big endian.
class Reader {
public:
    explicit Reader(Octets data) : data_(std::move(data)) {
        // The first octet gives the byte order, non-zero for little-endian. It stays in data_
        // because alignment counts from it; empty input has no such octet and fails at once.
        if (!data_.empty()) little_ = data_[pos_++] != 0;
        else ok_ = false;
    }
    bool ok() const { return ok_; }
    uint8_t Octet() { return Take(1) ? data_[pos_ - 1] : 0; }
    uint16_t UShort() {
        Align(2);
        if (!Take(2)) return 0;
        uint16_t a = data_[pos_ - 2], b = data_[pos_ - 1];
        // Octets 0x12 0x34 read as 0x3412 little-endian and 0x1234 big-endian.
        return little_ ? static_cast<uint16_t>(a | b << 8) : static_cast<uint16_t>(a << 8 | b);
    }
    uint32_t ULong() {
        Align(4);
        if (!Take(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            uint32_t o = data_[pos_ - 4 + i];
            v |= little_ ? o << (8 * i) : o << (8 * (3 - i));
        }
        return v;
    }
    Octets Seq() {
        uint32_t n = ULong();
        // The length comes from the input, so it is held against what remains before anything is
        // copied. A failed ULong also gives 0, hence the look at ok_ first.
        if (!ok_ || n > data_.size() - pos_) { ok_ = false; return {}; }
        pos_ += n;
        return Octets(data_.begin() + static_cast<long>(pos_ - n), data_.begin() + static_cast<long>(pos_));
    }
    std::string String() {
        Octets o = Seq();
        return std::string(o.begin(), o.end());
    }

private:
    // At position 5 with n = 4 this skips 3 octets to 8; at 8 it skips none.
    void Align(std::size_t n) { Take((n - pos_ % n) % n); }
    bool Take(std::size_t n) {
        // pos_ never passes the end, so the subtraction cannot wrap, while pos_ + n might. A
        // failure is lasting: later reads give zeros or empty values, and callers need to ask ok()
        // only once, after a run of reads.
        if (!ok_ || n > data_.size() - pos_) return ok_ = false;
        pos_ += n;
        return true;
    }
    Octets data_;
    std::size_t pos_ = 0;
    bool little_ = true;
    bool ok_ = true;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

RawSocket RawSocket::Tcp(const std::string& address, uint16_t port) {
    int error = 0;
    const TestSocket socket = ConnectTcp(address, port, &error);
    return RawSocket(socket, error);
}

RawSocket RawSocket::Unix(const std::string& path) {
    int error = 0;
    const TestSocket socket = ConnectUnix(path, &error);
    return RawSocket(socket, error);
}

RawSocket::~RawSocket() { CloseTestSocket(socket_); }

// The source is left with kNoTestSocket, so only the new object closes the connection.
RawSocket::RawSocket(RawSocket&& other) noexcept
    : socket_(std::exchange(other.socket_, kNoTestSocket)), error_(other.error_) {}

bool RawSocket::Send(const Octets& data) { return SendAll(socket_, data.data(), data.size()); }

std::optional<Octets> RawSocket::Receive(std::size_t n) {
    Octets out(n);
    std::size_t got = 0;
    // A stream may deliver the octets in pieces. Each wait starts the time limit anew, so it
    // bounds a silence, not the whole receive.
    while (got < n) {
        if (!WaitReadable(socket_, kReceiveTimeoutMs)) return std::nullopt;
        const long r = ReceiveSome(socket_, out.data() + got, n - got);
        if (r <= 0) return std::nullopt;
        got += static_cast<std::size_t>(r);
    }
    return out;
}

Octets RootRequest() {
    return {'G', 'I', 'O', 'P', 1, 0, 1, 7, 0, 0, 0, 0};
}

std::optional<IiopTarget> ReadIiopReference(const std::string& text) {
    // The prefix has 4 characters, so an even total means whole pairs of hex digits and text[i +
    // 1] stays in range.
    if (text.rfind("IOR:", 0) != 0 || text.size() % 2) return std::nullopt;
    Octets encapsulation;
    for (std::size_t i = 4; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        encapsulation.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    Reader ior(encapsulation);
    IiopTarget target;
    target.typeId = ior.String();
    uint32_t count = ior.ULong();
    uint32_t tag = ior.ULong();
    // A profile is an encapsulation of its own, with its own byte order and alignment, so it needs
    // a second Reader. Only the first profile is looked at.
    Reader body(ior.Seq());
    if (!ior.ok() || count < 1 || tag != 0) return std::nullopt;
    uint8_t major = body.Octet(), minor = body.Octet();
    target.host = body.String();
    target.port = body.UShort();
    target.key = body.Seq();
    if (!body.ok() || major != 1 || minor != 0) return std::nullopt;
    return target;
}

Octets IsARequest(uint32_t requestId, const Octets& key, const std::string& repositoryId) {
    // The size field is all ones instead of a count, so nothing has to be filled in once the body
    // is known.
    Octets m = {'G', 'I', 'O', 'P', 1, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    PutULong(m, 0);  // no service contexts
    PutULong(m, requestId);
    m.push_back(1);  // response expected
    // The flag before this ends at octet 21, so three octets of padding put the key's length at 24
    // and the key at 28.
    PutULong(m, static_cast<uint32_t>(key.size()));
    m.insert(m.end(), key.begin(), key.end());
    PutString(m, "_is_a");
    PutULong(m, 0);  // empty principal
    PutString(m, repositoryId);
    return m;
}

Octets Frame(uint8_t kind, const Octets& payload) {
    Octets f = {kind};
    uint32_t n = static_cast<uint32_t>(payload.size());
    // Highest octet first: a payload of 258 octets gives 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<uint8_t>(n >> shift));
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

}  // namespace qv::test
