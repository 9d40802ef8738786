// The broker's side of the benchmarks: the broker started for the process, a
// reference to the benchmark server, and the two calls made through the
// broker's whole client road.
#pragma once

#include <cstdint>

#include "broker/core/qvl_object.h"
#include "broker/core/qvl_octet_sequence.h"

namespace giop_bench {

class BrokerClient {
public:
    // Starts the broker and binds a reference to 127.0.0.1:port; the first
    // call opens the connection. Throws std::runtime_error when the broker
    // does not start or the reference cannot be made.
    explicit BrokerClient(uint16_t port);
    ~BrokerClient();
    BrokerClient(const BrokerClient&) = delete;
    BrokerClient& operator=(const BrokerClient&) = delete;

    // `count` octets into `octets`, as a page packet arrives; false when the
    // call failed.
    bool octets(uint32_t count, _QVL_Sequence<unsigned char>& octets);
    // The argument plus one into *result; false when the call failed.
    bool ping(uint32_t argument, uint32_t* result);

private:
    _QVL_Object target_;
};

}  // namespace giop_bench
