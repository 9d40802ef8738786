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
// Octets that one write of PNM rows hands the output at most.
constexpr size_t kPnmWriteOctets = size_t{1} << 30;

void PutBigEndian32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// One chunk: length, type, data, and the CRC of type and data.
bool WriteChunk(PageOutput& out, const char* type, const uint8_t* data, size_t size)
{
    std::array<uint8_t, 8> head{};
    PutBigEndian32(head.data(), static_cast<uint32_t>(size));
    std::memcpy(head.data() + 4, type, 4);
    uLong crc = crc32(0, head.data() + 4, 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    std::array<uint8_t, 4> tail{};
    PutBigEndian32(tail.data(), static_cast<uint32_t>(crc));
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

}  // namespace

bool WritePnmPage(PageOutput& out, const uint8_t* rows, uint32_t width, uint32_t height, uint32_t components)
{
    const std::string header = std::string(components == 3 ? "P6" : "P5") + "\n" + std::to_string(width) + " " +
                               std::to_string(height) + "\n255\n";
    if (!out.Write(reinterpret_cast<const uint8_t*>(header.data()), header.size())) return false;
    const size_t total = size_t{width} * height * components;
    for (size_t done = 0; done < total;) {
        const size_t n = std::min(total - done, kPnmWriteOctets);
        if (!out.Write(rows + done, n)) return false;
        done += n;
    }
    return true;
}

bool WritePngPage(PageOutput& out, const uint8_t* rows, uint32_t width, uint32_t height, uint32_t components)
{
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!out.Write(kSignature, sizeof kSignature)) return false;
    std::array<uint8_t, 13> header{};
    PutBigEndian32(header.data(), width);
    PutBigEndian32(header.data() + 4, height);
    header[8] = 8;                                            // bits per sample
    header[9] = static_cast<uint8_t>(components == 3 ? 2 : 0);  // RGB or grey
    if (!WriteChunk(out, "IHDR", header.data(), header.size())) return false;
    {
        IdatStream idat(out);
        static constexpr uint8_t kFilterNone = 0;
        const size_t rowBytes = size_t{width} * components;
        for (uint32_t y = 0; y < height; ++y)
            if (!idat.Add(&kFilterNone, 1) || !idat.Add(rows + y * rowBytes, rowBytes)) return false;
        if (!idat.Finish()) return false;
    }
    return WriteChunk(out, "IEND", nullptr, 0);
}
