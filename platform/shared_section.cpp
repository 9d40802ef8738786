#include "platform/shared_section.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/kernel_object_name.h"
#include "platform/object_owner.h"

SharedSection::~SharedSection() { munmap(data_, size_); }

std::unique_ptr<SharedSection> SharedSection::Open(std::string_view name, size_t size)
{
    if (name.empty() || size == 0) return nullptr;
    const std::string objectName = KernelObjectName(name);
    int fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat st{};
    // The name is predictable: a section that another account made first, or
    // may read, would show it this user's process and thread ids.
    const bool own = fstat(fd, &st) == 0 && PrivateToThisUser(st);
    // Growing to the same size from two processes at once is harmless.
    bool sized = own && (static_cast<size_t>(st.st_size) >= size || ftruncate(fd, static_cast<off_t>(size)) == 0);
    void* data = sized ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    if (data == MAP_FAILED) return nullptr;
    return std::make_unique<SharedSection>(Token{}, data, size);
}
