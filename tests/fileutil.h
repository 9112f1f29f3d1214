// Test helpers: a temporary directory, whole-file reads and writes, running the binary.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A fresh directory under $TMPDIR, removed with everything in it at the end of the test.
struct tmpdir {
    std::string path;
    tmpdir()
    {
        const char *t = std::getenv("TMPDIR");
        std::string templ = std::string(t && *t ? t : "/tmp") + "/quillon-test-XXXXXX";
        if (!mkdtemp(templ.data())) std::abort();
        path = templ;
    }
    ~tmpdir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// The entries of dir that are temporaries of a replace (".tmp." in their names).
inline std::vector<std::string> temporaries(const tmpdir &d)
{
    std::vector<std::string> out;
    DIR *dp = opendir(d.path.c_str());
    while (struct dirent *e = dp ? readdir(dp) : nullptr)
        if (std::strstr(e->d_name, ".tmp.")) out.push_back(e->d_name);
    if (dp) closedir(dp);
    return out;
}

// Whether dir holds a temporary of a replace.
inline bool temporaryleft(const tmpdir &d)
{
    return !temporaries(d).empty();
}

inline void putfile(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::string getfile(const std::string &path)
{
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

inline bool fileexists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

typedef std::vector<unsigned char> bytevec;

// Whether the descriptor fd is open on a file whose path ends so: a stand-in for a call of
// the platform table (os/os.h) fails or counts the calls on one file only.
inline bool named(int fd, const char *end)
{
    char link[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
    return n > 0 && std::string(link, (size_t)n).ends_with(end);
}

// Bytes as a hex dump, sixteen to a line, for showing binary mismatches.
inline std::string hexdump(const std::string &s)
{
    std::string out;
    char b[32];
    for (size_t i = 0; i < s.size(); i++) {
        if (i % 16 == 0) {
            std::snprintf(b, sizeof b, "%s%04zx:", i ? "\n" : "", i);
            out += b;
        }
        std::snprintf(b, sizeof b, " %02x", (unsigned char)s[i]);
        out += b;
    }
    return out;
}

inline std::string hexdump(const bytevec &b)
{
    return hexdump(std::string(b.begin(), b.end()));
}

#define EXPECT_BYTES(want, got) EXPECT_EQ(hexdump(want), hexdump(got))

inline bytevec readfile(const std::string &path)
{
    std::string s = getfile(path);
    return bytevec(s.begin(), s.end());
}

inline void writefile(const std::string &path, const bytevec &b)
{
    putfile(path, std::string(b.begin(), b.end()));
}

// Polls until done() holds or ms milliseconds have passed; gives done() at the end.
inline bool waitfor(const std::function<bool()> &done, int ms = 20000)
{
    for (int waited = 0; waited < ms; waited += 5) {
        if (done()) return true;
        usleep(5000);
    }
    return done();
}

// The built programs as the tests start them. A cross build's programs run on this host
// under the emulator QUILLON_EMULATOR (empty in a native build), which goes first.
// In a shell command line: each one the emulator's words and the program's quoted path.
#define QUILLON_SH QUILLON_EMULATOR " '" QUILLON_BIN "'"
#define MSGLIST_SH QUILLON_EMULATOR " '" QUILLON_TOOLS_DIR "/msglist'"
#define MKDEMO_SH QUILLON_EMULATOR " '" QUILLON_TOOLS_DIR "/mkdemo'"

// As an argument list: the emulator's words, the program's path, its arguments.
inline std::vector<std::string> builtargv(const std::string &path,
                                          const std::vector<std::string> &args)
{
    std::vector<std::string> argv;
    const std::string emu = QUILLON_EMULATOR;
    for (size_t at = 0; at < emu.size();) {
        size_t end = emu.find(' ', at);
        if (end == std::string::npos) end = emu.size();
        if (end > at) argv.push_back(emu.substr(at, end - at));
        at = end + 1;
    }
    argv.push_back(path);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Replaces this (forked) process with the built program path, given args.
[[noreturn]] inline void execbuilt(const std::string &path, const std::vector<std::string> &args)
{
    std::vector<std::string> words = builtargv(path, args);
    std::vector<char *> argv;
    for (auto &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// How often what occurs in text, overlaps counted.
inline size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Whether process pid holds a lock of the kind ("FLOCK" for flock, "POSIX" for fcntl) on
// the file at path, as /proc/locks lists it.
inline bool lockedby(pid_t pid, const std::string &path, const std::string &kind)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    std::string locks = getfile("/proc/locks"), ino = ":" + std::to_string(st.st_ino) + " ";
    std::string who = " " + std::to_string(pid) + " ";
    for (size_t at = 0, nl; (nl = locks.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string l = locks.substr(at, nl - at);
        if (l.find(" " + kind + " ") != std::string::npos && l.find(who) != std::string::npos &&
            l.find(ino) != std::string::npos)
            return true;
    }
    return false;
}

// What one run of a command printed and how it ended.
struct runresult {
    std::string out;
    int status;
};

// Runs a shell command line, standard output captured.
inline runresult run(const std::string &cmd)
{
    runresult r{"", -1};
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// A path quoted for the shell.
inline std::string quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command in dir, standard output (and error, when asked) captured.
inline runresult runcmd(const std::string &dir, const std::string &cmd, bool witherr = false)
{
    return run("cd " + quote(dir) + " && " + cmd + (witherr ? " 2>&1" : " 2>/dev/null"));
}

// Standard error without the tally line that ends every scanner run that reached the scan
// ("quillon: 1 match: ..."), for tests of the messages before it.
inline std::string untallied(const std::string &err)
{
    size_t at = err.size() > 1 ? err.rfind('\n', err.size() - 2) : std::string::npos;
    at = at == std::string::npos ? 0 : at + 1;
    size_t d = at + 9;
    if (err.compare(at, 9, "quillon: ") != 0 || d >= err.size() || err[d] < '0' || err[d] > '9')
        return err;
    size_t w = err.find_first_not_of("0123456789", d);
    if (w == std::string::npos || err.compare(w, 6, " match") != 0) return err;
    return err.substr(0, at);
}
