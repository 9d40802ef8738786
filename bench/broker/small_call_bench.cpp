// A small two-way call (one ulong each way) through the broker's whole client
// road beside a plain socket round trip of the same octets to the same
// server: client CPU time per call, and the system calls the calling thread
// makes per call, counted by tracing. Prints both ratios.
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

// The machine may be shared: short rounds in turn, each contender keeping its
// best, so that a busy moment slows both.
constexpr int kRounds = 40;
constexpr int kCallsPerRound = 500;
constexpr int kTracedCalls = 101;

}  // namespace

int main()
{
    Server server;
    BrokerClient broker(server.port());
    PlainClient plain(server.port());

    uint32_t n = 0;
    const auto brokerCall = [&] {
        uint32_t sum = 0;
        const bool ok = broker.ping(n, &sum) && sum == n + 1;
        ++n;
        return ok;
    };
    const auto plainCall = [&] {
        uint32_t sum = 0;
        const bool ok = plain.call(kPingOperation, n, &sum) && sum == n + 1;
        ++n;
        return ok;
    };
    if (!brokerCall() || !plainCall()) {
        std::fprintf(stderr, "the first calls failed\n");
        return EXIT_FAILURE;
    }

    Cost ours, reference;
    for (int round = 0; round < kRounds; ++round) {
        if (!measure(ours, kCallsPerRound, brokerCall) || !measure(reference, kCallsPerRound, plainCall)) {
            std::fprintf(stderr, "a call failed\n");
            return EXIT_FAILURE;
        }
    }
    const double oursCalls = systemCallsPerRun(brokerCall, kTracedCalls);
    const double plainCalls = systemCallsPerRun(plainCall, kTracedCalls);

    std::printf("small two-way call to a forked server on 127.0.0.1, best of %d rounds of %d calls\n", kRounds,
                kCallsPerRound);
    std::printf("reference: one send of the Request, then recv() until the Reply is whole\n");
    std::printf("  client CPU per call: broker %.2f us, plain %.2f us, ratio %.2f (goal <= 1.5)\n", ours.cpuMicros,
                reference.cpuMicros, ours.cpuMicros / reference.cpuMicros);
    std::printf("  wall time per call:  broker %.2f us, plain %.2f us, ratio %.2f\n", ours.wallMicros,
                reference.wallMicros, ours.wallMicros / reference.wallMicros);
    std::printf("  system calls per call: broker %.1f, plain %.1f\n", oursCalls, plainCalls);
    return oursCalls < 0 || plainCalls < 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}
