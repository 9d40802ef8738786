// The security of the named kernel objects that every process of the machine
// opening one device, or writing one log, must share (Windows only): generic
// all access, inherited by objects and containers, for local system,
// administrators, interactive, authenticated, remote desktop, power and plain
// users and local service. The descriptor comes from the access list's text
// through the system's converter, looked up at run time, since older systems
// lack it.
#pragma once

#include <windows.h>

inline constexpr const char* kSharedObjectAccessList =
    "D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GA;;;IU)(A;OICI;GA;;;AU)(A;OICI;GA;;;RD)(A;OICI;GA;;;PU)"
    "(A;OICI;GA;;;BU)(A;OICI;GA;;;LS)";

class SharedObjectSecurity {
public:
    SharedObjectSecurity();
    // Frees the converted descriptor.
    ~SharedObjectSecurity();
    SharedObjectSecurity(const SharedObjectSecurity&) = delete;
    SharedObjectSecurity& operator=(const SharedObjectSecurity&) = delete;

    // Attributes with the access list's descriptor and an inheritable handle,
    // valid while this object lives. Null when the converter is missing or
    // refused the text: the object then gets the default security (its
    // creator's and the system's access), never an empty access list that
    // would let anyone change the object's security.
    SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};
