// Writing a page's file as a user expects in a folder that others may share:
// a new file of this user's, renamed over the name, so that whatever another
// account planted under that name (a link, a file of its own) is replaced,
// never written through. Each system has its file beside this one
// (page_file_posix.cpp, page_file_windows.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes `bytes` to a new file in `path`'s folder and renames it to `path`;
// false, with nothing left behind, when any step fails.
bool ReplacePageFile(const std::string& path, const std::vector<uint8_t>& bytes);
