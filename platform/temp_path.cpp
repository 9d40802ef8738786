/*
 * Builds the temporary folder's path and ensures the folder before looking at the buffer, so even
 * a size query with a null buffer can return 0.
 */
#include "platform/temp_path.h"

#include <cstring>
#include <string>

#include "platform/private_folder.h"
#include "platform/state_folder.h"

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer)
{
    const std::filesystem::path folder = StateFolder() / "tmp";
    if (!EnsurePrivateFolder(folder)) return 0;
    const std::string text = folder.string() + "/";
    if (!buffer || bufferLength < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}
