/*
 * Runs djpeg through the shell, which renames the finished output into place or leaves a .failed
 * file.
 */
#include "tests/support/reference_jpeg.h"

#include "tests/support/shell_run.h"

namespace qv::test {

bool DecodeWithReference(const std::filesystem::path& jpeg, const std::filesystem::path& pnm, bool noSmooth)
{
    // $3 is unquoted so that an empty option vanishes instead of becoming an argument.
    return RunShellUntil("djpeg $3 -pnm -outfile \"$2.part\" \"$1\" && mv \"$2.part\" \"$2\" || touch \"$2.failed\"",
                         {jpeg.generic_string(), pnm.generic_string(), noSmooth ? "-nosmooth" : ""}, pnm);
}

}  // namespace qv::test
