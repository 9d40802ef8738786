/*
 * Exercises the counting, locking and start-up rules of the transport framework. CountedPoint and
 * HoldingClient are minimal subclasses whose destructors raise counters owned by the test, so a
 * deletion stays visible after the object is gone. The client holds a reference on its point, and
 * its own last release therefore ends both. The module test runs StartUp before Shutdown and looks
 * at the reference locks after each.
 */
#include <gtest/gtest.h>

#include "broker/core/module_init.h"
#include "broker/transport/framework/nembro_transport_listening_point.h"
#include "broker/transport/framework/nembro_transport_rpc_client.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/reference/iop_profile_base.h"

namespace {

class CountedPoint : public _Nembro_Transport_ListeningPoint {
public:
    explicit CountedPoint(int* deleted) : deleted_(deleted) {}
    ~CountedPoint() override { ++*deleted_; }
    void release_instream(GIOP_Transport::InStream*) override {}
    GIOP_Transport::InStream* get_instream() override { return nullptr; }
    void release_outstream(GIOP_Transport::OutStream*) override {}
    GIOP_Transport::OutStream* get_outstream() override { return nullptr; }
    TransportKind transport_kind() const override { return Tcp; }

private:
    int* deleted_;
};

// A client whose destructor releases the listening point it holds, as a
// connection's client does, under the client lock.
class HoldingClient : public _Nembro_Transport_RPC_Client {
public:
    HoldingClient(_Nembro_Transport_ListeningPoint* point, int* deleted) : point_(point), deleted_(deleted)
    {
        // A new point counts zero, so this may be its first reference, and the matching release in
        // the destructor can delete it.
        point_->_add_ref();
    }
    ~HoldingClient() override
    {
        point_->_release();
        ++*deleted_;
    }
    int invoke(_Nembro_Request&) override { return 0; }
    _Nembro_Transport_ListeningPoint* bound_listen_point() override { return point_; }

private:
    _Nembro_Transport_ListeningPoint* point_;
    int* deleted_;
};

TEST(TransportFramework, ClientStartsAtOneAndTheLastReleaseEndsItAndItsPoint)
{
    int pointsDeleted = 0;
    int clientsDeleted = 0;
    auto* point = new CountedPoint(&pointsDeleted);
    EXPECT_EQ(point->_ref_count(), 0);
    auto* client = new HoldingClient(point, &clientsDeleted);
    EXPECT_EQ(client->_ref_count(), 1);
    EXPECT_EQ(point->_ref_count(), 1);
    client->_add_ref();
    client->_release();
    EXPECT_EQ(clientsDeleted, 0);
    client->_release();
    EXPECT_EQ(clientsDeleted, 1);
    EXPECT_EQ(pointsDeleted, 1);
}

TEST(TransportFramework, LockCountsBusyCallersAndIsRecursiveForItsOwner)
{
    int deleted = 0;
    auto* point = new CountedPoint(&deleted);
    // The count starts at zero, so the test takes a reference of its own; the release at the end
    // brings it back to zero and deletes the point.
    point->_add_ref();
    point->lock();
    point->lock();
    // Both locks come from this thread and each adds one, so it takes two unlocks to reach zero.
    EXPECT_EQ(point->busy_count(), 2);
    point->unlock();
    point->unlock();
    EXPECT_EQ(point->busy_count(), 0);
    point->_release();
    EXPECT_EQ(deleted, 1);
}

TEST(TransportFramework, StartUpMakesTheReferenceLocksAndShutdownUnmakesThem)
{
    _Nembro_ModuleInit::instance().run(_Nembro_ModuleInit::StartUp);
    EXPECT_TRUE(_IOP_IOR::iorLock().created());
    EXPECT_TRUE(_IOP_ProfileBase::profileLock().created());
    _Nembro_ModuleInit::instance().run(_Nembro_ModuleInit::Shutdown);
    EXPECT_FALSE(_IOP_IOR::iorLock().created());
    EXPECT_FALSE(_IOP_ProfileBase::profileLock().created());
}

} // namespace
