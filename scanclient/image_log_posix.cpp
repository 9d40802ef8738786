#include "scanclient/image_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/common_app_data.h"
#include "platform/temp_file_name.h"
#include "scanclient/image_limits.h"

namespace {

// Closes a descriptor on every path.
struct FileDescriptor {
    int fd;
    ~FileDescriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

// A real folder, not a symbolic link to one.
bool IsRealFolder(const std::filesystem::path& folder)
{
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const uint8_t* bytes, uint32_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<uint32_t>(n);
    }
    return true;
}

}  // namespace

std::filesystem::path ImageLogFolder()
{
    const std::filesystem::path base = CommonAppDataFolder();
    return base.empty() ? base : base / kImageLogFolder;
}

bool ImageLog::MakeLogFileName()
{
    path_.clear();
    const std::filesystem::path folder = ImageLogFolder();
    if (folder.empty() || !IsRealFolder(folder)) return false;
    // The system's own unique name ("Img" and a number): the file is made
    // empty and exclusively, owner-only, and an existing name, a link
    // included, is never opened.
    char name[MAX_PATH] = {};
    if (GetTempFileNameA(folder.string().c_str(), kImageLogPrefix, 0, name) == 0) return false;
    path_ = name;
    return true;
}

bool ImageLog::LogImgBuffer(const uint8_t* bytes, uint32_t count) const
{
    if (path_.empty()) return false;
    FileDescriptor file{::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0) return false;
    return WriteAll(file.fd, bytes, count);
}
