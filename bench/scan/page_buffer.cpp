// page_buffer: what the JPEG page's reference lacks beside djpeg, which
// writes its rows to /dev/null: a fresh buffer of the page's size, each of
// its memory pages written once, as the host's page buffer is when the rows
// come into it. Its CPU time is added to djpeg's.
//
//   page_buffer BYTES
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: page_buffer BYTES\n");
        return 2;
    }
    const size_t bytes = std::strtoull(argv[1], nullptr, 10);
    const size_t step = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const auto page = std::make_unique_for_overwrite<unsigned char[]>(bytes);
    for (size_t at = 0; at < bytes; at += step) page[at] = 0;
    // Read back, so that the writes are not left out.
    std::printf("%d\n", bytes > 0 ? page[bytes - 1] : 0);
    return 0;
}
