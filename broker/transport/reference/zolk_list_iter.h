// A position in a ZOLK_List: on a node, or off the end. next and previous run
// round a cycle head, ..., tail, off-end, head again. An iterator must not be
// used once the node it stands on has been removed.
#pragma once

#include <cstdint>

#include "broker/transport/reference/zolk_list.h"

template <class T>
class ZOLK_ListIter : public BrokerAllocated {
public:
    // Stands on the list's head (off the end for an empty list). The list
    // is not owned and must outlive the iterator.
    explicit ZOLK_ListIter(ZOLK_List<T>* list) : list_(list), current_(list->head_) {}
    virtual ~ZOLK_ListIter() = default;

    // The address of the current element (valid while its node lives) in *out;
    // 0 off the end, leaving *out alone.
    virtual int32_t get_ptr(T** out)
    {
        if (current_ == nullptr) return 0;
        *out = &current_->element;
        return 1;
    }

    // A copy of the current element in *out; 0 off the end, leaving *out alone.
    virtual int32_t get(T* out)
    {
        if (current_ == nullptr) return 0;
        *out = current_->element;
        return 1;
    }

    // Both answer whether the iterator stood on a node, then move one step.
    virtual int32_t previous()
    {
        if (current_ == nullptr) {
            current_ = list_->tail_;
            return 0;
        }
        current_ = current_->prev;
        return 1;
    }
    virtual int32_t next()
    {
        if (current_ == nullptr) {
            current_ = list_->head_;
            return 0;
        }
        current_ = current_->next;
        return 1;
    }

private:
    ZOLK_List<T>* list_;
    ZOLK_ListNode<T>* current_;
};
