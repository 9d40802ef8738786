#include "platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/object_owner.h"

namespace {

// Makes `folder` 0700 when it is absent, its missing parents first (the state
// folder among them), so that none of them starts open to other accounts.
bool makeFolder(const std::filesystem::path& folder)
{
    if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
    if (errno != ENOENT || !folder.has_parent_path() || folder.parent_path() == folder) return false;
    return makeFolder(folder.parent_path()) && (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
}

} // namespace

bool EnsurePrivateFolder(const std::filesystem::path& folder)
{
    if (!makeFolder(folder)) return false;
    struct stat st{};
    if (lstat(folder.c_str(), &st) != 0) return false;
    // A folder that other accounts may write could already hold what they
    // planted there: it is refused, not tightened.
    return S_ISDIR(st.st_mode) && OwnedByThisUser(st) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
