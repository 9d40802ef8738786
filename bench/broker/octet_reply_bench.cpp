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

namespace {

using namespace giop_bench;

constexpr int kRounds = 9;

struct Size {
    const char* name;
    uint32_t octets;
    int callsPerRound;
};
constexpr Size kSizes[] = {
    {"1 MiB", 1u << 20, 48},
    {"16 MiB", 16u << 20, 4},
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

    std::printf("octet-sequence replies from a forked server on 127.0.0.1, best of %d rounds\n", kRounds);
    std::printf("reference: one send of the Request, then recv() into a buffer made once until the Reply is whole\n");
    for (const Size& size : kSizes) {
        {
            _QVL_Sequence<unsigned char> check;
            if (!broker.octets(size.octets, check) || !holdsTheServersOctets(check)) {
                std::fprintf(stderr, "broker call of %s failed or brought other octets\n", size.name);
                return EXIT_FAILURE;
            }
        }
        Cost ours, reference;
        for (int round = 0; round < kRounds; ++round) {
            // A fresh sequence per reply, freed at once, as a reader of page
            // packets does.
            const bool ok = measure(ours, size.callsPerRound, [&] {
                _QVL_Sequence<unsigned char> packet;
                return broker.octets(size.octets, packet);
            }) && measure(reference, size.callsPerRound, [&] {
                uint32_t count = 0;
                return plain.call(kOctetsOperation, size.octets, &count) && count == size.octets;
            });
            if (!ok) {
                std::fprintf(stderr, "a call of %s failed\n", size.name);
                return EXIT_FAILURE;
            }
        }
        const double mib = size.octets / 1048576.0;
        std::printf("  %-7s broker %8.0f us (%6.0f MiB/s)  recv loop %8.0f us (%6.0f MiB/s)  ratio %.2f (goal <= 1.5)\n",
                    size.name, ours.wallMicros, mib / ours.wallMicros * 1e6, reference.wallMicros,
                    mib / reference.wallMicros * 1e6, ours.wallMicros / reference.wallMicros);
    }
    return EXIT_SUCCESS;
}
