// Replacing a file's whole content so that a reader sees the old content or
// the new one, never a part: a private temporary file beside it, then a rename.
// Staging and committing are apart so that several files can be written first
// and renamed only once every one of them was written.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

class StagedFile {
public:
    // What the temporary file's name adds to the file's own: a dot and six
    // characters of mkstemp's choice.
    static constexpr std::string_view kTemporarySuffix = ".XXXXXX";

    // Writes and syncs the temporary file; nullopt when that fails.
    static std::optional<StagedFile> Write(const std::filesystem::path& file, std::string_view text);
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    ~StagedFile();  // removes the temporary file unless committed

    // Renames the temporary file over the file; false when that fails (the
    // old file then stays).
    bool Commit();

private:
    StagedFile(std::string temp, std::filesystem::path file) : temp_(std::move(temp)), file_(std::move(file)) {}
    std::string temp_;  // empty once committed or moved from
    std::filesystem::path file_;
};

// Stages and commits at once; false when either fails.
bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view text);

// Several files replaced together. No rename makes that one step, so each
// staged file keeps a hard link to the content it replaces until all of them
// are renamed; a rename that fails puts back those renamed before it.
class StagedFileSet {
public:
    // What the link's name adds to the file's own; no temporary file's name
    // has its length.
    static constexpr std::string_view kPreviousSuffix = ".previous";
    static_assert(kPreviousSuffix.size() != StagedFile::kTemporarySuffix.size());

    enum class Outcome {
        Committed,  // every file has its new content
        Unchanged,  // a rename failed; every file has its old content
        Partial,    // putting a file back failed too; see `changed`
    };

    StagedFileSet() = default;
    StagedFileSet(const StagedFileSet&) = delete;
    StagedFileSet& operator=(const StagedFileSet&) = delete;
    ~StagedFileSet();  // removes what is left of temporary files and links

    // Stages `text` for `file` and links the content it replaces (none when
    // the file is absent); false when either fails, every file then as it was.
    bool Add(const std::filesystem::path& file, std::string_view text);

    // Renames the staged files over their files in the order they were added.
    // On Partial, *changed (may be null) gets the places, in that order, of
    // the files left with their new content.
    Outcome Commit(std::vector<size_t>* changed);

private:
    struct Entry {
        StagedFile staged;
        std::filesystem::path file;
        std::filesystem::path previous;  // empty when the file was absent
    };
    // Puts the entry's old content back; false when that fails.
    static bool putBack(Entry& e);
    std::vector<Entry> entries_;
};

// Opens `file` for reading, never through a symbolic link and never waiting
// on what is no plain file (opening a FIFO would wait for a writer); *st
// describes what was opened. Invalid with errno ENOENT for no such file,
// ELOOP for a link, EINVAL for anything but a plain file, or the system's.
UniqueFd OpenPlainFile(const std::filesystem::path& file, struct stat* st);

// Reads what is left of the open file `fd` onto `text`; false when a read
// fails or `text` would pass `maxBytes`.
bool ReadOpenFile(int fd, size_t maxBytes, std::string* text);

// Reads `file` whole, as OpenPlainFile opens it. An empty text with *missing
// set when there is no such file; nullopt when it is no plain file, cannot be
// read or holds more than `maxBytes`.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, size_t maxBytes, bool* missing);

// Removes, in one pass over `folder`, what writers killed midway left of the
// files named `names` there: temporary files and links to old content, regular
// files only. Only while no writer can be at work on them.
void RemoveStagedLeftovers(const std::filesystem::path& folder, std::span<const std::string_view> names);
