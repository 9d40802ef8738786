#include "platform/registry_root_cache.h"

#include <cerrno>
#include <string>

#include "platform/atomic_file.h"
#include "platform/private_folder.h"
#include "platform/registry_types.h"

namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

bool RegistryRootCache::Identity::operator==(const Identity& other) const
{
    if (missing || other.missing) return missing == other.missing;
    return device == other.device && inode == other.inode && size == other.size &&
           SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

RegistryRootCache::Identity RegistryRootCache::IdentityOf(const struct stat& st)
{
    return {.missing = false, .device = st.st_dev, .inode = st.st_ino, .size = st.st_size,
            .modified = st.st_mtim, .changed = st.st_ctim};
}

void RegistryRootCache::Keep(std::unique_ptr<RegistryNode> tree, UniqueFd file, const std::filesystem::path& path,
                             Identity identity)
{
    tree_ = std::move(tree);
    file_ = std::move(file);
    path_ = path;
    identity_ = identity;
}

RegistryNode* RegistryRootCache::Current(const std::filesystem::path& folder, const std::filesystem::path& file,
                                         std::string_view rootName, LSTATUS* rc)
{
    // A file that cannot be looked at is a failed read, never a missing root.
    *rc = ERROR_REGISTRY_IO_FAILED;
    struct stat now{};
    const bool present = lstat(file.c_str(), &now) == 0;
    if (!present && errno != ENOENT) {
        Forget();
        return nullptr;
    }
    const Identity seen = present ? IdentityOf(now) : Identity{};
    if (tree_ && path_ == file && identity_ == seen) return tree_.get();

    Forget();
    if (!EnsurePrivateFolder(folder)) {
        *rc = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    // The identity of what is read, not of what the name showed a moment ago.
    struct stat opened{};
    UniqueFd fd = OpenPlainFile(file, &opened);
    if (!fd) {
        // A link, a FIFO or a folder in the file's place is none of this
        // registry's files.
        if (errno == ELOOP || errno == EINVAL) *rc = ERROR_REGISTRY_CORRUPT;
        if (errno != ENOENT) return nullptr;
        Keep(std::make_unique<RegistryNode>(std::string(rootName)), UniqueFd(), file, Identity{});
        return tree_.get();
    }
    // A root file larger than the bound is none this registry wrote: refused unread.
    *rc = ERROR_REGISTRY_CORRUPT;
    if (static_cast<uint64_t>(opened.st_size) > kMaxRegistryFileBytes) return nullptr;
    *rc = ERROR_REGISTRY_IO_FAILED;
    std::string text;
    text.reserve(static_cast<size_t>(opened.st_size));  // read once, without growing past it
    if (!ReadOpenFile(fd.get(), kMaxRegistryFileBytes, &text)) return nullptr;
    *rc = ERROR_REGISTRY_CORRUPT;
    std::optional<std::unique_ptr<RegistryNode>> tree = RegistryRootFromText(text, rootName);
    if (!tree) return nullptr;
    Keep(std::move(*tree), std::move(fd), file, IdentityOf(opened));
    return tree_.get();
}

void RegistryRootCache::Written(const std::filesystem::path& file)
{
    struct stat st{};
    UniqueFd fd = OpenPlainFile(file, &st);
    if (!fd) {
        Forget();
        return;
    }
    file_ = std::move(fd);
    path_ = file;
    identity_ = IdentityOf(st);
}

void RegistryRootCache::Forget()
{
    tree_.reset();
    file_ = UniqueFd();
    path_.clear();
    identity_ = Identity{};
}
