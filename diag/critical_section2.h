// The scanner object's critical section, and the guard that holds one for a
// scope.
#pragma once

#include "platform/critical_section.h"

class CCriticalSection2 {
public:
    CCriticalSection2() = default;
    virtual ~CCriticalSection2() = default;
    CCriticalSection2(const CCriticalSection2&) = delete;
    CCriticalSection2& operator=(const CCriticalSection2&) = delete;

    // Recursive: the owning thread may enter again.
    void Enter() { section_.Enter(); }
    void Leave() { section_.Leave(); }

private:
    CriticalSection section_;
};

class CAutoCriticalSection {
public:
    // Enters `section` until the guard is destroyed.
    explicit CAutoCriticalSection(CCriticalSection2* section) : section_(section) { section_->Enter(); }
    virtual ~CAutoCriticalSection() { section_->Leave(); }
    CAutoCriticalSection(const CAutoCriticalSection&) = delete;
    CAutoCriticalSection& operator=(const CAutoCriticalSection&) = delete;

private:
    CCriticalSection2* section_;
};
