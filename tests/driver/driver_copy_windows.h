// A copy of the driver DLL as an installer lays it out in a folder of its
// own: the DLL and, beside it, the thread runtime that it imports, which the
// loader looks for in the DLL's folder when a host loads it as COM does
// (LOAD_WITH_ALTERED_SEARCH_PATH).
#pragma once

#include <filesystem>
#include <system_error>

// The name the driver imports its thread runtime by.
inline constexpr wchar_t kDriverThreadRuntime[] = L"libwinpthread-1.dll";

// Copies the DLL at `driver` into `folder` as `name`, with the runtime beside
// it; the copy's path, or empty with *failed set.
inline std::filesystem::path CopyDriverInto(const std::filesystem::path& driver, const std::filesystem::path& folder,
                                            const std::filesystem::path& name, std::error_code* failed)
{
    constexpr auto overwrite = std::filesystem::copy_options::overwrite_existing;
    const std::filesystem::path copy = folder / name;
    if (!std::filesystem::copy_file(driver, copy, overwrite, *failed) && *failed) return {};
    if (!std::filesystem::copy_file(driver.parent_path() / kDriverThreadRuntime, folder / kDriverThreadRuntime,
                                    overwrite, *failed) &&
        *failed)
        return {};
    return copy;
}
