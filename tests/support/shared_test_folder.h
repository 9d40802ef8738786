// A fresh folder of one test's own that the emulator and the test's other
// Linux programs see under the same name as the test does, removed with what
// it holds when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/emulator_process.h"
#include "tests/support/test_environment.h"

namespace qv::test {

struct SharedTestFolder {
    explicit SharedTestFolder(const std::string& prefix)
        : path(MakeTestFolder(prefix, EmulatorProcess::SharedTemporaryFolder()))
    {
    }
    ~SharedTestFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    SharedTestFolder(const SharedTestFolder&) = delete;
    SharedTestFolder& operator=(const SharedTestFolder&) = delete;

    // Empty when no folder could be made.
    std::filesystem::path path;
};

}  // namespace qv::test
