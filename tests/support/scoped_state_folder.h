// Points the state folder ($QVAIO_ROOT) at a fresh private folder for one
// test, and removes it afterwards with the named objects made under it, so
// tests never see each other's registry, temporary files or named objects.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#ifndef _WIN32
#include "platform/kernel_object_name.h"
#endif
#include "tests/support/test_environment.h"

class ScopedStateFolder {
public:
    ScopedStateFolder()
    {
        old_ = TestEnvironment("QVAIO_ROOT");
        path_ = MakeTestFolder("qvaio-test-");
        SetTestEnvironment("QVAIO_ROOT", path_.string());
    }
    ~ScopedStateFolder()
    {
        SetTestEnvironment("QVAIO_ROOT", old_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
#ifndef _WIN32
        const std::string mark = StableHashText(path_.string());
        for (const auto& entry : std::filesystem::directory_iterator(kKernelObjectFolder, ec))
            if (entry.path().filename().string().find(mark) != std::string::npos)
                std::filesystem::remove(entry.path(), ec);
#endif
    }
    ScopedStateFolder(const ScopedStateFolder&) = delete;
    ScopedStateFolder& operator=(const ScopedStateFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<std::string> old_;
};
