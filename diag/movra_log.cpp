/*
 * Hands out two shared words: the first call opens the section, and a failed open leaves this
 * process's zeroed pair in use.
 */
#include "diag/movra_log.h"

#include <memory>

#include "platform/shared_section.h"

namespace {

constexpr const char* kSectionName = "MovraLog";
constexpr size_t kSectionBytes = 2 * sizeof(DWORD);

} // namespace

DWORD* MovraLogWords()
{
    static const std::unique_ptr<SharedSection> section = SharedSection::Open(kSectionName, kSectionBytes);
    static DWORD ownWords[2] = {0, 0};
    return section ? static_cast<DWORD*>(section->data()) : ownWords;
}
