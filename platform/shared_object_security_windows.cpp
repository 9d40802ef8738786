#include "platform/shared_object_security.h"

#include <memory>
#include <type_traits>

namespace {

using ConvertStringSecurityDescriptorA = BOOL(WINAPI*)(LPCSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);

constexpr DWORD kSddlRevision1 = 1;

struct LibraryRelease {
    void operator()(HMODULE library) const { FreeLibrary(library); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryRelease>;

} // namespace

SharedObjectSecurity::SharedObjectSecurity()
{
    const Library advapi(LoadLibraryA("advapi32.dll"));
    if (!advapi) return;
    const auto convert = reinterpret_cast<ConvertStringSecurityDescriptorA>(reinterpret_cast<void*>(
        GetProcAddress(advapi.get(), "ConvertStringSecurityDescriptorToSecurityDescriptorA")));
    if (!convert || !convert(kSharedObjectAccessList, kSddlRevision1, &descriptor_, nullptr)) {
        descriptor_ = nullptr;
        return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = TRUE;
}

SharedObjectSecurity::~SharedObjectSecurity()
{
    if (descriptor_) LocalFree(descriptor_);
}
