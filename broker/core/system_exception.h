// The broker's system exception: thirteen kinds, each with its repository id,
// and how far the failed call got. Its minor is the kind; one read from the
// wire may be any number, so every look-up by kind checks it first and treats
// an unknown kind as the last one, SystemException.
#pragma once

#include <cstdint>
#include <string_view>

#include "broker/core/completion_status.h"
#include "broker/core/exception_face.h"

class _Nembro_SystemException : public virtual _Nembro_AddressableException {
public:
    enum Kind : int32_t {
        Unknown = 0,
        BadParameter = 1,
        CommunicationFailure = 2,
        InvalidObjRef = 3,
        NonexistentObject = 4,
        Internal = 5,
        Marshaling = 6,
        BadOperation = 7,
        NoResponse = 8,
        Transient = 9,
        MemoryAllocation = 10,
        NoPermission = 11,
        SystemException = 12,
    };
    static constexpr int32_t kKindCount = 13;

    // Minor `kind`, completed MAYBE.
    explicit _Nembro_SystemException(int32_t kind);
    _Nembro_SystemException(const _Nembro_SystemException& other);
    _Nembro_SystemException& operator=(const _Nembro_SystemException&) = delete;

    int32_t minor() const { return minor_; }
    const _Nembro_CompletionStatus& completed() const { return completed_; }
    void setCompleted(const _Nembro_CompletionStatus& status) { completed_ = status; }

    // The repository id of this exception's kind (a kind outside the table
    // counts as SystemException); nil before the ids are set at broker
    // start-up. The exception face's repositoryId stays the type code's.
    _Nembro_String kindRepositoryId() const { return repositoryIdOf(minor_); }
    // The same for any kind.
    static _Nembro_String repositoryIdOf(int32_t kind);
    // The kind's name ("Transient"); "SystemException" outside the table.
    static std::string_view kindName(int32_t kind);

    // A system exception.
    uint32_t exceptionCategory() const override { return qv::SystemExceptionCategory; }
    // Writes one line to the standard error stream in the form of perror and
    // returns.
    void _raise() const override;
    // Member 0 is minor, read and written as an unsigned long; member 1 is
    // completed, a completion-status object.
    _Nembro_Value getMember(uint32_t index) const override;
    _Nembro_Value memberRef(uint32_t index) override;
    // Member 0 from an unsigned long, member 1 from a completion status; 1 when
    // the value fits (with mode Take it is then released, its number taken over),
    // 0 otherwise, the value staying the caller's.
    int setMember(uint32_t index, const _Nembro_Value& value, int32_t mode) override;

    const _Nembro_BoundType& _boundType() const override { return _staticBoundType(); }
    // This exception for its bound type, else the addressable exception's answer.
    void* _narrow(const _Nembro_BoundType& boundType) override;
    _Nembro_Value _clone() const override;

    // The exception type "Nembro::SystemException" with members "minor" (long)
    // and "completed", and its binding through the core mapping with flag 1.
    static const _Nembro_TypeRef& _typeCode();
    static const _Nembro_BoundType& _staticBoundType();

    // A new system exception, held by the Value, of the kind whose repository id
    // is `id`; a Value holding null when no kind has it (or without memory).
    static _Nembro_Value fromId(const _Nembro_String& id);
    // The system exception a Value holds, or null.
    static _Nembro_SystemException* _narrowValue(const _Nembro_Value& value);
    // `exception` as a system exception; null for null and for any other
    // exception.
    static _Nembro_SystemException* _narrowException(_Nembro_ExceptionBase* exception);

private:
    // Signed and unsigned forms of the word alias; it travels as unsigned.
    uint32_t* minorWord() { return reinterpret_cast<uint32_t*>(&minor_); }

    _Nembro_CompletionStatus completed_;
    int32_t minor_;
};

// The module start-up callback that sets the thirteen repository ids; it sets
// them whatever the phase.
void InitSystemExceptionIds(int32_t phase);
