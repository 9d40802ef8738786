#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "broker/transport/tcp/iiop_receiver.h"
#include "tests/broker/transport/os/loopback_peer.h"
#include "tests/support/test_socket.h"

namespace {

using Octets = std::vector<unsigned char>;
using GIOP_Transport::ReadForecast;

constexpr std::chrono::seconds kPatience{10};

// A stream as a reader of records sees it: each record a gap of octets that
// it reads into a small buffer of its own, then a run that it reads into its
// room, right after the runs before.
struct Record {
    uint32_t gap;
    uint32_t run;
};

// `n` records like `r`, the first without its gap: a receive that finds the
// buffer empty before a gap would take what is there into the buffer, so the
// first read is a run's, which places the others.
std::vector<Record> Records(size_t n, Record r)
{
    std::vector<Record> records(n, r);
    records.front().gap = 0;
    return records;
}

struct RecordStream {
    explicit RecordStream(const std::vector<Record>& layout) : records(layout)
    {
        unsigned char next = 1;
        for (const Record& r : records) {
            for (uint32_t i = 0; i < r.gap; ++i) wire.push_back(next++);
            for (uint32_t i = 0; i < r.run; ++i) {
                wire.push_back(next);
                runs.push_back(next++);
            }
        }
    }
    std::vector<Record> records;
    Octets wire;
    Octets runs;  // what the reader's room holds once every run is read
};

struct ForecastPair {
    loopback::Pair link{231};
    IIOP_Transport::Receiver receiver{link.server, kPatience};

