// The first-generation scan interface, which a first-generation device serves
// as its root object and a current one may hand out when it offers no Scan2.
#pragma once

#include "broker/broker.h"
#include "protocol/scan/scan_capabilities.h"
#include "protocol/scan/scan_settings.h"
#include "protocol/scan2/scan_operations.h"

class Scan : public qv::ScanOperations<Scan, ScanSettings, ScanCapabilities> {
public:
    static constexpr const char* kRepositoryId = "IDL:Scan:1.0";

    Scan() = default;
    Scan(const Scan& other) = default;
    Scan& operator=(const Scan& other) = default;
    explicit Scan(const _Nembro_Object& reference) : ScanOperations(reference) {}

    // `reference` as a Scan when its object is one (asked through `env`,
    // which keeps a failure of the question); nil otherwise.
    static Scan _narrow(_QVL_Object& reference, _QVL_Environment& env) { return narrowReference(reference, env); }
    using ScanOperations::_narrow;
};
