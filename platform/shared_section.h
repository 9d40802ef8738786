// A small data section shared by every process that opens it by the same
// name; it starts zero-filled. On Windows the sections are slots of a data
// section of the module itself that the image marks shared, so every process
// that loads the module shares them. Elsewhere a section is shared by the
// processes of the calling user.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

class SharedSection {
    struct Token {
        explicit Token() = default;
    };

public:
    // Made only by Open.
    SharedSection(Token, void* data, size_t size) : data_(data), size_(size) {}
    ~SharedSection();
    SharedSection(const SharedSection&) = delete;
    SharedSection& operator=(const SharedSection&) = delete;

    // Maps the section of that name, creating it (0600) with `size` zero bytes,
    // or growing a smaller one. Null when the system refuses, or when the
    // section of that name belongs to another account or is open to others.
    // On Windows null when `size` or the name passes a slot's room, or every
    // slot is named otherwise already.
    static std::unique_ptr<SharedSection> Open(std::string_view name, size_t size);

    // `size` bytes, aligned for 32-bit words, valid while the object lives.
    void* data() const { return data_; }
    size_t size() const { return size_; }

private:
    void* data_;
    size_t size_;
};
