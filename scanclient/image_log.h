// The raw image log: a page's packet payloads, exactly as the device sent
// them, appended to one file for support staff. The file lives in a folder
// of the calling user's own, never reached through a link: a folder that
// every account writes may hold a link, left by one user, that a privileged
// host's log would follow. On Linux the folder is made only by support staff
// and the file is owner-only; on Windows the folder is the one the driver
// keeps its other support files in, and a reparse point at the folder or in
// place of the file is refused rather than followed.
#pragma once

#include <cstdint>
#include <filesystem>

// The folder the image log is made in; empty when it cannot be had. It may
// not exist yet.
std::filesystem::path ImageLogFolder();

class ImageLog {
public:
    // Makes a new, empty file with a unique name starting with
    // kImageLogPrefix in ImageLogFolder(). False, with no name kept, when
    // that folder is missing or is no real folder, or no file can be made.
    bool MakeLogFileName();
    // Appends `count` bytes to the file; false when it cannot be opened or
    // written, or is no plain file. Nothing happens, with false, before a
    // name was made.
    bool LogImgBuffer(const uint8_t* bytes, uint32_t count) const;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
