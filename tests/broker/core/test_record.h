// Two records of the shape the generated protocol code has, made from the
// record kit: TestRange is a small nested record; TestRecord holds one member
// of every kind a device record can hold. A sequence of TestRange appends
// chunks of its own minimum, unlike the size a record happens to have.
#pragma once

#include <cstdint>

#include "broker/core/qvl_array.h"
#include "broker/core/qvl_sequence.h"
#include "broker/core/record_kit.h"

#define TEST_RANGE_MEMBERS(M) \
    M(qv::Long, minimum)     \
    M(qv::ULong, maximum)

class TestRange : public qv::Record<TestRange> {
    QVL_RECORD(TestRange, TEST_RANGE_MEMBERS)
};

template <>
inline constexpr uint32_t MS_SeqMinimumChunk<TestRange> = 3;

using TestMark = _QVL_Array<4, unsigned char>;

#define TEST_RECORD_MEMBERS(M)                    \
    M(qv::ULong, id)                             \
    M(qv::Boolean, flag)                         \
    M(qv::UShort, width)                         \
    M(qv::Octet, level)                          \
    M(qv::String, name)                          \
    M(qv::Owned<_QVL_Sequence<uint32_t>>, values) \
    M(qv::Owned<TestRange>, range)               \
    M(qv::Owned<TestMark>, mark)

class TestRecord : public qv::Record<TestRecord> {
    QVL_RECORD(TestRecord, TEST_RECORD_MEMBERS)

public:
    // Leave a member as a failed allocation leaves it.
    void dropName() { name_.replace(nullptr); }
    void dropValues() { values_.replace(nullptr); }
    void dropRange() { range_.replace(nullptr); }
};
