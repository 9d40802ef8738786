// Replacing a file's whole content so that a reader sees the old content or
// the new one, never a part: a private temporary file beside it, then a rename.
// Staging and committing are apart so that several files can be written first
// and renamed only once every one of them was written.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// Reads `file` whole, never through a symbolic link. An empty text with
// *missing set when there is no such file; nullopt when it cannot be read or
// holds more than `maxBytes`.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, size_t maxBytes, bool* missing);

// Removes, in one pass over `folder`, what writers killed midway left of the
// files named `names` there: their temporary files, regular files only. Only while no writer can be at work on them.
void RemoveStagedLeftovers(const std::filesystem::path& folder, std::span<const std::string_view> names);
