// plain_reader: the reference of the raw page. It reads a page's worth of
// octets from a TCP connection with a plain recv loop into a buffer of the
// page's size that nothing fills first, as the benchmark's host does with
// its page, and does nothing else.
//
//   plain_reader PORT BYTES
//
// Connects to 127.0.0.1:PORT; exits 1 when the connection ends first.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: plain_reader PORT BYTES\n");
        return 2;
    }
    const size_t bytes = std::strtoull(argv[2], nullptr, 10);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        std::perror("plain_reader: connect");
        return 1;
    }
    const auto page = std::make_unique_for_overwrite<unsigned char[]>(bytes);
    size_t got = 0;
    while (got < bytes) {
        const ssize_t n = recv(fd, page.get() + got, bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    std::printf("%zu\n", got);
    return got == bytes ? 0 : 1;
}
