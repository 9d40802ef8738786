// The raw image log: a page's packet payloads, exactly as the device sent
// them, appended to one file for support staff. The file is made only in a
// folder that already exists; on Linux it is owner-only and never opened
// through a symbolic link.
#pragma once

#include <cstdint>
#include <filesystem>

class ImageLog {
public:
    // Makes a new, empty file with a unique name starting with
    // kImageLogPrefix in the common application data folder's kImageLogFolder.
    // False, with no name kept, when that folder is missing or is no real
    // folder, or no file can be made.
    bool MakeLogFileName();
    // Appends `count` bytes to the file; false when it cannot be opened or
    // written. Nothing happens, with false, before a name was made.
    bool LogImgBuffer(const uint8_t* bytes, uint32_t count) const;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
