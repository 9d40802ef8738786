/*
 * Builds, joins and destroys string bodies that may share parts. Joining only links two bodies and
 * counts them; the first call for the text copies the leaves into one block, turns the node into a
 * text and drops its parts.
 */
#include "broker/core/string_body.h"

#include <cstring>
#include <new>
#include <vector>

_Nembro_StringBody* _Nembro_StringBody::adoptText(char* text, uint32_t length)
{
    _Nembro_StringBody* body = new (std::nothrow) _Nembro_StringBody;
    if (!body) {
        qvOSFree(text);
        return nullptr;
    }
    body->length_ = length;
    body->kind_ = Text;
    body->textOrLeft_ = text;
    // The count is still 0 here: the caller must retain the body first, since release destroys on
    // the step from 1 to 0.
    return body;
}

_Nembro_StringBody* _Nembro_StringBody::concatenate(_Nembro_StringBody* left, _Nembro_StringBody* right)
{
    // Summed in 64 bits, as 4294967295 + 1 would wrap to 0 in 32; refusing before the retains
    // leaves both counts as they were.
    const uint64_t length = uint64_t{left->length_} + right->length_;
    if (length > UINT32_MAX) return nullptr;
    _Nembro_StringBody* body = new (std::nothrow) _Nembro_StringBody;
    if (!body) return nullptr;
    body->length_ = static_cast<uint32_t>(length);
    body->kind_ = Concatenation;
    left->retain();
    right->retain();
    body->textOrLeft_ = left;
    body->right_ = right;
    return body;
}

const char* _Nembro_StringBody::text()
{
    if (kind_ == Concatenation && !flatten()) return nullptr;
    return static_cast<const char*>(textOrLeft_);
}

// Copies the parts left to right with an explicit stack, so that a long chain
// of concatenations cannot exhaust the machine stack.
bool _Nembro_StringBody::flatten()
{
    char* flat = static_cast<char*>(qvOSMalloc(uint64_t{length_} + 1));
    if (!flat) return false;
    std::vector<const _Nembro_StringBody*> pending{this};
    size_t at = 0;
    while (!pending.empty()) {
        const _Nembro_StringBody* part = pending.back();
        pending.pop_back();
        if (part->kind_ == Text) {
            std::memcpy(flat + at, part->textOrLeft_, part->length_);
            at += part->length_;
        } else {
            // Right is pushed first so that left is popped first: for "ab" and "c" the copies land
            // at 0 and 2, the NUL at 3.
            pending.push_back(part->right_);
            pending.push_back(static_cast<const _Nembro_StringBody*>(part->textOrLeft_));
        }
    }
    flat[at] = '\0';
    auto* left = static_cast<_Nembro_StringBody*>(textOrLeft_);
    _Nembro_StringBody* right = right_;
    kind_ = Text;
    textOrLeft_ = flat;
    right_ = nullptr;
    left->release();
    right->release();
    return true;
}

void _Nembro_StringBody::release()
{
    std::vector<_Nembro_StringBody*> dying;
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) dying.push_back(this);
    while (!dying.empty()) {
        _Nembro_StringBody* body = dying.back();
        dying.pop_back();
        if (body->kind_ == Text) {
            qvOSFree(body->textOrLeft_);
        } else {
            for (auto* part : {static_cast<_Nembro_StringBody*>(body->textOrLeft_), body->right_}) {
                // When one body is both parts, the first pass may take its count from 2 to 1, and
                // only the second queues it.
                if (part->count_.fetch_sub(1, std::memory_order_acq_rel) == 1) dying.push_back(part);
            }
        }
        delete body;
    }
}
