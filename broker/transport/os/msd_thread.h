// The broker's thread record: a counted record shared by the thread and the
// caller that spawned it, through which any number of joins get its result.
#pragma once

#include <atomic>
#include <cstdint>

#include "broker/transport/os/os_semaphore.h"
#include "broker/transport/os/os_status.h"
#include "broker/transport/os/os_thread.h"

class MSD_Thread {
public:
    using Function = void* (*)(void* argument);

    // Starts a thread at normal priority that runs `function` with `argument`,
    // and gives the caller a handle (one reference) in *handle. On failure
    // *handle is null, nothing is left allocated and the status says why:
    // QVOS_E_NULL_POINTER for a null handle or function, QVOS_E_FAILED when no
    // record or thread could be made; else the status of qvOSThreadStart.
    static qvOSStatus spawn(MSD_Thread** handle, Function function, void* argument);

    // Waits until the thread's function has returned and gives its result in
    // *result (when not null). Every join, earlier or later, returns; always
    // QVOS_OK, and at once for a null handle.
    static qvOSStatus join(MSD_Thread* handle, void** result);

    // Drops the caller's reference; null is ignored. The thread may still run.
    static void releaseHandle(MSD_Thread* handle);

    // Drops the caller's reference and nulls its handle; QVOS_OK.
    static qvOSStatus detach(MSD_Thread** handle);

    void _add_ref();
    // The release that ends the last reference frees the record.
    void _release();

private:
    MSD_Thread();
    ~MSD_Thread();
    MSD_Thread(const MSD_Thread&) = delete;
    MSD_Thread& operator=(const MSD_Thread&) = delete;

    static void entry(void* record);

    qvOSThreadHandle thread_{};
    void* result_ = nullptr;
    // Counting, from 0: posted once when the function returns and again by
    // every join, so that each later join passes at once.
    qvOSSemHandle exit_ = nullptr;
    Function function_ = nullptr;
    void* argument_ = nullptr;
    std::atomic<int32_t> refCount_{1};
};
