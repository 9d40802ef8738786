#include "tools/scan/page_format.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Compressed octets per IDAT chunk: the output buffer that deflate fills.
constexpr size_t kChunkOctets = 64 * 1024;

void PutBigEndian32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// One chunk's length and type, and the CRC of type and data.
std::array<uint8_t, 8> ChunkHead(const char* type, size_t size)
{
    std::array<uint8_t, 8> head{};
    PutBigEndian32(head.data(), static_cast<uint32_t>(size));
    std::memcpy(head.data() + 4, type, 4);
    return head;
}

std::array<uint8_t, 4> ChunkTail(const std::array<uint8_t, 8>& head, const uint8_t* data, size_t size)
{
    uLong crc = crc32(0, head.data() + 4, 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    std::array<uint8_t, 4> tail{};
    PutBigEndian32(tail.data(), static_cast<uint32_t>(crc));
    return tail;
}

// A small chunk whole, for a write in one piece.
std::vector<uint8_t> Chunk(const char* type, const uint8_t* data, size_t size)
{
    const std::array<uint8_t, 8> head = ChunkHead(type, size);
    const std::array<uint8_t, 4> tail = ChunkTail(head, data, size);
    std::vector<uint8_t> chunk(head.begin(), head.end());
    chunk.insert(chunk.end(), data, data + size);
    chunk.insert(chunk.end(), tail.begin(), tail.end());
    return chunk;
}

// One chunk of any size onto the output, its data not copied.
bool WriteChunk(PageOutput& out, const char* type, const uint8_t* data, size_t size)
{
    const std::array<uint8_t, 8> head = ChunkHead(type, size);
    const std::array<uint8_t, 4> tail = ChunkTail(head, data, size);
    return out.Write(head.data(), head.size()) && (size == 0 || out.Write(data, size)) &&
           out.Write(tail.data(), tail.size());
}

// A zlib stream of rows, each led by filter type 0, written as IDAT chunks
// whenever its output buffer is full.
class IdatStream {
public:
    explicit IdatStream(PageOutput& out) : out_(out), buffer_(kChunkOctets)
    {
        ok_ = deflateInit(&z_, Z_BEST_SPEED) == Z_OK;
        started_ = ok_;
        z_.next_out = buffer_.data();
        z_.avail_out = static_cast<uInt>(buffer_.size());
    }
    ~IdatStream()
    {
        if (started_) deflateEnd(&z_);
    }
    IdatStream(const IdatStream&) = delete;
    IdatStream& operator=(const IdatStream&) = delete;

    bool Add(const uint8_t* data, size_t size) { return Deflate(data, size, Z_NO_FLUSH); }
    bool Finish() { return Deflate(nullptr, 0, Z_FINISH) && Flush(); }

private:
    bool Deflate(const uint8_t* data, size_t size, int flush)
    {
        if (!ok_) return false;
        // A row is far below uInt's range; the page itself never passes
        // through in one piece.
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = static_cast<uInt>(size);
        for (;;) {
            const int rc = deflate(&z_, flush);
            if (rc == Z_STREAM_END) return true;
            if (rc != Z_OK && rc != Z_BUF_ERROR) return ok_ = false;
            if (z_.avail_out == 0) {
                if (!Flush()) return false;
                continue;
            }
            if (flush == Z_NO_FLUSH && z_.avail_in == 0) return true;
            if (rc == Z_BUF_ERROR) return ok_ = false;  // no progress with room to spare
        }
    }
    bool Flush()
    {
        const size_t used = buffer_.size() - z_.avail_out;
        if (used > 0 && !WriteChunk(out_, "IDAT", buffer_.data(), used)) return ok_ = false;
        z_.next_out = buffer_.data();
        z_.avail_out = static_cast<uInt>(buffer_.size());
        return true;
    }

    PageOutput& out_;
    std::vector<uint8_t> buffer_;
    z_stream z_{};
    bool ok_ = false;
    bool started_ = false;
};

// PNM: the header, then the rows as they are.
class PnmWriter final : public PageWriter {
public:
    PnmWriter(PageOutput& out, const PageShape& shape) : PageWriter(out, shape) {}

    bool Begin() override
    {
        const std::string lead = std::string(shape_.components == 3 ? "P6" : "P5") + "\n" +
                                 std::to_string(shape_.width) + " ";
        heightOffset_ = lead.size();
        heightDigits_ = std::to_string(shape_.height).size();
        return Put(lead + std::to_string(shape_.height) + "\n255\n");
    }
    bool AddRows(const uint8_t* rows, uint32_t count) override
    {
        count = std::min(count, shape_.height - rows_);
        rows_ += count;
        return out_.Write(rows, count * shape_.RowBytes());
    }
    bool End() override
    {
        if (out_.IsStream()) return AddWhiteRows();
        if (rows_ == shape_.height) return true;
        // Fewer rows than announced have no more digits: the field keeps
        // its width, the rest of it white space between height and maxval.
        std::string height = std::to_string(rows_);
        height.resize(heightDigits_, ' ');
        return out_.Rewrite(heightOffset_, reinterpret_cast<const uint8_t*>(height.data()), height.size());
    }

private:
    bool Put(const std::string& text)
    {
        return out_.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }

    size_t heightOffset_ = 0;
    size_t heightDigits_ = 0;
};

// PNG: signature and IHDR, the rows in IDAT chunks of one zlib stream, each
// row led by filter type 0, then IEND.
class PngWriter final : public PageWriter {
public:
    PngWriter(PageOutput& out, const PageShape& shape) : PageWriter(out, shape), idat_(out) {}

    bool Begin() override
    {
        static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (!out_.Write(kSignature, sizeof kSignature)) return false;
        const std::vector<uint8_t> header = HeaderChunk(shape_.height);
        return out_.Write(header.data(), header.size());
    }
    bool AddRows(const uint8_t* rows, uint32_t count) override
    {
        static constexpr uint8_t kFilterNone = 0;
        count = std::min(count, shape_.height - rows_);
        for (uint32_t y = 0; y < count; ++y, ++rows_)
            if (!idat_.Add(&kFilterNone, 1) || !idat_.Add(rows + y * shape_.RowBytes(), shape_.RowBytes()))
                return false;
        return true;
    }
    bool End() override
    {
        if (out_.IsStream() && !AddWhiteRows()) return false;
        if (!idat_.Finish() || !WriteChunk(out_, "IEND", nullptr, 0)) return false;
        if (rows_ == shape_.height) return true;
        const std::vector<uint8_t> header = HeaderChunk(rows_);
        return out_.Rewrite(kHeaderOffset, header.data(), header.size());
    }

private:
    // Where IHDR begins: after the signature.
    static constexpr uint64_t kHeaderOffset = 8;

    // The IHDR chunk of a page of `height` rows, whole with its CRC.
    std::vector<uint8_t> HeaderChunk(uint32_t height) const
    {
        std::array<uint8_t, 13> header{};
        PutBigEndian32(header.data(), shape_.width);
        PutBigEndian32(header.data() + 4, height);
        header[8] = 8;                                                    // bits per sample
        header[9] = static_cast<uint8_t>(shape_.components == 3 ? 2 : 0);  // RGB or grey
        return Chunk("IHDR", header.data(), header.size());
    }

    IdatStream idat_;
};

}  // namespace

bool PageWriter::AddWhiteRows()
{
    if (rows_ == shape_.height) return true;
    const std::vector<uint8_t> white(shape_.RowBytes(), 0xFF);
    white_ = shape_.height - rows_;
    while (rows_ < shape_.height)
        if (!AddRows(white.data(), 1)) return false;
    return true;
}

std::unique_ptr<PageWriter> MakePageWriter(PageFormat format, PageOutput& out, const PageShape& shape)
{
    if (format == PageFormat::kPng) return std::make_unique<PngWriter>(out, shape);
    return std::make_unique<PnmWriter>(out, shape);
}
