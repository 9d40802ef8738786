// Where a page's octets go, decided before the page is scanned, as a user
// expects in a folder that others may share:
//
// - a missing name or a regular file of the user's: a new file of the user's
//   in the name's folder, made before the page is scanned and renamed over
//   the name once the page is written whole, so that nothing is written
//   through a name that another account could have pointed elsewhere;
// - an existing character device or FIFO (/dev/null, a terminal, a named
//   pipe) of the user's or the system's: opened as it stands, without
//   following a link and without creating anything, and written as it is;
// - "-": the standard output;
// - anything else (a link, a folder, a file of another user's) is refused.
//
// Each system has its file beside this one (page_file_posix.cpp,
// page_file_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The name that stands for the standard output.
inline constexpr char kStandardOutputName[] = "-";

class PageOutput {
public:
    virtual ~PageOutput() = default;
    PageOutput(const PageOutput&) = delete;
    PageOutput& operator=(const PageOutput&) = delete;

    // Whether this is a stream that every page of a job goes to in turn
    // (the standard output, a device or a FIFO), rather than one file for
    // one page.
    virtual bool IsStream() const = 0;
    // What the messages call it.
    virtual std::string Name() const = 0;
    // Appends the octets; false when they cannot all be written.
    virtual bool Write(const uint8_t* data, size_t size) = 0;
    // The page is written whole: a file is put in place under its name (the
    // name is looked at again first), a stream stays open for the next page.
    // False, with *why, when that fails; a file is then left nowhere.
    virtual bool Finish(std::string* why) = 0;
    // A file that is dropped before Finish leaves nothing behind.

protected:
    PageOutput() = default;
};

// Whether `path` names a stream that every page goes to (see IsStream);
// the tool numbers the files of a feeder job only when it does not.
bool NamesPageStream(const std::string& path);

// The output for `path`, ready to be written; null, with *why (what is
// wrong with the name, led by ": "), when the name is refused or no file can be
// made beside it.
std::unique_ptr<PageOutput> OpenPageOutput(const std::string& path, std::string* why);
