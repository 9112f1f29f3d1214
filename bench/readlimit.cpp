// readlimit FILE: reads FILE from start to end with read() in 128 KiB buffers (the size
// that reads fastest here, and the scan's own buffer) and prints its byte count: what any
// scan of the file costs at least, the read limit the benchmark sets the scan beside.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: readlimit FILE\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    static char buf[1 << 17];
    unsigned long long total = 0;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::perror(argv[1]);
            return 1;
        }
        if (n == 0) break;
        total += (unsigned long long)n;
    }
    close(fd);
    std::printf("%llu\n", total);
    return 0;
}
