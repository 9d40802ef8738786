// Points the state folder (QVAIO_ROOT) at a fresh temporary folder for the
// object's lifetime, then removes the folder and restores the variable.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class ScopedStateFolder {
public:
    ScopedStateFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvaio-test-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
        if (const char* old = std::getenv("QVAIO_ROOT")) old_ = old;
        ::setenv("QVAIO_ROOT", path_.c_str(), 1);
    }
    ~ScopedStateFolder()
    {
        old_ ? ::setenv("QVAIO_ROOT", old_->c_str(), 1) : ::unsetenv("QVAIO_ROOT");
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScopedStateFolder(const ScopedStateFolder&) = delete;
    ScopedStateFolder& operator=(const ScopedStateFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<std::string> old_;
};
