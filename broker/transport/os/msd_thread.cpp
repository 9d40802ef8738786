/*
 * Runs a function on a new thread and hands its result to joiners through a reference-counted
 * record. spawn makes the record with one reference for the caller and adds one for the thread;
 * entry runs the function, stores the result, posts the exit semaphore and drops the thread's
 * reference. Whichever side releases last frees the record, so a caller may join only while it
 * still holds its handle.
 */
#include "broker/transport/os/msd_thread.h"

#include <new>

namespace {
constexpr int32_t kSemCounting = 0;
}

MSD_Thread::MSD_Thread() { qvOSSemCreate(&exit_, kSemCounting, 0); }

MSD_Thread::~MSD_Thread()
{
    if (exit_ != nullptr) qvOSSemClose(exit_);
}

qvOSStatus MSD_Thread::spawn(MSD_Thread** handle, Function function, void* argument)
{
    if (handle == nullptr || function == nullptr) return QVOS_E_NULL_POINTER;
    *handle = nullptr;
    auto* record = new (std::nothrow) MSD_Thread;
    if (record == nullptr) return QVOS_E_FAILED;
    // A constructor has no status to return, so a null exit_ is how a failed semaphore shows.
    if (record->exit_ == nullptr) {
        record->_release();
        return QVOS_E_FAILED;
    }
    record->function_ = function;
    record->argument_ = argument;
    record->_add_ref();  // the thread's own reference
    const qvOSStatus status = qvOSThreadStart(&record->thread_, nullptr, 0, 0, &MSD_Thread::entry, record);
    // QVOS_E_PRIORITY counts as a started thread: the caller gets both the handle and that status.
    if (status != QVOS_OK && status != QVOS_E_PRIORITY) {
        // No thread runs: neither reference will ever be given back otherwise.
        record->_release();
        record->_release();
        return status;
    }
    *handle = record;
    return status;
}

void MSD_Thread::entry(void* argument)
{
    auto* record = static_cast<MSD_Thread*>(argument);
    // Stored before the post, so a join that passes the semaphore reads the finished result.
    record->result_ = record->function_(record->argument_);
    qvOSSemPost(record->exit_);
    record->_release();
}

qvOSStatus MSD_Thread::join(MSD_Thread* handle, void** result)
{
    if (handle == nullptr) return QVOS_OK;
    qvOSSemWait(handle->exit_);
    qvOSSemPost(handle->exit_);
    if (result != nullptr) *result = handle->result_;
    return QVOS_OK;
}

void MSD_Thread::releaseHandle(MSD_Thread* handle)
{
    if (handle != nullptr) handle->_release();
}

qvOSStatus MSD_Thread::detach(MSD_Thread** handle)
{
    if (handle != nullptr) {
        releaseHandle(*handle);
        *handle = nullptr;
    }
    return QVOS_OK;
}

void MSD_Thread::_add_ref() { refCount_.fetch_add(1, std::memory_order_relaxed); }

void MSD_Thread::_release()
{
    // The acquire-release order makes the other holders' writes to the record visible before it is
    // deleted.
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}
