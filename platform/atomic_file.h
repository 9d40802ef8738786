// Replacing a file's whole content so that a reader sees the old content or
// the new one, never a part: a private temporary file beside it, then a rename.
#pragma once

#include <filesystem>
#include <string_view>

// False when that fails; the old file then stays as it was.
bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view text);
