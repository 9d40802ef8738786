#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

std::optional<StagedFile> StagedFile::Write(const std::filesystem::path& file, std::string_view text)
{
    std::string temp = file.string() + std::string(kTemporarySuffix);
    int fd = mkostemp(temp.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) return std::nullopt;
    StagedFile staged(temp, file);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == text.size() && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok) return std::nullopt;
    return staged;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : temp_(std::exchange(other.temp_, std::string())), file_(std::move(other.file_))
{
}

StagedFile::~StagedFile()
{
    if (!temp_.empty()) unlink(temp_.c_str());
}

bool StagedFile::Commit()
{
    if (temp_.empty() || std::rename(temp_.c_str(), file_.c_str()) != 0) return false;
    temp_.clear();
    return true;
}

bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view text)
{
    std::optional<StagedFile> staged = StagedFile::Write(file, text);
    return staged && staged->Commit();
}
