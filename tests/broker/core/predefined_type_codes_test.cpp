/*
 * Checks that the statics built on first use exist once each, whether one thread or several ask
 * for them. One test compares the addresses from repeated calls; the other lets eight threads
 * collect the same fourteen addresses and compares every thread's set with the first one's. Only
 * addresses are compared, so a second, equal object would count as a failure.
 */
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "broker/core/array_face.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/module_init.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/primitive.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/qvl_sequence.h"
#include "broker/core/system_exception.h"
#include "tests/broker/core/test_record.h"

namespace {

TEST(PredefinedTypeCodes, LazyStaticsAreBuiltOnce)
{
    EXPECT_EQ(&_Nembro_String::_typeCode(), &_Nembro_String::_typeCode());
    EXPECT_EQ(&_QVL_Sequence<uint32_t>::_typeCode(), &_QVL_Sequence<uint32_t>::_typeCode());
    EXPECT_EQ(&_QVL_Sequence<uint32_t>::_staticBoundType(), &_QVL_Sequence<uint32_t>::_staticBoundType());
    EXPECT_EQ(&_Nembro_TypeRef::forKind(4), &_Nembro_TypeRef::forKind(4));
    // A kind without a basic type gives a nil reference, and basic(0) gives the shared nil bound
    // type, so both calls still return something that can be used.
    EXPECT_TRUE(_Nembro_TypeRef::forKind(11).is_nil());
    EXPECT_EQ(&_Nembro_BoundType::basic(0), &_Nembro_BoundType::nil());
}

// Everything one thread asks for on its first use of the broker's statics.
struct Seen {
    // The size must match the initialiser in firstUse() and the loop in the test: missing entries
    // would be null in every thread and compare equal without checking anything.
    const void* addresses[14];
};

Seen firstUse()
{
    _Nembro_Value empty;
    return {{
        &_Nembro_CoreMapping::instance(),
        &_QVL_Mapping::instance(),
        &_Nembro_TypeRef::forKind(qv::tk_double),
        &_Nembro_BoundType::basic(qv::tk_char),
        &_Nembro_BoundType::basicForValue(qv::tk_char),
        &_Nembro_TypeRef::_staticBoundType(),
        &_Nembro_String::_staticBoundType(),
        &_Nembro_AddressableString::_addressableBoundType(),
        &_Nembro_AddressableStruct::_addressableBoundType(),
        &_Nembro_AddressableArray::_addressableBoundType(),
        &_QVL_Sequence<int16_t>::_staticBoundType(),
        &TestRecord::_staticBoundType(),
        &empty.boundType(),
        _Nembro_TypeRef().type(),
    }};
}

TEST(PredefinedTypeCodes, ConcurrentFirstUseBuildsEachStaticOnce)
{
    constexpr int kThreads = 8;
    // The latch lets no thread go on until all eight have arrived, so that their calls overlap as
    // much as possible.
    std::latch start(kThreads);
    std::vector<Seen> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Each thread writes only its own slot of a vector sized beforehand, and the slots are
            // read after join(), so no lock is needed.
            seen[t] = firstUse();
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 1; t < kThreads; ++t) {
        for (int i = 0; i < 14; ++i) EXPECT_EQ(seen[t].addresses[i], seen[0].addresses[i]) << i;
    }
    // The bound types are complete wherever they were first seen.
    EXPECT_EQ(TestRecord::_staticBoundType().mapping(), &_QVL_Mapping::instance());
    EXPECT_EQ(TestRecord::_staticBoundType().flag(), 1);
    EXPECT_TRUE(TestRecord::_staticBoundType().typeRef() == TestRecord::_typeCode());
}

} // namespace
