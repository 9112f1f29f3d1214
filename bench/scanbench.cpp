// The scan's inner loops on their own: the rules on one piece, the search of a raw buffer
// for the places the rules can act, its text reading, and the lookup of a caller in the
// user index.
#include "dos/dfile.h"
#include "lookup/userindex.h"
#include "scan/scan.h"
#include "scan/spot.h"
#include "scan/squeeze.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static const char *const search = "Downloaded: QUILLON.ZIP";

static void piece(benchmark::State &state, const char *text, int uflag)
{
    ScanState st = {};
    Match m;
    char line[inscancap] = {};
    size_t len = std::strlen(text), tt = std::strlen(search);
    std::memcpy(line, text, len);
    for (auto _ : state) {
        st.uflag = uflag;
        benchmark::DoNotOptimize(scanpiece(st, line, len, search, tt, m));
    }
}
BENCHMARK_CAPTURE(piece, separator, "----------  14-Dec-26  Harbour Lights BBS, node 1\n", 0);
BENCHMARK_CAPTURE(piece, naming, "+ 18:02:11 User: John Smith at 2400 baud\n", 0);
BENCHMARK_CAPTURE(piece, inside, "> 18:05:47 Downloaded: QMODEM.ZIP (312 KB)\n", 1);
BENCHMARK_CAPTURE(piece, match, "> 18:05:47 Downloaded: QUILLON.ZIP (312 KB)\n", 1);

// A buffer of log lines without a place the rules act on, as between two sections.
static std::string quietlog(size_t bytes)
{
    std::string s;
    while (s.size() < bytes) s += "> 18:05:47 Downloaded: QMODEM.ZIP (312 KB)\r\n";
    return s;
}

static void spot(benchmark::State &state)
{
    Spotter sp;
    makespotter(sp, search);
    std::string buf = quietlog(dviewmax);
    const unsigned char *p = (const unsigned char *)buf.data();
    static SpotMark marks[spotmarkcap(dviewmax)];
    size_t lim;
    for (auto _ : state) benchmark::DoNotOptimize(spotmarks(sp, p, buf.size(), false, marks, lim));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)buf.size());
}
BENCHMARK(spot);

// The text reading of a buffer of log lines that end in a lone carriage return each.
static void squeezecr(benchmark::State &state)
{
    std::string buf = quietlog(dviewmax);
    std::erase_if(buf, [](char c) { return c == '\n'; });
    static unsigned char text[dviewmax + 32];
    static uint32_t tat[squeezemarkcap(dviewmax)];
    size_t rawn;
    bool lone;
    Spotter sp;
    makespotter(sp, search);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            squeeze((const unsigned char *)buf.data(), buf.size(), text, tat, rawn, lone, sp.wide));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)buf.size());
}
BENCHMARK(squeezecr);

// USERS.BBS of state.range(0) records, the caller last; one lookup per iteration.
static void lookup(benchmark::State &state)
{
    char path[] = "/tmp/scanbench-users-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) std::abort();
    std::string f;
    for (long r = 0; r < state.range(0); r++) {
        std::string name = r + 1 == state.range(0) ? "John Smith" : "Member " + std::to_string(r);
        std::string rec(128, '\0');
        rec[0] = (char)name.size();
        rec.replace(1, name.size(), name);
        f += rec;
    }
    if (write(fd, f.data(), f.size()) != (ssize_t)f.size()) std::abort();
    close(fd);
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    if (utimensat(AT_FDCWD, path, old, 0) != 0) std::abort();
    dfile *u = dopen(path, "rb");
    UserIndex ix = {};
    char tname[usercap], ualias[usercap];
    for (auto _ : state)
        benchmark::DoNotOptimize(findcaller("John Smith", u, "USERS.BBS", ix, tname, ualias));
    dclose(u);
    unlink(path);
}
BENCHMARK(lookup)->Arg(10)->Arg(50000);
