// What the fuzz targets share: a private directory for the files they write, the input
// cut into parts, and a screen that prints nowhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

// The directory, made once per process and removed at its end. Standard output goes to
// /dev/null from then on, as the run's screen output is of no interest here.
inline const std::string &fuzzdir()
{
    static std::string dir;
    if (dir.empty()) {
        const char *t = std::getenv("TMPDIR");
        std::string templ = std::string(t && *t ? t : "/tmp") + "/quillon-fuzz-XXXXXX";
        if (!mkdtemp(templ.data()) || !std::freopen("/dev/null", "w", stdout)) std::abort();
        dir = templ;
        std::atexit([] { std::system(("rm -rf '" + dir + "'").c_str()); });
    }
    return dir;
}

inline std::string fuzzpath(const std::string &name)
{
    return fuzzdir() + "/" + name;
}

inline void fuzzfile(const std::string &name, std::string_view bytes)
{
    FILE *f = std::fopen(fuzzpath(name).c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        std::abort();
}

// The input cut at every line "%%" into n parts; missing parts are empty, and the last
// part takes the rest, lines "%%" included.
inline std::vector<std::string_view> fuzzparts(const uint8_t *data, size_t size, size_t n)
{
    std::string_view in((const char *)data, size);
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < n) {
        size_t at = in.find("\n%%\n");
        if (at == std::string_view::npos) break;
        parts.push_back(in.substr(0, at));
        in.remove_prefix(at + 4);
    }
    parts.push_back(in);
    parts.resize(n);
    return parts;
}

// A failed check of what the code under test promises: a finding, like a crash.
#define FUZZCHECK(cond)                                                                            \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);          \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
