// Helpers the tests share: byte comparison with hex dumps, temporary directories, files,
// and running a program with its standard output captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <vector>

typedef std::vector<unsigned char> bytes;

inline std::string hexdump(const bytes &b)
{
    std::string s;
    char buf[32];
    for (size_t i = 0; i < b.size(); i++) {
        if (i % 16 == 0) {
            std::snprintf(buf, sizeof buf, "\n%04zx:", i);
            s += buf;
        }
        std::snprintf(buf, sizeof buf, " %02x", b[i]);
        s += buf;
    }
    return s;
}

#define EXPECT_BYTES(want, got)                                                                    \
    EXPECT_TRUE((want) == (got)) << "want:" << hexdump(want) << "\ngot:" << hexdump(got)

// A fresh directory under the system's temporary directory, removed with its contents.
struct tempdir {
    std::string path;
    tempdir()
    {
        std::string t = (std::filesystem::temp_directory_path() / "quillon-XXXXXX").string();
        if (mkdtemp(t.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = t;
    }
    ~tempdir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

inline bytes readfile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writefile(const std::string &path, const bytes &b)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    ASSERT_TRUE(out.good()) << path;
}

struct runresult {
    int status; // the exit status, or -1 when the program did not exit normally
    std::string out;
};

// Runs a shell command line and captures its standard output.
inline runresult run(const std::string &cmd)
{
    runresult r{-1, ""};
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    if (st != -1 && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
}

// A path quoted for the shell.
inline std::string quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
