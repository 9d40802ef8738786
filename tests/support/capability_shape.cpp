/*
 * Builds a one-line Python program around the caller's change, runs it through the shell and
 * returns the path of the JSON file it leaves.
 */
#include "tests/support/capability_shape.h"

#include <functional>

#include "tests/support/shell_run.h"

namespace qv::test {

std::string CapabilityShapeFile(const std::filesystem::path& folder, const std::string& base,
                                const std::string& change)
{
    // Named by its content, so that one folder holds every shape of a test.
    const std::string name = std::to_string(std::hash<std::string>{}(base + change)) + ".json";
    const std::string out = (folder / name).generic_string();
    // The change sits between semicolons, so it must be simple statements, not a for or if block.
    // Renaming the .part file keeps a half-written shape from appearing under the final name.
    const std::string python = "import copy, json, os, sys; sys.path.insert(0, '" QV_PROJECT_ROOT "'); "
                               "from tools.emulator import capability_shapes as s, codes; "
                               "shape = copy.deepcopy(s." + base + "); " + change + "; "
                               "json.dump(shape, open(sys.argv[1] + '.part', 'w')); "
                               "os.replace(sys.argv[1] + '.part', sys.argv[1])";
    // Passed as positional arguments, so quotes inside the program need no shell escaping.
    const bool made = RunShellUntil("\"$1\" -c \"$2\" \"$3\" || touch \"$3.failed\"", {QV_PYTHON, python, out}, out);
    return made ? out : std::string();
}

}  // namespace qv::test
