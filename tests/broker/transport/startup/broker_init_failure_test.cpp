// A broker start that a module cannot complete, in a binary of its own since
// the broker starts once per process: here the TCP transport's name is
// already taken when its module registers it.
#include <gtest/gtest.h>

#include "broker/transport/framework/nembro_transport_info.h"
#include "broker/transport/startup/broker_init.h"
#include "broker/transport/startup/transport_registry.h"

namespace {

// A descriptor that holds the TCP transport's registry name.
class Squatter : public _Nembro_Transport_Info {
public:
    int bind(_IOP_Profile&, const _Nembro_Object&, _Nembro_CallInfo&) override { return 0; }
    _Nembro_String protocol_name() const override { return _Nembro_String("IIOP1.0"); }
    _Nembro_Transport_RPC_Server* server() override { return nullptr; }
    void reset(const _Nembro_Object&) override {}
};

// The registered descriptor of `name`, or null.
_Nembro_Transport_Info* registered(const char* name)
{
    TransportRegistry::Cursor cursor;
    TransportRegistry::instance().reset(cursor);
    while (_Nembro_Transport_Info* info = TransportRegistry::instance().next(cursor))
        if (info->protocol_name() == _Nembro_String(name)) return info;
    return nullptr;
}

TEST(BrokerStartUpFailure, AModuleThatCannotStartMakesStartUpReportFailure)
{
    Squatter squatter;
    ASSERT_EQ(registerTransport(&squatter), 1);

    EXPECT_EQ(startNembroOrb(nullptr, nullptr), 0);
    // The modules after the failed one still started.
    EXPECT_NE(registered("USBIOP1.0"), nullptr);
    EXPECT_EQ(registered("IIOP1.0"), &squatter);
    // A counted call answers what the working one found.
    EXPECT_EQ(startNembroOrb(nullptr, nullptr), 0);
    EXPECT_EQ(_QVL_ORB::start_count(), 2);

    // The matching shutdowns undo the failed start.
    _QVL_ORB::shutdown();
    _QVL_ORB::shutdown();
    unregisterTransport(&squatter);
}

} // namespace
