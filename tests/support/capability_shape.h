// Capability shapes of the emulator's own, changed for one test: a built-in
// shape of tools/emulator/capability_shapes.py with a line of Python applied,
// written as the JSON file that the emulator's --caps takes.
#pragma once

#include <filesystem>
#include <string>

namespace qv::test {

// The shape `base` (FLATBED, FEEDER, ADAPTER, ...) changed by `change`, in
// which `shape` is the copy to change and `s` and `codes` are the emulator's
// shape and code modules, as a file in `folder` (a folder that Linux programs
// see under the same name); empty when Python failed or did not end in time.
std::string CapabilityShapeFile(const std::filesystem::path& folder, const std::string& base,
                                const std::string& change);

}  // namespace qv::test
