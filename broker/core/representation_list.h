// Lists that turn a repository id received in a reply into a new object of the
// class bound to it: the process-wide registry of user exceptions and the
// short-lived child lists that stubs attach to a call.
#pragma once

#include "broker/core/bound_type.h"
#include "broker/core/ms_seq.h"
#include "broker/core/nembro_string.h"
#include "broker/core/value.h"

class _Nembro_ExceptionBase;

class _Nembro_RepresentationList {
public:
    _Nembro_RepresentationList() = default;
    _Nembro_RepresentationList(const _Nembro_RepresentationList&) = delete;
    _Nembro_RepresentationList& operator=(const _Nembro_RepresentationList&) = delete;
    virtual ~_Nembro_RepresentationList() = default;

    // A new instance of the class bound to `id` in `out` (owned by the caller),
    // or `out` empty when the list knows no such id. Returns out.
    virtual _Nembro_Value& create(_Nembro_Value& out, const _Nembro_String& id) const = 0;
    // A new exception for `id`, owned by the caller; null when the id is
    // unknown or what it makes is no exception (which is then released).
    virtual _Nembro_ExceptionBase* findException(const _Nembro_String& id) const;
};

class _QVL_RepresentationList : public _Nembro_RepresentationList {
public:
    struct TaggedRep {
        _Nembro_String repositoryId;
        _Nembro_BoundType boundType;
    };
    // Construction modes of the (other, mode) constructor.
    enum Mode : int32_t { Child = 0, Copy = 1 };

    // No entries, no parent.
    _QVL_RepresentationList() = default;
    // Mode 1 copies `other`'s entries and takes its parent; any other mode
    // starts empty with `other` as parent, asked after the own entries. The
    // parent must outlive the list.
    _QVL_RepresentationList(const _QVL_RepresentationList& other, int32_t mode);

    // The first entry of `id` makes the instance through its bound type's
    // factory (empty without one); no entry: the parent's answer; no parent:
    // empty.
    _Nembro_Value& create(_Nembro_Value& out, const _Nembro_String& id) const override;
    // The bound type of the class this list makes for the repository id of
    // `exceptionType` (an exception type code): true with `out` set when an
    // instance could be made (it is released again), false otherwise. This is
    // how the language mapping binds an exception type that a class stands for.
    bool boundTypeFor(_Nembro_BoundType& out, const _Nembro_TypeRef& exceptionType) const;
    // Appends an entry; 0 without memory.
    virtual int add(const _Nembro_String& id, const _Nembro_BoundType& boundType);
    // No entries; the parent stays.
    virtual void clear();

    uint32_t length() const { return entries_.length(); }
    const _Nembro_RepresentationList* parent() const { return parent_; }

    // The process-wide list of user exceptions, built on first use. The device
    // protocol declares none, so it stays empty.
    static _QVL_RepresentationList& registry();

private:
    MS_Seq<TaggedRep> entries_;
    const _Nembro_RepresentationList* parent_ = nullptr;
};
