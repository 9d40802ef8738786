/*
 * Replaces files by writing a temporary beside each one, flushing it and renaming it over the
 * target, so a reader sees the old contents or the new. A set stages several files through Add,
 * keeping a second link to each old one, and its Commit uses those links to undo the renames when
 * a later one fails. Destructors remove what was not committed. The rest reads plain files up to a
 * size limit and sweeps up files that an interrupted writer left.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

std::optional<StagedFile> StagedFile::Write(const std::filesystem::path& file, std::string_view text)
{
    // Sharing the target's folder keeps the later rename within one directory. mkostemp then fills
    // in the end of this name in place.
    std::string temp = file.string() + std::string(kTemporarySuffix);
    int fd = mkostemp(temp.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) return std::nullopt;
    // Owns the temporary from here on, so the failure return below also unlinks it.
    StagedFile staged(temp, file);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Flushed before any rename, or a crash could leave the final name on data that never reached
    // the disk.
    bool ok = done == text.size() && fsync(fd) == 0;
    // close stands first so that it runs even when ok is already false.
    ok = close(fd) == 0 && ok;
    if (!ok) return std::nullopt;
    return staged;
}

// The exchange leaves the source's temp_ surely empty; otherwise its destructor could unlink the
// file that the new owner still has to commit.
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
    // Empty marks the file as committed: the destructor then leaves it alone and a second Commit
    // returns false.
    temp_.clear();
    return true;
}

bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view text)
{
    std::optional<StagedFile> staged = StagedFile::Write(file, text);
    return staged && staged->Commit();
}

StagedFileSet::~StagedFileSet()
{
    for (const Entry& e : entries_)
        if (!e.previous.empty()) unlink(e.previous.c_str());
}

bool StagedFileSet::Add(const std::filesystem::path& file, std::string_view text)
{
    std::optional<StagedFile> staged = StagedFile::Write(file, text);
    if (!staged) return false;
    std::filesystem::path previous = file.string() + std::string(kPreviousSuffix);
    unlink(previous.c_str());  // a killed writer's; the caller holds out every living one
    // A hard link keeps the old contents reachable once the rename takes over the name, without
    // copying. ENOENT means there is no old file, which an empty `previous` records.
    if (link(file.c_str(), previous.c_str()) != 0) {
        if (errno != ENOENT) return false;
        previous.clear();
    }
    entries_.push_back({std::move(*staged), file, std::move(previous)});
    return true;
}

bool StagedFileSet::putBack(Entry& e)
{
    // The file did not exist before the set, so undoing means removing it.
    if (e.previous.empty()) return unlink(e.file.c_str()) == 0;
    if (std::rename(e.previous.c_str(), e.file.c_str()) != 0) return false;
    e.previous.clear();
    return true;
}

// If the third of three renames fails, entries 0 and 1 are put back. Should entry 1 resist,
// *changed becomes {1} and the outcome is Partial; in other outcomes *changed is not touched.
StagedFileSet::Outcome StagedFileSet::Commit(std::vector<size_t>* changed)
{
    size_t renamed = 0;
    while (renamed < entries_.size() && entries_[renamed].staged.Commit()) ++renamed;
    if (renamed == entries_.size()) return Outcome::Committed;
    std::vector<size_t> left;
    for (size_t i = 0; i < renamed; ++i)
        if (!putBack(entries_[i])) left.push_back(i);
    if (left.empty()) return Outcome::Unchanged;
    if (changed) *changed = std::move(left);
    return Outcome::Partial;
}

// Checks the type on the open descriptor, so the file examined is the one read. Without
// O_NONBLOCK, opening a FIFO that has no writer would hang before that check.
UniqueFd OpenPlainFile(const std::filesystem::path& file, struct stat* st)
{
    // O_NONBLOCK changes nothing for the plain file that is read.
    UniqueFd fd(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return fd;
    if (fstat(fd.get(), st) != 0) return {};
    if (!S_ISREG(st->st_mode)) {
        errno = EINVAL;
        return {};
    }
    return fd;
}

bool ReadOpenFile(int fd, size_t maxBytes, std::string* text)
{
    char chunk[65536];
    ssize_t n = 0;
    while ((n = read(fd, chunk, sizeof chunk)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Counts what *text already held, since chunks are appended. Exactly maxBytes passes; one
        // byte more fails.
        if (text->size() + static_cast<size_t>(n) > maxBytes) return false;
        text->append(chunk, static_cast<size_t>(n));
    }
    return true;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, size_t maxBytes, bool* missing)
{
    struct stat st{};
    UniqueFd fd = OpenPlainFile(file, &st);
    *missing = !fd && errno == ENOENT;
    // A missing file reads as empty text with *missing set, while nullopt means any other failure.
    if (!fd) return *missing ? std::optional<std::string>(std::string()) : std::nullopt;
    std::string text;
    text.reserve(std::min(static_cast<size_t>(st.st_size), maxBytes));  // read once, without growing past it
    if (!ReadOpenFile(fd.get(), maxBytes, &text)) return std::nullopt;
    return text;
}

void RemoveStagedLeftovers(const std::filesystem::path& folder, std::span<const std::string_view> names)
{
    const auto leftover = [names](std::string_view entry) {
        for (const std::string_view own : names) {
            if (!entry.starts_with(own)) continue;
            const std::string_view added = entry.substr(own.size());
            // The temporary's ending is random, so only its length and leading dot can be matched.
            if (added == StagedFileSet::kPreviousSuffix ||
                (added.size() == StagedFile::kTemporarySuffix.size() && added.front() == '.'))
                return true;
        }
        return false;
    };
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!leftover(entry.path().filename().native())) continue;
        struct stat st{};
        // lstat does not follow symbolic links, so a link with a matching name is left in place.
        if (lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(entry.path().c_str());
    }
}
