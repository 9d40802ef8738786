/*
 * Builds a Request by appending its fields in order to one vector that starts with the message
 * header, so the vector's size doubles as the CDR alignment offset.
 */
#include "bench/broker/giop_bench_wire.h"

#include <cstring>

namespace giop_bench {

namespace {

class Writer {
public:
    Writer& octets(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return *this;
    }
    Writer& octet(uint8_t v) { return octets(&v, 1); }
    Writer& ulong(uint32_t v)
    {
        while (bytes.size() % 4 != 0) bytes.push_back(0);
        return octets(&v, 4);
    }
    // The length counts the characters alone, with no closing NUL; the server compares the name
    // exactly as received.
    Writer& text(const std::string& s) { return ulong(static_cast<uint32_t>(s.size())).octets(s.data(), s.size()); }
    Octets bytes;
};

}  // namespace

Octets request(uint32_t requestId, const std::string& operation, uint32_t argument)
{
    Writer w;
    w.octets("GIOP", 4).octet(1).octet(0).octet(1).octet(0).ulong(0xFFFFFFFF);
    w.ulong(0).ulong(requestId).octet(1).text(kObjectKey).text(operation).ulong(0).ulong(argument);
    return w.bytes;
}

}  // namespace giop_bench
