// Small edits of JPEG streams for tests: finding segments and markers,
// rewriting fields, building segments by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "imaging/jpeg_tables.h"

using Bytes = std::vector<uint8_t>;

// Offset of the first segment with marker `code` (its 0xFF byte) in the
// header, or npos; header segments only (stops at SOS).
inline size_t findSegment(const Bytes& j, uint8_t code)
{
    size_t p = 2;
    while (p + 4 <= j.size() && j[p] == 0xFF) {
        if (j[p + 1] == code) return p;
        if (j[p + 1] == 0xDA) break;
        p += 2 + ((j[p + 2] << 8) | j[p + 3]);
    }
    return static_cast<size_t>(-1);
}

// Offset of the entropy-coded data: just behind the SOS segment.
inline size_t scanDataStart(const Bytes& j)
{
    const size_t sos = findSegment(j, 0xDA);
    return sos + 2 + ((j[sos + 2] << 8) | j[sos + 3]);
}

// Offset of the first marker `code` inside the entropy-coded data, or npos.
inline size_t findDataMarker(const Bytes& j, uint8_t code)
{
    for (size_t p = scanDataStart(j); p + 1 < j.size(); ++p)
        if (j[p] == 0xFF && j[p + 1] == code) return p;
    return static_cast<size_t>(-1);
}

// A segment: marker, big-endian length (counting itself), body.
inline Bytes segment(uint8_t code, std::initializer_list<uint8_t> body)
{
    const size_t len = body.size() + 2;
    Bytes s = {0xFF, code, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)};
    s.insert(s.end(), body);
    return s;
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes r;
    for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// A DHT segment of one table (class and number in tc).
inline Bytes huffSegment(uint8_t tc, const HuffSpec& spec)
{
    int n = 0;
    for (uint8_t c : spec.counts) n += c;
    Bytes s = {0xFF, 0xC4, uint8_t((19 + n) >> 8), uint8_t(19 + n), tc};
    s.insert(s.end(), spec.counts, spec.counts + 16);
    s.insert(s.end(), spec.values, spec.values + n);
    return s;
}
