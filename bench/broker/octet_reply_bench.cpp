// Octet-sequence replies of 1 and 16 MiB, the way page packets arrive,
// through the broker's whole client road beside a plain recv loop that reads
// the same reply octets from the same server. Prints the time ratio
// broker / recv loop for each size.
#include <cstdio>
#include <cstdlib>

#include "bench/broker/bench_timing.h"
#include "bench/broker/broker_client.h"
#include "bench/broker/giop_bench_server.h"
#include "bench/broker/giop_bench_wire.h"
#include "bench/broker/plain_client.h"
#include "bench/broker/syscall_count.h"

namespace {

using namespace giop_bench;

// The machine may be shared: the two readers take turns call by call, and
// the ratio is the median over the pairs of calls taken side by side.
struct Size {
    const char* name;
    uint32_t octets;
    int calls;  // by each reader
};
// Replies traced for their system calls, by each reader.
constexpr int kTracedCalls = 5;

constexpr Size kSizes[] = {
    {"1 MiB", 1u << 20, 300},
    {"16 MiB", 16u << 20, 40},
};

// Every octet of the sequence is the one the server laid out.
bool holdsTheServersOctets(const _QVL_Sequence<unsigned char>& octets)
{
    for (uint32_t i = 0; i < octets.length(); ++i)
        if (octets.data()[i] != replyOctet(i)) return false;
    return true;
}

}  // namespace

int main()
{
    Server server;
    BrokerClient broker(server.port());
    PlainClient plain(server.port());

    std::printf("octet-sequence replies from a forked server on 127.0.0.1, calls taken in turn, median of each pair's ratio\n");
    std::printf("reference: one send of the Request, then recv() into a buffer made once until the Reply is whole\n");
    for (const Size& size : kSizes) {
        {
            _QVL_Sequence<unsigned char> check;
            if (!broker.octets(size.octets, check) || !holdsTheServersOctets(check)) {
                std::fprintf(stderr, "broker call of %s failed or brought other octets\n", size.name);
                return EXIT_FAILURE;
            }
        }
        Samples ours, reference;
        for (int call = 0; call < size.calls; ++call) {
            // A fresh sequence per reply, freed at once, as a reader of page
            // packets does.
            const bool ok = ours.add([&] {
                _QVL_Sequence<unsigned char> packet;
                return broker.octets(size.octets, packet);
            }) && reference.add([&] {
                uint32_t count = 0;
                return plain.call(kOctetsOperation, size.octets, &count) && count == size.octets;
            });
            if (!ok) {
                std::fprintf(stderr, "a call of %s failed\n", size.name);
                return EXIT_FAILURE;
            }
        }
        const double oursCalls = systemCallsPerRun(
            [&] {
                _QVL_Sequence<unsigned char> packet;
                return broker.octets(size.octets, packet);
            },
            kTracedCalls);
        const double plainCalls = systemCallsPerRun(
            [&] {
                uint32_t count = 0;
                return plain.call(kOctetsOperation, size.octets, &count) && count == size.octets;
            },
            kTracedCalls);
        const double mib = size.octets / 1048576.0;
        std::printf("  %-7s (%d calls each) broker %6.0f us (%5.0f MiB/s)  recv loop %6.0f us (%5.0f MiB/s)  "
                    "ratio %.2f (goal <= 1.5; of medians %.2f, of fastest calls %.2f)\n",
                    size.name, size.calls, ours.median(), mib / ours.median() * 1e6, reference.median(),
                    mib / reference.median() * 1e6, ours.medianRatioTo(reference), ours.median() / reference.median(),
                    ours.fastest() / reference.fastest());
        std::printf("  %-7s system calls per reply: broker %.1f, recv loop %.1f\n", size.name, oursCalls, plainCalls);
    }
    return EXIT_SUCCESS;
}
