/*
 * Builds the whole log text in memory, then writes it with a single call; a missing folder, an
 * overlong path or a file that will not open ends the work without telling the caller.
 */
#include "imaging/realign_log.h"

#include "imaging/imaging_limits.h"
#include "platform/common_app_data.h"

#include <cstdio>

std::string realignLogText(DWORD maxOffset, const SYSTEMTIME& now, const WORD* offsets, DWORD columns)
{
    char line[96];
    // The offset prints as signed, so 0xFFFFFFFF reads -1; the year keeps two digits, 2025 giving
    // 25.
    std::snprintf(line, sizeof line, "realign_getActualTraits(%d) called at %02u/%02u/%02u %02u:%02u:%02u\n",
                  static_cast<int32_t>(maxOffset), now.wMonth, now.wDay, now.wYear % 100u, now.wHour,
                  now.wMinute, now.wSecond);
    std::string text = line;
    // A null table leaves the heading alone, whatever the column count.
    for (DWORD i = 0; offsets && i < columns; ++i) {
        std::snprintf(line, sizeof line, "%d %d\n", static_cast<int32_t>(i), offsets[i]);
        text += line;
    }
    return text;
}

void realignWriteLog(DWORD maxOffset, const WORD* offsets, DWORD columns)
{
    const std::filesystem::path folder = UserAppDataFolder();
    if (folder.empty()) return;
    const std::filesystem::path path = folder / kRealignLogName;
    if (path.native().size() > kRealignLogMaxPath) return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::string text = realignLogText(maxOffset, now, offsets, columns);
    if (PrivateFile f = CreatePrivateFile(path)) std::fwrite(text.data(), 1, text.size(), f.get());
}
