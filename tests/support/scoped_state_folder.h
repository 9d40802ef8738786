// Points the state folder ($QVAIO_ROOT) at a fresh private folder for one
// test, and removes it afterwards with the named objects made under it, so
// tests never see each other's registry, temporary files or named objects.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/kernel_object_name.h"

class ScopedStateFolder {
public:
    ScopedStateFolder()
    {
        if (const char* old = std::getenv("QVAIO_ROOT")) old_ = old;
        std::string pattern = (std::filesystem::temp_directory_path() / "qvaio-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        setenv("QVAIO_ROOT", path_.c_str(), 1);
    }
    ~ScopedStateFolder()
    {
        old_ ? setenv("QVAIO_ROOT", old_->c_str(), 1) : unsetenv("QVAIO_ROOT");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        const std::string mark = StableHashText(path_.string());
        for (const auto& entry : std::filesystem::directory_iterator(kKernelObjectFolder, ec))
            if (entry.path().filename().string().find(mark) != std::string::npos)
                std::filesystem::remove(entry.path(), ec);
    }
    ScopedStateFolder(const ScopedStateFolder&) = delete;
    ScopedStateFolder& operator=(const ScopedStateFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<std::string> old_;
};
