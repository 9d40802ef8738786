// The broker's doubly linked list: it owns its nodes and holds its elements by
// value, one heap node per element. An element type needs copying and ==
// (equality as the list's owner means it: the same profile, the same pointer).
// No lock: the owner serialises use.
#pragma once

#include <cstdint>
#include <new>

#include "broker/transport/os/os_memory.h"

template <class T>
class ZOLK_ListIter;

// One element; destroying the node destroys the element (a counted handle gives
// up its reference; a plain pointer is not followed).
template <class T>
class ZOLK_ListNode : public BrokerAllocated {
public:
    explicit ZOLK_ListNode(const T& value) : element(value) {}
    ZOLK_ListNode(const ZOLK_ListNode&) = delete;
    ZOLK_ListNode& operator=(const ZOLK_ListNode&) = delete;
    virtual ~ZOLK_ListNode() = default;

    ZOLK_ListNode* prev = nullptr;  // null at the head
    ZOLK_ListNode* next = nullptr;  // null at the tail
    T element;
};

// The list operations. Insertions answer 1, or 0 when no node could be
// allocated (the list is then as before that element); the others answer 1
// for success and 0 for "empty" or "not found".
template <class T>
class ZOLK_List : public BrokerAllocated {
public:
    ZOLK_List& operator=(const ZOLK_List&) = delete;
    // Destroys the elements from head to tail.
    virtual ~ZOLK_List()
    {
        while (remove_first(nullptr)) {
        }
    }

    // Puts copies of the elements of `list` in front, in its order. `list` may
    // be this list: its elements then stand twice.
    virtual int32_t prepend_all(const ZOLK_List& list) = 0;
    virtual int32_t prepend(const T& element) = 0;
    // Appends copies of the elements of `list`, head to tail; may be this list.
    virtual int32_t append_all(const ZOLK_List& list) = 0;
    virtual int32_t append(const T& element) = 0;

    // Unlinks and destroys the head (the tail), first copying its element into
    // *out when out is not null; 0 on an empty list.
    virtual int32_t remove_first(T* out)
    {
        if (head_ == nullptr) return 0;
        return unlink(head_, out);
    }
    virtual int32_t remove_last(T* out)
    {
        if (tail_ == nullptr) return 0;
        return unlink(tail_, out);
    }

    // Removes the first element equal to `element` only; 0 when there is none.
    virtual int32_t remove(const T& element)
    {
        for (ZOLK_ListNode<T>* node = head_; node != nullptr; node = node->next)
            if (node->element == element) return unlink(node, nullptr);
        return 0;
    }

    virtual int32_t contains(const T& element) const
    {
        for (const ZOLK_ListNode<T>* node = head_; node != nullptr; node = node->next)
            if (node->element == element) return 1;
        return 0;
    }

    // A copy of the head's (tail's) element in *out (when not null); 0 when empty.
    virtual int32_t first(T* out) const { return copyOut(head_, out); }
    virtual int32_t last(T* out) const { return copyOut(tail_, out); }

    virtual uint64_t count() const { return count_; }

protected:
    ZOLK_List() = default;
    ZOLK_List(const ZOLK_List&) {}

    // Links a node made by the implementation at one end.
    void linkAtHead(ZOLK_ListNode<T>* node)
    {
        node->next = head_;
        if (head_ != nullptr)
            head_->prev = node;
        else
            tail_ = node;
        head_ = node;
        ++count_;
    }
    void linkAtTail(ZOLK_ListNode<T>* node)
    {
        node->prev = tail_;
        if (tail_ != nullptr)
            tail_->next = node;
        else
            head_ = node;
        tail_ = node;
        ++count_;
    }

    // The ends of any list of the family, for the implementations' walks.
    static const ZOLK_ListNode<T>* headOf(const ZOLK_List& list) { return list.head_; }
    static const ZOLK_ListNode<T>* tailOf(const ZOLK_List& list) { return list.tail_; }

private:
    friend class ZOLK_ListIter<T>;

    ZOLK_ListNode<T>* head_ = nullptr;
    ZOLK_ListNode<T>* tail_ = nullptr;

    int32_t unlink(ZOLK_ListNode<T>* node, T* out)
    {
        if (out != nullptr) *out = node->element;
        (node->prev != nullptr ? node->prev->next : head_) = node->next;
        (node->next != nullptr ? node->next->prev : tail_) = node->prev;
        --count_;
        delete node;
        return 1;
    }

    static int32_t copyOut(const ZOLK_ListNode<T>* node, T* out)
    {
        if (node == nullptr) return 0;
        if (out != nullptr) *out = node->element;
        return 1;
    }

    uint64_t count_ = 0;
};

// The insertions, with nodes of type Node (a ZOLK_ListNode<T>).
template <class T, class Node>
class ZOLK_ListImp : public ZOLK_List<T> {
public:
    ZOLK_ListImp() = default;
    // An empty list, then every element of `other` appended. A node that
    // cannot be allocated leaves the copy short.
    ZOLK_ListImp(const ZOLK_ListImp& other) : ZOLK_List<T>() { append_all(other); }

    int32_t prepend_all(const ZOLK_List<T>& list) override
    {
        // Walked from the tail back for the original count, so that prepending
        // a list to itself copies each of its elements once.
        const ZOLK_ListNode<T>* node = tailOf(list);
        for (uint64_t left = list.count(); left > 0; --left, node = node->prev)
            if (!prepend(node->element)) return 0;
        return 1;
    }

    int32_t prepend(const T& element) override
    {
        Node* node = new (std::nothrow) Node(element);
        if (node == nullptr) return 0;
        this->linkAtHead(node);
        return 1;
    }

    int32_t append_all(const ZOLK_List<T>& list) override
    {
        const ZOLK_ListNode<T>* node = headOf(list);
        for (uint64_t left = list.count(); left > 0; --left, node = node->next)
            if (!append(node->element)) return 0;
        return 1;
    }

    int32_t append(const T& element) override
    {
        Node* node = new (std::nothrow) Node(element);
        if (node == nullptr) return 0;
        this->linkAtTail(node);
        return 1;
    }

private:
    using ZOLK_List<T>::headOf;
    using ZOLK_List<T>::tailOf;
};

// The list the broker instantiates.
template <class T>
class ZOLK_ListNC : public ZOLK_ListImp<T, ZOLK_ListNode<T>> {
public:
    ZOLK_ListNC() = default;
    ZOLK_ListNC(const ZOLK_ListNC&) = default;
};
