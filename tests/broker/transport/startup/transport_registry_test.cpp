/*
 * Registers stub transports and walks the process-wide registry to check its order, its refusal of
 * duplicate names and the ownership of descriptors. A registration takes a descriptor made with
 * new and deletes it at its own end, whether or not the registry accepted it. A walk's place is
 * kept in the caller's cursor, so walks do not disturb each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "broker/core/nembro_string.h"
#include "broker/transport/reference/iop_profile.h"
#include "broker/transport/startup/transport_registry.h"

namespace {

class NamedTransport : public _Nembro_Transport_Info {
public:
    NamedTransport(const char* name, int* deleted = nullptr) : name_(name), deleted_(deleted) {}
    ~NamedTransport() override
    {
        // The counter is optional. Where given, it must outlive the descriptor.
        if (deleted_ != nullptr) ++*deleted_;
    }
    int bind(_IOP_Profile&, const _Nembro_Object&, _Nembro_CallInfo&) override { return 0; }
    _Nembro_String protocol_name() const override { return name_; }
    _Nembro_Transport_RPC_Server* server() override { return nullptr; }
    void reset(const _Nembro_Object&) override {}

private:
    _Nembro_String name_;
    int* deleted_;
};

std::vector<std::string> walk(TransportRegistry::Cursor& cursor)
{
    std::vector<std::string> names;
    TransportRegistry& registry = TransportRegistry::instance();
    // The reset places the cursor before the newest transport. A null from next ends the walk.
    registry.reset(cursor);
    while (_Nembro_Transport_Info* info = registry.next(cursor)) names.push_back(info->protocol_name().c_str());
    return names;
}

TEST(TransportRegistry, NewestFirstAndASecondOfOneNameIsRefused)
{
    // Declared outside the block because the descriptors count into it as the block ends.
    int deleted = 0;
    {
        TransportRegistration tcp(new NamedTransport("IIOP1.0", &deleted));
        TransportRegistration usb(new NamedTransport("USBIOP1.0", &deleted));
        TransportRegistration twin(new NamedTransport("IIOP1.0", &deleted));
        EXPECT_EQ(tcp.registered(), 1);
        EXPECT_EQ(twin.registered(), 0);
        EXPECT_EQ(registerTransport(nullptr), 0);
        TransportRegistry::Cursor cursor;
        EXPECT_EQ(walk(cursor), (std::vector<std::string>{"USBIOP1.0", "IIOP1.0"}));
    }
    // The refused twin's end did not take the first of its name away early,
    // and each registration deleted its own descriptor.
    EXPECT_EQ(deleted, 3);
    // With the three registrations gone the walk finds nothing, which also means that no other
    // transport may be registered here.
    TransportRegistry::Cursor cursor;
    EXPECT_TRUE(walk(cursor).empty());
}

TEST(TransportRegistry, TwoWalksKeepTheirOwnPlaces)
{
    TransportRegistration a(new NamedTransport("A"));
    TransportRegistration b(new NamedTransport("B"));
    TransportRegistry& registry = TransportRegistry::instance();
    TransportRegistry::Cursor first, second;
    registry.reset(first);
    registry.reset(second);
    EXPECT_EQ(registry.next(first)->protocol_name(), _Nembro_String("B"));
    EXPECT_EQ(registry.next(second)->protocol_name(), _Nembro_String("B"));
    EXPECT_EQ(registry.next(first)->protocol_name(), _Nembro_String("A"));
    // The first walk is over while the second still has "A" to come.
    EXPECT_EQ(registry.next(first), nullptr);
    EXPECT_EQ(registry.next(second)->protocol_name(), _Nembro_String("A"));
}

} // namespace
