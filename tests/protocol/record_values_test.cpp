/*
 * Checks the protocol's records as plain values, with no connection involved: their type codes,
 * defaults, copying, member access by index and storage growth. One table of expected IDL members
 * drives the type code test, while the other tests build records, often from the filled samples,
 * and change, copy or assign them. Where a whole record must be unchanged, its encoded octets are
 * taken before and after and compared. The numeric member indices used here count from zero in the
 * order of the table's rows, so moving a member in a record shifts them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "broker/core/idl_types.h"
#include "broker/core/predefined_type_codes.h"
#include "tests/protocol/capability_samples.h"
#include "tests/protocol/record_samples.h"
#include "tests/protocol/record_wire.h"

namespace {

using namespace protocol_test;

// A null string gives an empty std::string, because building one from a null pointer is undefined
// behaviour.
std::string text(const _Nembro_String& s) { return s.c_str() ? s.c_str() : ""; }

// What one record's type code must report. Each entry of members is the IDL type, a space and the
// member name, the same form the test joins together from the type code.
struct TypeCase {
    // Held as a function pointer, so the type code is fetched when the test runs and not while
    // this table is being initialised, when objects of other source files may not be ready.
    const _Nembro_TypeRef& (*typeCode)();
    const char* id;
    const char* name;
    std::vector<std::string> members;
};

// A member type as the device's IDL writes it.
std::string idlType(const _Nembro_TypeRef& type)
{
    // Sequences and arrays recurse into their element type, so a sequence of ushort becomes
    // "sequence<unsigned short>" and the gamma array becomes "octet[256]". A struct is given by
    // its name alone, without its members, which have a row of their own in the table.
    switch (type.kind()) {
    case qv::tk_long: return "long";
    case qv::tk_ulong: return "unsigned long";
    case qv::tk_ushort: return "unsigned short";
    case qv::tk_boolean: return "boolean";
    case qv::tk_octet: return "octet";
    case qv::tk_string: return "string";
    case qv::tk_struct: return text(_Nembro_IDL_StructType::cast(type.type())->name());
    case qv::tk_sequence:
        return "sequence<" + idlType(_Nembro_IDL_SequenceType::cast(type.type())->elementType()) + ">";
    case qv::tk_array: {
        const _Nembro_IDL_ArrayType* array = _Nembro_IDL_ArrayType::cast(type.type());
        return idlType(array->elementType()) + "[" + std::to_string(array->bound()) + "]";
    }
    // A kind not handled above gives text that matches no table entry, so the comparison fails and
    // its message shows the kind's number.
    default: return "kind " + std::to_string(type.kind());
    }
}

// Every record's members as the device's IDL declares them, in wire order:
// the layout each record's own table must keep, whatever another record's
// table does. The names travel in no message but are what the broker reports
// of each type.
const TypeCase kTypes[] = {
    {&RangeValue::_typeCode, "IDL:RangeValue:1.0", "RangeValue",
     {"long minimum", "long maximum"}},
    {&IPBinding::_typeCode, "IDL:IPBinding:1.0", "IPBinding",
     {"unsigned short port", "string hostname"}},
    {&UsbBinding::_typeCode, "IDL:UsbBinding:1.0", "UsbBinding",
     {"octet usb_class", "octet usb_subclass", "octet usb_protocol"}},
    {&ScanSettings::_typeCode, "IDL:ScanSettings:1.0", "ScanSettings",
     {"long xResolution", "long yResolution", "long xStart", "long xExtent", "long yStart", "long yExtent",
      "unsigned long compression", "long compressionQFactor", "unsigned long colorMode",
      "unsigned long inputSource", "unsigned long greyChannel", "unsigned long bitDepth", "boolean bwDither",
      "boolean preview", "unsigned long coordinates", "unsigned long duplexFirstPreference",
      "unsigned long duplexSecondPreference", "octet[256] gammaTable", "unsigned long transportType",
      "IPBinding ipBinding", "UsbBinding usbBinding", "unsigned long reservationId"}},
    {&ScanSettings2::_typeCode, "IDL:ScanSettings2:1.0", "ScanSettings2",
     {"long xResolution", "long yResolution", "long xStart", "long xExtent", "long yStart", "long yExtent",
      "unsigned long compression", "long compressionQFactor", "unsigned long colorMode",
      "unsigned long inputSource", "unsigned long greyChannel", "unsigned long bitDepth", "boolean bwDither",
      "boolean preview", "unsigned long coordinates", "sequence<octet> gammaTable", "unsigned long transportType",
      "unsigned long reservationId", "unsigned short port", "string hostName", "octet usbClass",
      "octet usbSubclass", "octet usbProtocol"}},
    {&ScanStatus::_typeCode, "IDL:ScanStatus:1.0", "ScanStatus",
     {"unsigned long adfState", "unsigned long currentJobId"}},
    {&ScanPacket::_typeCode, "IDL:ScanPacket:1.0", "ScanPacket",
     {"sequence<octet> buffer", "unsigned long imageOrientation", "unsigned long stitchOrientation",
      "boolean endOfPage", "boolean jobCancelled", "boolean endOfJob", "unsigned long totalLines"}},
    {&RealignmentInfo::_typeCode, "IDL:RealignmentInfo:1.0", "RealignmentInfo",
     {"boolean cancel", "boolean needsRealignment", "unsigned long lColumns", "unsigned long lMaxOffset",
      "unsigned long lChannels"}},
    {&RealignmentData::_typeCode, "IDL:RealignmentData:1.0", "RealignmentData",
     {"boolean cancel", "sequence<unsigned short> channel_offsets", "sequence<unsigned short> offsets",
      "unsigned long offsets_size", "unsigned long offset_read"}},
    {&ScanWindow::_typeCode, "IDL:ScanWindow:1.0", "ScanWindow",
     {"long xStart", "long xExtent", "long yStart", "long yExtent"}},
    {&ColorMode::_typeCode, "IDL:ColorMode:1.0", "ColorMode",
     {"unsigned long colorModeType", "boolean previewSupported", "boolean rgbPixelOrder",
      "sequence<unsigned long> greyChannels", "boolean bwDither", "unsigned long bitDepth",
      "RangeValue xResolution", "RangeValue yResolution", "sequence<unsigned long> compressionTypes",
      "RangeValue compressionQFactor"}},
    {&AdfProperties::_typeCode, "IDL:AdfProperties:1.0", "AdfProperties",
     {"boolean adfReverseOrder", "boolean detectEndOfPage", "boolean scrollFed",
      "sequence<unsigned long> duplexOutputOrientations"}},
    {&InputSource::_typeCode, "IDL:InputSource:1.0", "InputSource",
     {"ScanWindow cleanWindow", "boolean online", "unsigned long inputSourceType", "sequence<ColorMode> colorModes",
      "AdfProperties adfProperties"}},
    {&ScanCapabilities::_typeCode, "IDL:ScanCapabilities:1.0", "ScanCapabilities",
     {"string modelId", "sequence<InputSource> inputSources", "unsigned long coordinates",
      "unsigned long maxFrontPanelEntries", "unsigned long scanVendor"}},
    {&ColorMode2::_typeCode, "IDL:ColorMode2:1.0", "ColorMode2",
     {"unsigned long colorModeType", "boolean previewSupported", "boolean rgbPixelOrder",
      "sequence<unsigned long> greyChannels", "boolean bwDither", "unsigned long bitDepth",
      "long minimumXResolution", "long maximumXResolution", "long minimumYResolution", "long maximumYResolution",
      "sequence<unsigned long> compressionTypes", "long minCompressionQFactor", "long maxCompressionQFactor"}},
    {&InputSource2::_typeCode, "IDL:InputSource2:1.0", "InputSource2",
     {"long xStart", "long xExtent", "long yStart", "long yExtent", "boolean online",
      "unsigned long inputSourceType", "sequence<ColorMode2> colorModes", "boolean adfReverseOrder",
      "boolean detectEndOfPage", "boolean scrollFed", "sequence<unsigned long> duplexOutputOrientations"}},
    {&ScanCapabilities2::_typeCode, "IDL:ScanCapabilities2:1.0", "ScanCapabilities2",
     {"string modelId", "sequence<InputSource2> inputSources", "unsigned long coordinates",
      "unsigned long maxFrontPanelEntries", "unsigned long scanVendor"}},
    {&Quantization::_typeCode, "IDL:Quantization:1.0", "Quantization",
     {"unsigned long colorModeType", "unsigned long bitDepth", "long minQuantRes", "long maxQuantRes",
      "long NumCCD", "long Multiplier"}},
    {&InputSource2x::_typeCode, "IDL:InputSource2x:1.0", "InputSource2x",
     {"boolean needsQuantization", "unsigned long inputSourceType", "sequence<Quantization> quantization",
      "long xMagCorrect"}},
    {&ScanCapabilities2x::_typeCode, "IDL:ScanCapabilities2x:1.0", "ScanCapabilities2x",
     {"string modelId", "unsigned long mayNeedRealignment", "sequence<InputSource2x> inputSources"}},
};

// Walks the table and compares each record's id, name and member list with its type code. A new
// record needs only a new row, provided idlType knows its member kinds.
TEST(RecordValues, TypeCodesCarryTheIdlMembersInWireOrder)
{
    for (const TypeCase& c : kTypes) {
        // The same checks run for every row, so the trace adds the record's name to a failure
        // message.
        SCOPED_TRACE(c.name);
        const _Nembro_TypeRef& code = c.typeCode();
        // Two calls must return the same object, not merely equal ones, since type codes are
        // compared by identity elsewhere in these tests.
        EXPECT_EQ(&code, &c.typeCode());
        const _Nembro_IDL_StructType* t = _Nembro_IDL_StructType::cast(code.type());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(text(t->id()), c.id);
        EXPECT_EQ(text(t->name()), c.name);
        // The counts must agree before the loop, which indexes both lists by the expected size. A
        // mismatch ends the whole test, so later rows are then not checked.
        ASSERT_EQ(t->memberCount(), c.members.size());
        for (uint32_t i = 0; i < c.members.size(); ++i)
            EXPECT_EQ(idlType(t->memberType(i)) + " " + text(t->memberName(i)), c.members[i]);
    }
}

// Compares type pointers instead of text: a second, equal description of long or of IPBinding
// would pass the table test but fail here.
TEST(RecordValues, MemberTypesAreTheSharedBasicsOrTheMembersOwnCodes)
{
    const _Nembro_IDL_StructType* t = _Nembro_IDL_StructType::cast(ScanSettings::_typeCode().type());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->memberType(0).type(), _Nembro_tc_long.type());
    EXPECT_EQ(t->memberType(12).type(), _Nembro_tc_boolean.type());
    EXPECT_EQ(t->memberType(17).type(), GammaArray::_typeCode().type());
    EXPECT_EQ(t->memberType(19).type(), IPBinding::_typeCode().type());
    // ScanSettings has 22 members, numbered 0 to 21, so 22 is the first index past the end and
    // must give the same type as an empty reference.
    EXPECT_EQ(t->memberType(22).type(), _Nembro_TypeRef().type());
    const _Nembro_IDL_StructType* d = _Nembro_IDL_StructType::cast(RealignmentData::_typeCode().type());
    ASSERT_NE(d, nullptr);
    // Both sequences have the same element type and must therefore share one type code.
    EXPECT_EQ(d->memberType(1).type(), _QVL_Sequence<uint16_t>::_typeCode().type());
    EXPECT_EQ(d->memberType(2).type(), _QVL_Sequence<uint16_t>::_typeCode().type());
}

// Nothing the record holds by default comes from the heap's old contents.
TEST(RecordValues, DefaultRecordsHoldZerosAndEmptyMembers)
{
    ScanSettings s;
    EXPECT_EQ(s.xResolution(), 0);
    EXPECT_EQ(s.bwDither(), 0);
    EXPECT_EQ(s.reservationId(), 0u);
    // ASSERT stops at the first entry that is not zero, and the streamed index tells which one;
    // EXPECT could report up to 256 failures.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(s.gammaTable().data()[i], 0) << i;
    // The default string is null, which is a different state from a string of length zero.
    EXPECT_TRUE(s.ipBinding().hostname().is_null());
    EXPECT_EQ(s.usbBinding().usb_class(), 0);

    ScanPacket p;
    EXPECT_EQ(p.buffer().length(), 0u);
    // An empty sequence has no storage at all, so callers must look at the length before they use
    // data().
    EXPECT_EQ(p.buffer().data(), nullptr);
    EXPECT_EQ(p.totalLines(), 0u);
    RealignmentData d;
    EXPECT_EQ(d.channel_offsets().length(), 0u);
    EXPECT_EQ(d.offsets().length(), 0u);
}

// Writing reduces any non-zero boolean to 1, while reading keeps the octet as it came. Code that
// uses a received boolean should therefore test for non-zero and not compare with 1.
TEST(RecordValues, BooleanWordTravelsAsOneAndComesBackAsSent)
{
    ScanPacket p;
    p.endOfPage(2);
    const Bytes wire = wireOf(p);
    // Octet 12 is endOfPage: the empty buffer takes four octets for its length, and the two
    // orientations take four each, so the booleans start at 4 + 4 + 4 = 12.
    EXPECT_EQ(wire[12], 1);
    Bytes received = wire;
    // The next octet, 13, is jobCancelled, as booleans take one octet each without padding.
    received[13] = 7;
    ScanPacket back;
    ASSERT_TRUE(readFrom(back, received));
    // The member was set to 2 but was sent as 1, so the original number does not survive the trip.
    EXPECT_EQ(back.endOfPage(), 1);
    EXPECT_EQ(back.jobCancelled(), 7);
}

TEST(RecordValues, CopiesAreDeep)
{
    RealignmentData source = filledRealignmentData();
    RealignmentData copy = source;
    // One sequence has an element changed and the other is cut from three elements to one, so
    // shared elements and a shared length would both show in the source.
    copy.offsets()[0] = 1;
    copy.channel_offsets().setLength(1);
    EXPECT_EQ(source.offsets()[0], 160);
    EXPECT_EQ(source.channel_offsets().length(), 3u);

    ScanSettings ticket = filledScanSettings();
    ScanSettings kept;
    kept = ticket;
    // The assigned record must keep gamma and binding objects of its own; taking over the pointers
    // would make the writes below reach the ticket too.
    EXPECT_NE(&kept.gammaTable(), &ticket.gammaTable());
    EXPECT_NE(&kept.ipBinding(), &ticket.ipBinding());
    kept.gammaTable().data()[0] = 9;
    kept.usbBinding().usb_class(1);
    EXPECT_EQ(ticket.gammaTable().data()[0], 255);
    EXPECT_EQ(ticket.usbBinding().usb_class(), 255);
    // Only the sizes can agree, because two octets of the copy were changed above; both members
    // have a fixed size, so the length stays the same.
    EXPECT_EQ(wireOf(kept).size(), wireOf(ticket).size());
}

// Handing a record itself or one of its own members must not free what is
// being copied.
TEST(RecordValues, SelfAssignmentAndOwnMembersAreSafe)
{
    ScanSettings ticket = filledScanSettings();
    const Bytes before = wireOf(ticket);
    // Assigning through the reference gives operator= its own object as the argument. If it
    // dropped its members before copying them, there would be nothing left to copy.
    ScanSettings& alias = ticket;
    ticket = alias;
    EXPECT_EQ(wireOf(ticket), before);
    // The getter returns a reference to the member itself, so the setter's argument is the very
    // object it is about to replace.
    ticket.ipBinding(ticket.ipBinding());
    ticket.usbBinding(ticket.usbBinding());
    EXPECT_EQ(wireOf(ticket), before);

    ScanSettings2 ticket2 = filledScanSettings2();
    const Bytes before2 = wireOf(ticket2);
    // The same case for a sequence and a string, whose contents vary in length: the old contents
    // must stay alive until the new value has been taken.
    ticket2.gammaTable(ticket2.gammaTable());
    ticket2.hostName(ticket2.hostName());
    EXPECT_EQ(wireOf(ticket2), before2);
}

// Equal body pointers show that the setter takes a share in the string and does not duplicate its
// characters, unlike the binding records, which are copied.
TEST(RecordValues, StringSetterSharesTheArgumentsBody)
{
    _Nembro_String host("scanner.local");
    ScanSettings2 s;
    s.hostName(host);
    EXPECT_EQ(s.hostName().body(), host.body());
}

// A value is accepted only if the index exists and its kind is exactly the member's; equal width
// is not enough. A refused call returns 0 and leaves the record as it was.
TEST(RecordValues, MemberAccessRefusesWhatDoesNotFit)
{
    ScanPacket p = filledScanPacket();
    const Bytes before = wireOf(p);
    uint32_t number = 5;
    int32_t word = 1;
    RangeValue other;
    struct Case {
        const char* name;
        uint32_t index;
        _Nembro_Value value;
    };
    // ScanPacket's members are numbered 0 to 6, so 7 is just past the end. The long case points at
    // the same four octets as the unsigned long, so only the kind can cause the refusal. The
    // boolean is likewise held in a 32-bit word but does not pass for an unsigned long.
    const Case cases[] = {
        {"index past the members", 7, _Nembro_Value::fromULong(&number)},
        {"long for an unsigned long", 1, _Nembro_Value::fromLong(reinterpret_cast<int32_t*>(&number))},
        {"unsigned long for a boolean", 3, _Nembro_Value::fromULong(&number)},
        {"boolean for an unsigned long", 6, _Nembro_Value::fromBoolean(&word)},
        {"record for the octet sequence", 0, _Nembro_Value::fromObject(&other)},
        {"empty value", 1, _Nembro_Value()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.setMember(c.index, c.value, 0), 0);
    }
    // Comparing the octets after all the cases shows that no refused call stored part of its
    // value.
    EXPECT_EQ(wireOf(p), before);
    // Reading past the end gives an empty value, so a caller can detect it with isEmpty().
    EXPECT_TRUE(p.memberRef(7).isEmpty());
    EXPECT_TRUE(p.getMember(7).isEmpty());
}

// The last argument of setMember decides ownership: with 0 the record copies the value, with 1 it
// takes over the object handed in.
TEST(RecordValues, MemberAccessStoresCopiesOrAdopts)
{
    ScanSettings s;
    uint32_t lines = 42;
    ASSERT_EQ(s.setMember(18, _Nembro_Value::fromULong(&lines), 0), 1);
    EXPECT_EQ(s.transportType(), 42u);
    // memberRef gives access to the record's own storage and not to a copy, so the address equals
    // that of the member, and it must not be used after the record is gone.
    EXPECT_EQ(s.memberRef(18).getBasic(qv::tk_ulong), &s.transportType());

    IPBinding binding = filledIPBinding();
    ASSERT_EQ(s.setMember(19, _Nembro_Value::fromObject(&binding), 0), 1);
    EXPECT_NE(&s.ipBinding(), &binding);
    EXPECT_EQ(s.ipBinding().port(), binding.port());

    // The object comes from new because the record takes it over; the test must not delete it
    // afterwards.
    auto* adopted = new UsbBinding(filledUsbBinding());
    ASSERT_EQ(s.setMember(20, _Nembro_Value::fromObject(adopted), 1), 1);
    // The same address shows that the object was adopted, where a copy would have given a
    // different one.
    EXPECT_EQ(&s.usbBinding(), adopted);
}

TEST(RecordValues, NarrowAndCloneFollowTheBoundType)
{
    ScanStatus status = filledScanStatus();
    EXPECT_EQ(status._narrow(ScanStatus::_staticBoundType()), &status);
    // Narrowing to the base must give the address of the base part. That need not be the address
    // of the whole record, so the expected value is made with a cast.
    EXPECT_EQ(status._narrow(_Nembro_AddressableStruct::_addressableBoundType()),
              static_cast<_Nembro_AddressableStruct*>(&status));
    // A type the record does not derive from gives null, although both are records of the same
    // family.
    EXPECT_EQ(status._narrow(ScanPacket::_staticBoundType()), nullptr);
    EXPECT_EQ(&status._boundType(), &ScanStatus::_staticBoundType());

    _Nembro_Value clone = status._clone();
    // Narrowing the clone to the concrete type also shows that cloning kept the type; the pointer
    // refers to what the clone holds, so it is used before the release below.
    auto* copy = static_cast<ScanStatus*>(clone.narrow(ScanStatus::_staticBoundType()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &status);
    EXPECT_EQ(copy->currentJobId(), 77u);
    clone.release();
}

// The offsets' sequence appends chunks of 256 and the unsigned long
// sequences of 128, whatever the elements' sizes.
TEST(RecordValues, SequencesOfNumbersUseTheirMinimumChunks)
{
    EXPECT_EQ(MS_Seq<uint16_t>::kMinimumBlock, 256u);
    EXPECT_EQ(MS_Seq<uint32_t>::kMinimumBlock, 128u);
    RealignmentData data;
    data.offsets().append(160);
    RealignmentData one;
    // The sequence is sent and read back so that the chunk is one made by the reader: a single
    // element arrives, yet the chunk has room for 256.
    ASSERT_TRUE(readFrom(one, wireOf(data)));
    ASSERT_EQ(one.offsets().length(), 1u);
    EXPECT_EQ(one.offsets().headChunk()->capacity, 256u);
    // The first chunk holds 256 of the 300 elements and 44 remain. The second chunk still gets the
    // full 256 and not just 44, which makes room for 512 in all.
    one.offsets().setLength(300);
    EXPECT_EQ(one.offsets().headChunk()->next->capacity, 256u);
}

}  // namespace
