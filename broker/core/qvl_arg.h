// The arguments of a request: a typed value with a direction and a name. The
// language mapping's argument borrows the caller's own variable, so reading a
// reply writes straight into the caller's out parameters.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/core/storage_mode.h"
#include "broker/core/value.h"

class _Nembro_Transport_OutStream;
class _Nembro_Transport_InStream;

namespace qv {

// Argument directions.
enum ArgMode : int32_t { ArgIn = 0, ArgOut = 1, ArgInOut = 2 };

} // namespace qv

class _Nembro_Arg : public BrokerAllocated {
public:
    _Nembro_Arg() = default;
    virtual ~_Nembro_Arg() = default;

    // A copy of the argument's Value, viewing the same storage.
    virtual _Nembro_Value value() const = 0;
    // One of qv::ArgMode.
    virtual int32_t mode() const = 0;
    virtual _Nembro_String name() const = 0;
    // Writes the value by its kind, with no name or tag; an empty value writes
    // nothing and succeeds. 1 or 0.
    virtual int _marshal(_Nembro_Transport_OutStream& out) const;
    // Reads into the storage the value views; an empty value reads nothing and
    // succeeds. 1 or 0.
    virtual int _unmarshal(_Nembro_Transport_InStream& in);

protected:
    _Nembro_Arg(const _Nembro_Arg&) = default;
    _Nembro_Arg& operator=(const _Nembro_Arg&) = default;
};

class _QVL_Arg : public virtual _Nembro_Arg {
public:
    // Out, empty value, nil name, owning nothing.
    _QVL_Arg() = default;
    _QVL_Arg(const _QVL_Arg&) = delete;
    _QVL_Arg& operator=(const _QVL_Arg&) = delete;
    // Releases an owned value, then the name.
    ~_QVL_Arg() override;

    // Names the argument, stores the mode and, after releasing a value it owned,
    // views `value`: Copy a deep copy of it (which it owns), Take its storage
    // (now owned), Borrow its storage, borrowed; any other code borrows. Returns the
    // stored view, which is empty when a copy could not be made.
    _Nembro_Value set(const _Nembro_String& name, int32_t mode, const _Nembro_Value& value, int32_t ownership);
    // set with the nil name.
    _Nembro_Value setUnnamed(int32_t mode, const _Nembro_Value& value, int32_t ownership)
    {
        return set(_Nembro_String(), mode, value, ownership);
    }
    // Back to the constructed state, releasing an owned value.
    void reset();

    // The value seen as `boundType` (the Value's narrow), or null.
    virtual void* valueAs(const _Nembro_BoundType& boundType) const;

    _Nembro_Value value() const override { return value_; }
    int32_t mode() const override { return mode_; }
    _Nembro_String name() const override { return name_; }
    int32_t owned() const { return owned_; }

private:
    void releaseOwned();

    int32_t mode_ = qv::ArgOut;
    _Nembro_Value value_;
    _Nembro_String name_;
    int32_t owned_ = 0;
};

// The argument an out-of-range index of a list of error arguments yields: it
// holds nothing and cannot be changed, so one instance serves every list.
class _Nembro_ErrorArg : public _Nembro_Arg {
public:
    _Nembro_ErrorArg() = default;

    _Nembro_Value value() const override { return {}; }
    int32_t mode() const override { return qv::ArgOut; }
    _Nembro_String name() const override { return {}; }
    // Nothing to reset.
    void reset() {}

    // The shared instance, built on first use.
    static _Nembro_ErrorArg& instance();
};
