// One of the broker's two identifiers: a string made on first use and
// replaced on request, read and written under a mutex of its own.
#pragma once

#include "broker/core/nembro_string.h"
#include "broker/transport/os/os_mutex.h"

class OrbIdentifier {
public:
    OrbIdentifier() { mutex_.create(); }
    OrbIdentifier(const OrbIdentifier&) = delete;
    OrbIdentifier& operator=(const OrbIdentifier&) = delete;

    // A copy of the identifier; while it is nil, `make()` gives the value,
    // which is stored first.
    template <class Make>
    _Nembro_String get(Make make)
    {
        MSD_MutexGuard guard(&mutex_);
        if (id_.is_null()) id_ = make();
        return id_;
    }
    void set(const _Nembro_String& id)
    {
        MSD_MutexGuard guard(&mutex_);
        id_ = id;
    }

private:
    MSD_Mutex mutex_;
    _Nembro_String id_;
};
