// What one registration changes under HKEY_CLASSES_ROOT, kept before each
// change, so that a registration that fails over a working one (an
// installer's repair or upgrade) leaves it as it was: every value put back,
// and only the keys that this registration added taken away.
#pragma once

#include <variant>
#include <vector>

#include "driver/registry_snapshot.h"
#include "platform/windows_types.h"

class RegistrationUndo {
public:
    // Each keeps a state before the caller changes it: S_OK, or the HRESULT
    // of the read that failed, and then the change must not be made, since
    // it could not be put back.
    //
    // Whether the key at `path` and the keys above it exist: the first that
    // does not is deleted again, with everything below it.
    HRESULT KeepKey(const RegistryText& path);
    // The value (an empty name: the key's default value), its type and bytes
    // or its absence, and its key as KeepKey keeps it.
    HRESULT KeepValue(const RegistryText& path, const RegistryText& name);
    // The key with everything below it, or its absence, for a writer that
    // does not say what it changes there.
    HRESULT KeepTree(const RegistryText& path);

    // Puts every kept state back, the last kept first, each whatever the
    // one before met.
    void PutBack() const;

private:
    std::vector<std::variant<RegistryValueSnapshot, RegistryKeySnapshot>> kept_;
};
