// The page output on Linux: mkstemp in the target's folder, the mode that the
// user's umask gives new files, then rename; devices and FIFOs are opened
// with O_NOFOLLOW and without O_CREAT.
#include "tools/scan/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "tools/scan/interruption.h"

namespace {

std::string Reason(int error) { return std::string(": ") + std::strerror(error); }

// Every octet, from `offset` when there is one; false with the system's
// reason in *why. A write that takes nothing without an error is a full
// device's answer.
bool WriteAll(int fd, const uint8_t* data, size_t size, std::optional<uint64_t> offset, std::string* why)
{
    for (size_t done = 0; done < size;) {
        const ssize_t n = offset ? pwrite(fd, data + done, size - done, static_cast<off_t>(*offset + done))
                                 : write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *why = Reason(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Whether the name may be replaced by the new file: it is missing, or a
// regular file of the user's. Otherwise *why says what it is.
bool Replaceable(const std::string& path, std::string* why)
{
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        *why = Reason(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode))
        *why = ": it is a symbolic link, which is neither followed nor replaced";
    else if (S_ISDIR(st.st_mode))
        *why = ": it is a folder";
    else if (!S_ISREG(st.st_mode))
        *why = ": it is neither a regular file, a character device nor a FIFO";
    else if (st.st_uid != geteuid())
        *why = ": it is a file of another user's, which is not replaced";
    else
        return true;
    return false;
}

// The standard output, a device or a FIFO, written as it is.
class StreamOutput final : public PageOutput {
public:
    StreamOutput(int fd, bool owned, std::string name) : fd_(fd), owned_(owned), name_(std::move(name)) {}
    ~StreamOutput() override
    {
        if (owned_) close(fd_);
    }
    bool IsStream() const override { return true; }
    std::string Name() const override { return name_; }
    bool Write(const uint8_t* data, size_t size) override
    {
        std::string why;
        return WriteAll(fd_, data, size, std::nullopt, &why) || Failed(why);
    }
    bool Rewrite(uint64_t, const uint8_t*, size_t) override { return Failed(": a stream cannot be written over"); }
    bool Finish() override { return true; }

private:
    int fd_;
    bool owned_;
    std::string name_;
};

// A new file beside the name, renamed over it once the page is whole.
class FileOutput final : public PageOutput {
public:
    FileOutput(int fd, std::string temporary, std::string path)
        : fd_(fd), temporary_(std::move(temporary)), path_(std::move(path))
    {
        SetPendingTemporaryFile(temporary_);
    }
    ~FileOutput() override
    {
        if (fd_ >= 0) close(fd_);
        if (temporary_.empty()) return;
        unlink(temporary_.c_str());
        SetPendingTemporaryFile({});
    }
    bool IsStream() const override { return false; }
    std::string Name() const override { return path_; }
    bool Write(const uint8_t* data, size_t size) override { return Put(data, size, std::nullopt); }
    bool Rewrite(uint64_t offset, const uint8_t* data, size_t size) override { return Put(data, size, offset); }
    bool Finish() override
    {
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0) return Failed(Reason(errno));
        // Whatever took the name while the page was scanned is not replaced.
        std::string why;
        if (!Replaceable(path_, &why)) return Failed(why);
        if (std::rename(temporary_.c_str(), path_.c_str()) != 0) return Failed(Reason(errno));
        temporary_.clear();
        SetPendingTemporaryFile({});
        return true;
    }

private:
    bool Put(const uint8_t* data, size_t size, std::optional<uint64_t> offset)
    {
        std::string why;
        if (fd_ < 0) return Failed(": the file is closed");
        return WriteAll(fd_, data, size, offset, &why) || Failed(why);
    }

    int fd_;
    std::string temporary_;
    std::string path_;
};

}  // namespace

bool NamesPageStream(const std::string& path)
{
    if (path == kStandardOutputName) return true;
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

std::unique_ptr<PageOutput> OpenPageOutput(const std::string& path, std::string* why)
{
    if (path == kStandardOutputName) return std::make_unique<StreamOutput>(STDOUT_FILENO, false, "standard output");
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        // The system's devices are root's; a FIFO or device that another
        // user left could pass the page on to them.
        if (st.st_uid != geteuid() && st.st_uid != 0) {
            *why = S_ISFIFO(st.st_mode) ? ": it is a FIFO of another user's" : ": it is a device of another user's";
            return nullptr;
        }
        // A FIFO's open waits for its reader, as any writer's does.
        const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            *why = Reason(errno);
            return nullptr;
        }
        struct stat opened{};
        if (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
            close(fd);
            *why = ": it was replaced while it was opened";
            return nullptr;
        }
        return std::make_unique<StreamOutput>(fd, true, path);
    }
    if (!Replaceable(path, why)) return nullptr;

    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *why = ": no file can be made in its folder" + Reason(errno);
        return nullptr;
    }
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        *why = Reason(errno);
        close(fd);
        unlink(temporary.c_str());
        return nullptr;
    }
    return std::make_unique<FileOutput>(fd, std::move(temporary), path);
}
