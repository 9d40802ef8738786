/*
 * Exercises an in-memory stream that queues values written through output() and hands them back,
 * first in first out, from its own read calls. A read that does not match the record at the front
 * fails and leaves that record queued. Values keep their form: strings and object references
 * travel with their shared body, and kinds and indirections pass as plain numbers. Writes and
 * reads may alternate on one stream.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "broker/core/nembro_object.h"
#include "broker/core/nembro_string.h"
#include "broker/core/qvl_object.h"
#include "broker/core/type_ref.h"
#include "broker/transport/cdr/conversion_stream.h"
#include "broker/transport/cdr/iop_encaps_out_stream.h"
#include "broker/transport/reference/iop_ior.h"

namespace {

TEST(ConversionStream, PrimitivesReadBackOnlyAsTheirOwnKind)
{
    _Nembro_ConversionStream c(nullptr);
    _Nembro_Transport_OutStream& out = c.output();
    ASSERT_EQ(out.write_short(-3), 1);
    int32_t asLong = 0;
    // A long could hold the value, but the record is a short. The refusal must not consume it, as
    // the next read still expects -3.
    EXPECT_EQ(c.read_long(&asLong), 0);
    int16_t asShort = 0;
    ASSERT_EQ(c.read_short(&asShort), 1);
    EXPECT_EQ(asShort, -3);

    ASSERT_EQ(out.write_boolean(2), 1);
    ASSERT_EQ(out.write_double(2.5), 1);
    ASSERT_EQ(out.write_float(-1.25f), 1);
    ASSERT_EQ(out.write_ulong(0xFFFFFFFF), 1);
    int32_t b = 0;
    double d = 0;
    float f = 0;
    uint32_t u = 0;
    ASSERT_EQ(c.read_boolean(&b), 1);
    // The 2 survives, whereas the CDR output stream would reduce it to 1.
    EXPECT_EQ(b, 2);
    ASSERT_EQ(c.read_double(&d), 1);
    EXPECT_EQ(d, 2.5);
    ASSERT_EQ(c.read_float(&f), 1);
    EXPECT_EQ(f, -1.25f);
    ASSERT_EQ(c.read_ulong(&u), 1);
    EXPECT_EQ(u, 0xFFFFFFFFu);
}

TEST(ConversionStream, BlocksKeepTheirFormAndLength)
{
    _Nembro_ConversionStream c(nullptr);
    ASSERT_EQ(c.output().write_octets("abc", 3), 1);
    char buffer[4] = {};
    // Octets and characters are separate forms even at equal length.
    EXPECT_EQ(c.read_chars(buffer, 3), 0);
    // A wrong length is refused outright; the three queued octets are not handed out in part.
    EXPECT_EQ(c.read_octets(buffer, 4), 0);
    ASSERT_EQ(c.read_octets(buffer, 3), 1);
    EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
    ASSERT_EQ(c.output().write_chars("de", 2), 1);
    EXPECT_EQ(c.read_octets(buffer, 2), 0);
    EXPECT_EQ(c.read_chars(buffer, 2), 1);
}

TEST(ConversionStream, KindsAndIndirections)
{
    _Nembro_ConversionStream c(nullptr);
    // No kind has been written yet, so the back-count is not checked or turned into an offset as
    // the CDR stream does; it is queued as given.
    ASSERT_EQ(c.output().write_indirection(2), 1);
    ASSERT_EQ(c.output().write_kind(17), 1);
    int32_t isIndirection = -1;
    uint32_t kind = 0;
    int32_t index = 0;
    ASSERT_EQ(c.read_kind(&isIndirection, &kind, &index), 1);
    EXPECT_EQ(isIndirection, 1);
    // For an indirection the kind comes back as the CDR marker value, and the target is in index.
    EXPECT_EQ(kind, 0xFFFFFFFFu);
    EXPECT_EQ(index, 2);
    ASSERT_EQ(c.read_kind(&isIndirection, &kind, &index), 1);
    EXPECT_EQ(isIndirection, 0);
    EXPECT_EQ(kind, 17u);
}

TEST(ConversionStream, ReadingPastTheEndFailsUntilTheNextWrite)
{
    _Nembro_ConversionStream c(nullptr);
    uint8_t o = 0;
    EXPECT_EQ(c.read_octet(&o), 0);
    ASSERT_EQ(c.output().write_octet(4), 1);
    ASSERT_EQ(c.read_octet(&o), 1);
    // The record was consumed by the read before. The failure is not lasting: the octet written
    // next is read normally.
    EXPECT_EQ(c.read_octet(&o), 0);
    ASSERT_EQ(c.output().write_octet(5), 1);
    ASSERT_EQ(c.read_octet(&o), 1);
    EXPECT_EQ(o, 5);
}

TEST(ConversionStream, StringsAndTypeReferencesTravelWhole)
{
    _Nembro_ConversionStream c(nullptr);
    _Nembro_String s("shared");
    _Nembro_TypeRef t = _Nembro_String::_typeCode();
    ASSERT_EQ(c.output().write(s), 1);
    ASSERT_EQ(c.output().write(t), 1);
    // Queued a second time so that one copy can be read whole and the other in parts.
    ASSERT_EQ(c.output().write(s), 1);

    _Nembro_String whole;
    ASSERT_EQ(c.read(whole), 1);
    // The same body pointer on both ends shows that the string was shared and its characters were
    // not copied.
    EXPECT_EQ(whole.body(), s.body());
    _Nembro_TypeRef back;
    ASSERT_EQ(c.read(back), 1);
    EXPECT_TRUE(back == t);
    // A string's own reader takes a queued string as its length and characters.
    _Nembro_String byParts;
    ASSERT_EQ(byParts._Nembro_StringBase::_unmarshal(c), 1);
    EXPECT_STREQ(byParts.c_str(), "shared");
}

TEST(ConversionStream, ObjectReferencesShareTheirRecordAndRefuseOtherForms)
{
    _IOP_EncapsOutStream encaps(256);
    _Nembro_String id("IDL:Scan:1.0");
    // Builds a stringified reference by hand: the type id, a count of one profile, then the
    // profile's tag and data. The order matters because the text is parsed back when the object is
    // made.
    encaps.write(id);
    encaps.write_ulong(1);
    encaps.write_ulong(0x77);
    _IOP_OctetSeq(_Nembro_String("conv")).marshal(encaps);
    _QVL_Object source{_Nembro_Object(_Nembro_String("IOR:") + encaps.to_octet_seq().to_hex())._binding()};
    // Guards the rest of the test: a reference that failed to parse would be nil.
    ASSERT_EQ(source._is_nil(), 0);

    _Nembro_ConversionStream c(nullptr);
    ASSERT_EQ(c.output().write(source), 1);
    uint32_t number = 0;
    EXPECT_EQ(c.read_ulong(&number), 0);
    _Nembro_Object target;
    ASSERT_EQ(c.read(target), 1);
    EXPECT_EQ(target._binding(), source._binding());
    // The queued copy still counts after it has been read, so consuming a record does not release
    // it at once.
    EXPECT_EQ(source._binding()->_ref_count(), 3);  // source, target, the queued copy
    // A reference read where the next record is no reference fails.
    ASSERT_EQ(c.output().write_long(1), 1);
    EXPECT_EQ(c.read(target), 0);
    // A failed read leaves the target with its old binding.
    EXPECT_EQ(target._binding(), source._binding());
}

} // namespace
