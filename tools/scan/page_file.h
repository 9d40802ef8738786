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
#include <utility>

// The name that stands for the standard output.
inline constexpr char kStandardOutputName[] = "-";

class PageOutput {
public:
    virtual ~PageOutput() = default;
    PageOutput(const PageOutput&) = delete;
    PageOutput& operator=(const PageOutput&) = delete;

    // Whether this is a stream that every page of a job goes to in turn
    // (the standard output, a device or a FIFO), rather than one file for
    // one page. A stream takes its octets once, in order; a file can be
    // written over where it was written already.
    virtual bool IsStream() const = 0;
    // What the messages call it.
    virtual std::string Name() const = 0;
    // Appends the octets; false when they cannot all be written.
    virtual bool Write(const uint8_t* data, size_t size) = 0;
    // Writes over octets of the page already written, `offset` octets from
    // its start, and appends after the last octet again; false on a stream,
    // which cannot go back.
    virtual bool Rewrite(uint64_t offset, const uint8_t* data, size_t size) = 0;
    // The page is written whole: a file is put in place under its name (the
    // name is looked at again first), a stream stays open for the next page.
    // False when that fails; a file is then left nowhere.
    virtual bool Finish() = 0;
    // A file that is dropped before Finish leaves nothing behind.

    // Why the last Write, Rewrite or Finish failed, led by ": ": the
    // system's reason, or what is wrong with the name.
    const std::string& Failure() const { return failure_; }

protected:
    PageOutput() = default;
    bool Failed(std::string why)
    {
        failure_ = std::move(why);
        return false;
    }

private:
    std::string failure_;
};

// Whether `path` names a stream that every page goes to (see IsStream),
// told without opening it: an open is a connection to a pipe's server, which
// would take an empty one for the job. The tool numbers the files of a
// feeder job only when it does not.
bool NamesPageStream(const std::string& path);

// The output for `path`, ready to be written; null, with *why (what is
// wrong with the name, led by ": "), when the name is refused or no file can be
// made beside it.
std::unique_ptr<PageOutput> OpenPageOutput(const std::string& path, std::string* why);
