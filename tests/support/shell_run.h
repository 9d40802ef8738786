// Runs a script of the Linux shell for a test and waits for the file it makes:
// the emulator's Python and the reference JPEG decoder are Linux programs on
// both systems, and under Wine no handle follows such a process, so the
// script makes its result whole under its final name and the caller waits
// for that name. Each system has its form beside this file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

// Runs `/bin/sh -c script sh args...` and waits, within the bound of one
// emulator start, until the script has made `result` or ended without it;
// true when `result` is there. A script that fails makes `result` with
// ".failed" after its name, which ends the wait at once under Wine.
bool RunShellUntil(const std::string& script, const std::vector<std::string>& args,
                   const std::filesystem::path& result);

// The file a failed script of RunShellUntil leaves beside `result`.
inline std::filesystem::path FailedMark(const std::filesystem::path& result)
{
    return result.string() + ".failed";
}

}  // namespace qv::test