    qv::test::TestSocket farEnd() const { return static_cast<qv::test::TestSocket>(link.client->socket); }
    void send(const Octets& octets, size_t from, size_t to)
    {
        ASSERT_TRUE(qv::test::SendAll(farEnd(), octets.data() + from, to - from));
    }
};

// Reads the records as the image reader does: every run into the room with
// a forecast of runs like `forecast` after it. The gaps read are appended to
// `gaps`; false when a read came short.
bool ReadRecords(IIOP_Transport::Receiver& receiver, const std::vector<Record>& records, Record forecast, Octets& room,
                 Octets& gaps)
{
    uint32_t at = 0;
    for (const Record& r : records) {
        unsigned char gap[64];
        if (r.gap > sizeof gap || receiver.read(gap, r.gap, r.gap) != r.gap) return false;
        gaps.insert(gaps.end(), gap, gap + r.gap);
        const ReadForecast next{.gap = forecast.gap, .run = forecast.run,
                                .reach = static_cast<uint32_t>(room.size()) - at - r.run};
        if (receiver.read(room.data() + at, r.run, r.run, std::nullopt, nullptr, &next) != r.run) return false;
        at += r.run;
    }
    return true;
}

Octets GapsOf(const RecordStream& stream)
{
    Octets gaps;
    size_t at = 0;
    for (const Record& r : stream.records) {
        gaps.insert(gaps.end(), stream.wire.begin() + static_cast<long>(at), stream.wire.begin() + static_cast<long>(at + r.gap));
        at += r.gap + r.run;
    }
    return gaps;
}

TEST(IiopReceiverForecast, RunsComeToTheirPlaceAheadOfTheirReads)
{
    // The whole stream is there before the first run is read: its receive
    // places every later run, as far as the room reaches.
    const RecordStream stream(Records(6, Record{28, 5000}));
    ForecastPair pair;
    pair.send(stream.wire, 0, stream.wire.size());
    Octets room(stream.runs.size(), 0), gaps;
    const ReadForecast next{.gap = 28, .run = 5000, .reach = static_cast<uint32_t>(room.size()) - 5000};
    ASSERT_EQ(pair.receiver.read(room.data(), 5000, 5000, std::nullopt, nullptr, &next), 5000u);
    // Left in the buffer, the runs would reach the room only as their reads
    // copied them.
    EXPECT_TRUE(std::equal(room.begin() + 5000, room.end(), stream.runs.begin() + 5000)) << "placed ahead";
    Octets tail(room.begin() + 5000, room.end());
    const std::vector<Record> rest(stream.records.begin() + 1, stream.records.end());
    ASSERT_TRUE(ReadRecords(pair.receiver, rest, Record{28, 5000}, tail, gaps));
    std::copy(tail.begin(), tail.end(), room.begin() + 5000);
    EXPECT_EQ(room, stream.runs);
    EXPECT_EQ(gaps, GapsOf(stream));
    EXPECT_EQ(pair.receiver.buffered(), 0u);
}

TEST(IiopReceiverForecast, ARunCutByTheReachIsPlacedAsFarAsItAndItsRestBuffered)
{
    // The room ends 1500 octets into the third run: the first run's receive
    // places that much of it, and brings the rest of it and the gap after it
    // too, which the reader would otherwise receive on their own.
    const RecordStream stream(Records(4, Record{28, 2000}));
    ForecastPair pair;
    pair.send(stream.wire, 0, stream.wire.size());
    Octets room(2000 + 2000 + 1500, 0);
    const ReadForecast next{.gap = 28, .run = 2000, .reach = static_cast<uint32_t>(room.size()) - 2000};
    ASSERT_EQ(pair.receiver.read(room.data(), 2000, 2000, std::nullopt, nullptr, &next), 2000u);
    EXPECT_TRUE(std::equal(room.begin() + 4000, room.end(), stream.runs.begin() + 4000)) << "placed ahead";
    EXPECT_EQ(pair.receiver.buffered(), 28u + 2000 + 28 + 2000 + 28);

    // Read as the image reader reads: the cut run up to the room's end, its
    // rest into a buffer of its own.
    Octets gaps, rest(500 + 2000, 0);
    const auto readGap = [&] {
        unsigned char gap[28];
        ASSERT_EQ(pair.receiver.read(gap, 28, 28), 28u);
        gaps.insert(gaps.end(), gap, gap + 28);
    };
    readGap();
    ASSERT_EQ(pair.receiver.read(room.data() + 2000, 2000, 2000), 2000u);
    readGap();
    ASSERT_EQ(pair.receiver.read(room.data() + 4000, 1500, 1500), 1500u);
    ASSERT_EQ(pair.receiver.read(rest.data(), 500, 500), 500u);
    readGap();
    ASSERT_EQ(pair.receiver.read(rest.data() + 500, 2000, 2000), 2000u);
    EXPECT_TRUE(std::equal(room.begin(), room.end(), stream.runs.begin()));
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), stream.runs.begin() + 5500));
    EXPECT_EQ(gaps, GapsOf(stream));
    EXPECT_EQ(pair.receiver.buffered(), 0u);
}

