// A scanned page as a file, PNM (netpbm's P5 or P6) or PNG (ISO 15948),
// written onto a page output row by row as the rows arrive, so that writing
// costs a few rows of memory whatever the page's size: PNM rows go out as
// they are, PNG rows are filtered and compressed as they come into chunks of
// a bounded size.
//
// The header never tells more or fewer rows than follow it, though a page
// may end short of the height the driver announced (a feeder that measures
// its sheet). A file's header is written first with the announced height and
// written over at the end with the rows the page had: PNM's height field
// keeps its width, padded with white space, and PNG's IHDR gets its CRC
// anew. A stream cannot go back, so its header keeps the announced height
// and a page that ends short is made up to it with white rows.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>

#include "tools/scan/page_file.h"

enum class PageFormat { kPnm, kPng };

// A page's shape as the driver announces it: rows of `width` × `components`
// 8-bit samples (1 grey, 3 RGB), `height` of them.
struct PageShape {
    uint32_t width;
    uint32_t height;
    uint32_t components;

    size_t RowBytes() const { return size_t{width} * components; }
};

class PageWriter {
public:
    virtual ~PageWriter() = default;
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // Writes the header, then takes the rows, at most the announced height
    // of them; false when the output refuses an octet (its Failure says why).
    virtual bool Begin() = 0;
    virtual bool AddRows(const uint8_t* rows, uint32_t count) = 0;
    // Ends the page after the rows added: a file's header is written over
    // with their count, a stream's page is made up to the announced height
    // with white rows (WhiteRows tells how many).
    virtual bool End() = 0;

    PageOutput& output() const { return out_; }
    uint32_t rows() const { return rows_; }
    // The white rows that End added to a stream's page.
    uint32_t WhiteRows() const { return white_; }

protected:
    PageWriter(PageOutput& out, const PageShape& shape) : out_(out), shape_(shape) {}
    // The rows that a stream's page still lacks, white, through AddRows.
    bool AddWhiteRows();

    PageOutput& out_;
    const PageShape shape_;
    uint32_t rows_ = 0;

private:
    uint32_t white_ = 0;
};

std::unique_ptr<PageWriter> MakePageWriter(PageFormat format, PageOutput& out, const PageShape& shape);
