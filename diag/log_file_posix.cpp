#include "diag/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/object_owner.h"

// Through no symbolic link, creating the file 0600. The log file may sit in a
// folder that others share: only a regular file that this user owns gets the
// lines, and the open never waits, so that a FIFO planted there cannot hold
// the caller (and the file lock) for ever.
void AppendToLogFile(const char* path, std::string_view bytes)
{
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !OwnedByThisUser(st)) {
        close(fd);
        return;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
}
