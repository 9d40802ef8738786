// A transport client for tests that counts its shutdowns and its destruction,
// so that a connection record's release can be seen.
#pragma once

#include "broker/transport/framework/nembro_transport_rpc_client.h"

class CountedClient : public _Nembro_Transport_RPC_Client {
public:
    CountedClient(int* shutdowns, int* destroyed) : shutdowns_(shutdowns), destroyed_(destroyed) {}
    ~CountedClient() override { ++*destroyed_; }
    int invoke(_Nembro_Request&) override { return 0; }
    void shutdown() override { ++*shutdowns_; }
    _Nembro_Transport_ListeningPoint* bound_listen_point() override { return nullptr; }

private:
    int* shutdowns_;
    int* destroyed_;
};
