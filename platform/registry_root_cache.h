// A root's tree as this process last read it from its file, read again only
// when the file is no longer that one. Every writer replaces a root file
// whole (a new file renamed over it), so a reader needs no lock: the name
// leads to the old file or the new one, each complete. Holding the file read
// open keeps its inode number from going to another file, so a file put in
// its place always shows as another; a change in place by an outside editor
// shows in its size or times.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/registry.h"
#include "platform/registry_store.h"
#include "platform/unique_fd.h"

class RegistryRootCache {
public:
    // Guards the tree: held by the caller of every other member.
    std::mutex& mutex() { return mutex_; }

    // The tree of root `rootName` from `file` in the private `folder`, read
    // only when the file is not the one read before (or none was). Null with
    // *rc set when the folder is not this user's alone (ERROR_ACCESS_DENIED),
    // the system fails to look at or read the file (ERROR_REGISTRY_IO_FAILED)
    // or it holds no registry of that root (ERROR_REGISTRY_CORRUPT); nothing
    // is kept then. A missing file is an empty root.
    RegistryNode* Current(const std::filesystem::path& folder, const std::filesystem::path& file,
                          std::string_view rootName, LSTATUS* rc);
    // The caller has replaced `file` with the tree: the new file is the one read.
    void Written(const std::filesystem::path& file);
    // The tree no longer matches its file (a write failed, or the file was
    // written from another copy): it is read again next time.
    void Forget();

private:
    // What tells one file, or one state of it, from another.
    struct Identity {
        bool missing = true;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{}, changed{};
        bool operator==(const Identity& other) const;
    };
    static Identity IdentityOf(const struct stat& st);
    void Keep(std::unique_ptr<RegistryNode> tree, UniqueFd file, const std::filesystem::path& path, Identity identity);

    std::mutex mutex_;
    std::unique_ptr<RegistryNode> tree_;
    std::filesystem::path path_;
    UniqueFd file_;  // the file read, held open for its identity
    Identity identity_;
};
