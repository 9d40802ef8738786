// Which transforms a page gets, in which order and with which settings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/xform_table.h"
#include "scanclient/image_chain.h"

namespace {

// The realignment part of a case in short form. With tables false, both offset pointers are null
// although the counts still claim data.
struct Realign {
    bool needed;
    uint32_t columns, channels;
    bool tables;
};

// The result points into the caller's arrays without copying them, so they must outlive it and any
// chain built from it.
PageRealignment realignmentOf(const Realign& r, const uint16_t* columns, const uint16_t* channels)
{
    PageRealignment p;
    p.info.needsRealignment(r.needed);
    p.info.lColumns(r.columns);
    p.info.lMaxOffset(48);
    p.info.lChannels(r.channels);
    p.columnOffsets = r.tables ? columns : nullptr;
    p.channelOffsets = r.tables ? channels : nullptr;
    return p;
}

TEST(ImageChain, TransformsFollowTicketOrientationAndRealignment)
{
    const Realign none{false, 0, 0, false};
    const Realign good{true, 100, 3, true};
    struct Case {
        const char* name;
        uint32_t compression, colorMode, orientation;
        Realign realign;
        // The expected transforms in the order they are applied. The rotation index is a position
        // in this list, not a transform number, and is -1 when the page is not turned.
        std::vector<INT> indexes;
        int32_t rotationIndex;
    };
    // Compression 2 adds transform 7, colour mode 4 then adds 12, an orientation other than 1 adds
    // 18, and realignment comes last as 19. A turned JPEG sYCC page gets 7, 12, 18, which puts its
    // rotation at position 2.
    const Case cases[] = {
        {"raw upright passes through", 1, 6, 1, none, {}, -1},
        {"JPEG grey", 2, 6, 1, none, {7}, -1},
        {"JPEG sYCC", 2, 4, 1, none, {7, 12}, -1},
        {"JPEG sYCC turned", 2, 4, 2, none, {7, 12, 18}, 2},
        {"raw turned", 1, 1, 2, none, {18}, 0},
        {"realigned after rotation", 1, 1, 3, good, {18, 19}, 0},
        {"realigned only", 1, 1, 1, good, {19}, -1},
        {"no tables, no realignment", 1, 1, 1, {true, 100, 3, false}, {}, -1},
        {"two channels, no realignment", 1, 1, 1, {true, 100, 2, true}, {}, -1},
        {"columns beyond the page: its first ones", 1, 1, 1, {true, 201, 3, true}, {19}, -1},
        {"no columns, no realignment", 1, 1, 1, {true, 0, 3, true}, {}, -1},
        {"not needed", 1, 1, 1, {false, 100, 3, true}, {}, -1},
    };
    // There are 201 entries for a page 200 wide, so the case with more columns than the page still
    // has a full table behind it.
    const std::vector<uint16_t> columns(201, 16);
    const uint16_t channels[3] = {0, 8, 16};
    BUFFER_INFO geometry{};
    geometry.dwPixelWidth = 200;
    geometry.dwPixelHeight = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageTicket ticket;
        ticket.compression = c.compression;
        ticket.colorMode = c.colorMode;
        const ImageChain chain =
            ChooseImageChain(ticket, c.orientation, geometry, realignmentOf(c.realign, columns.data(), channels));
        std::vector<INT> indexes;
        for (const XformSpec& s : chain.specs) indexes.push_back(s.xformIndex);
        EXPECT_EQ(indexes, c.indexes);
        EXPECT_EQ(chain.rotationIndex, c.rotationIndex);
        if (!indexes.empty() && indexes.back() == kRealignXformIndex) {
            const XformSpec& s = chain.specs.back();
            // The column count is passed on unchanged, so the case with 201 columns expects 201
            // here and not the page width of 200.
            EXPECT_EQ(s.info[0], static_cast<LONGLONG>(c.realign.columns));
            EXPECT_EQ(s.info[1], 48);
            EXPECT_EQ(s.info[2], 0);
            EXPECT_EQ(s.info[3], 8);
            EXPECT_EQ(s.info[4], 16);
            // The extra bytes hold the address of the column table, and memcpy reads it whatever
            // their alignment. Equal addresses show that the table is not copied, so it must live
            // as long as the chain.
            const uint16_t* table = nullptr;
            std::memcpy(&table, s.extra, sizeof table);
            EXPECT_EQ(table, columns.data());
        }
    }
}

TEST(ImageChain, RotationSettingsByOrientation)
{
    struct Case {
        uint32_t orientation;
        LONGLONG mirror, flip, rows;
    };
    // 5 is no orientation the device names: the template stays, which the
    // pipeline refuses.
    const Case cases[] = {{2, 1, 1, 50}, {3, 0, 1, 50}, {4, 1, 0, 50}, {5, 0, 1, 0}};
    BUFFER_INFO geometry{};
    geometry.dwPixelWidth = 10;
    geometry.dwPixelHeight = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        // A default ticket and an empty realignment add no transforms of their own, so the
        // rotation is the only entry. Orientation 5 still gets one, with its rows left at 0.
        const ImageChain chain = ChooseImageChain(PageTicket{}, c.orientation, geometry, PageRealignment{});
        ASSERT_EQ(chain.specs.size(), 1u);
        EXPECT_EQ(chain.specs[0].info[0], c.mirror);
        EXPECT_EQ(chain.specs[0].info[1], c.flip);
        EXPECT_EQ(chain.specs[0].info[2], c.rows);
    }
}

}  // namespace