TEST(IiopReceiverForecast, EveryReadGetsItsOwnOctetsWhateverTheForecastSaid)
{
    struct Case {
        const char* what;
        std::vector<Record> records;
        Record forecast;
    };
    const std::vector<Case> cases = {
        {"as forecast", Records(8, Record{28, 4000}), {28, 4000}},
        {"runs shorter than forecast", Records(8, Record{28, 3000}), {28, 4000}},
        {"runs longer than forecast", Records(8, Record{28, 5000}), {28, 4000}},
        {"gaps other than forecast", Records(8, Record{12, 4000}), {28, 4000}},
        {"a short run among them", {{0, 4000}, {28, 4000}, {28, 17}, {28, 4000}, {5, 4000}}, {28, 4000}},
        {"runs of one octet", Records(40, Record{3, 1}), {3, 1}},
        {"no gaps", Records(8, Record{0, 2500}), {0, 2500}},
        {"more runs than one receive places", Records(80, Record{4, 100}), {4, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RecordStream stream(c.records);
        ForecastPair pair;
        pair.send(stream.wire, 0, stream.wire.size());
        Octets room(stream.runs.size(), 0), gaps;
        ASSERT_TRUE(ReadRecords(pair.receiver, stream.records, c.forecast, room, gaps));
        EXPECT_EQ(room, stream.runs);
        EXPECT_EQ(gaps, GapsOf(stream));
    }
}

TEST(IiopReceiverForecast, ReceivesThatComeShortGoOnWithThePlan)
{
    // The peer sends in small pieces with pauses, so that receives end in
    // gaps and inside runs alike.
    const RecordStream stream(Records(12, Record{28, 3001}));
    for (const size_t piece : {size_t{700}, size_t{3029}, size_t{10}}) {
        SCOPED_TRACE(piece);
        ForecastPair pair;
        std::thread peer([&] {
            for (size_t at = 0; at < stream.wire.size(); at += piece) {
                pair.send(stream.wire, at, std::min(stream.wire.size(), at + piece));
                if (at / piece % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        Octets room(stream.runs.size(), 0), gaps;
        const bool read = ReadRecords(pair.receiver, stream.records, Record{28, 3001}, room, gaps);
        peer.join();
        ASSERT_TRUE(read);
        EXPECT_EQ(room, stream.runs);
        EXPECT_EQ(gaps, GapsOf(stream));
    }
}

TEST(IiopReceiverForecast, WithdrawnRunsOutliveTheirRoom)
{
    // The reader's room goes (its call returns) before the placed runs are
    // read: withdrawn first, they come from the buffer into a new room.
    const RecordStream stream(Records(5, Record{28, 2000}));
    ForecastPair pair;
    pair.send(stream.wire, 0, stream.wire.size());
    Octets room(stream.runs.size(), 0), gaps;
    ASSERT_TRUE(ReadRecords(pair.receiver, {stream.records[0]}, Record{28, 2000}, room, gaps));
    pair.receiver.withdrawPlaced();
    std::fill(room.begin() + 2000, room.end(), 0xEE);
    Octets later(room.size() - 2000, 0);
    const std::vector<Record> rest(stream.records.begin() + 1, stream.records.end());
    ASSERT_TRUE(ReadRecords(pair.receiver, rest, Record{0, 0}, later, gaps));
    EXPECT_TRUE(std::equal(later.begin(), later.end(), stream.runs.begin() + 2000));
    EXPECT_EQ(gaps, GapsOf(stream));
}

TEST(IiopReceiverForecast, AReadOverPlacedRunsElsewhereBringsThemBackFirst)
{
    // A run read one octet off its place writes over the placed runs that
    // follow it: they must be read out of the way before.
    const RecordStream stream(Records(4, Record{28, 2000}));
    ForecastPair pair;
    pair.send(stream.wire, 0, stream.wire.size());
    Octets room(stream.runs.size() + 1, 0), gaps;
    ASSERT_TRUE(ReadRecords(pair.receiver, {stream.records[0]}, Record{28, 2000}, room, gaps));
    uint32_t at = 2000 + 1;
    for (size_t k = 1; k < stream.records.size(); ++k) {
        unsigned char gap[28];
        ASSERT_EQ(pair.receiver.read(gap, 28, 28), 28u);
        gaps.insert(gaps.end(), gap, gap + 28);
        ASSERT_EQ(pair.receiver.read(room.data() + at, 2000, 2000), 2000u);
        at += 2000;
    }
    EXPECT_TRUE(std::equal(room.begin(), room.begin() + 2000, stream.runs.begin()));
    EXPECT_TRUE(std::equal(room.begin() + 2001, room.end(), stream.runs.begin() + 2000));
    EXPECT_EQ(gaps, GapsOf(stream));
}

TEST(IiopReceiverForecast, APeerThatClosesMidPlanLeavesWhatCame)
{
    const RecordStream stream(Records(4, Record{28, 2000}));
    ForecastPair pair;
    const size_t cut = 2000 + 28 + 1000;
    pair.send(stream.wire, 0, cut);
    ASSERT_EQ(qvNetClose(&pair.link.client), QVOS_OK);
    Octets room(stream.runs.size(), 0), gaps;
    EXPECT_FALSE(ReadRecords(pair.receiver, stream.records, Record{28, 2000}, room, gaps));
    EXPECT_TRUE(std::equal(room.begin(), room.begin() + 3000, stream.runs.begin()));
    EXPECT_EQ(pair.receiver.buffered(), 0u);
}

}  // namespace
