/*
 * Finds the folder for support files afresh at each call, and opens files there by descriptor
 * first, so that the link refusal and the owner-only mode apply before a stream wraps them.
 */
#include "platform/common_app_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/private_folder.h"
#include "platform/state_folder.h"

namespace {

constexpr mode_t kFileMode = 0600;

} // namespace

std::filesystem::path CommonAppDataFolder()
{
    const std::filesystem::path folder = StateFolder() / "common_app_data";
    return EnsurePrivateFolder(folder) ? folder : std::filesystem::path();
}

std::filesystem::path UserAppDataFolder() { return CommonAppDataFolder(); }

PrivateFile CreatePrivateFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "w");
    // The stream owns the descriptor only once fdopen succeeds; until then it must be closed by
    // hand.
    if (!f) {
        ::close(fd);
        return nullptr;
    }
    return PrivateFile(f);
}
