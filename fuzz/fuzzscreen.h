// What the set-up screen targets share: a session on the scripted console inside the
// private directory, the screen checked at every key read, the files a session wrote and
// the two layouts the editors write.
#pragma once

#include "fuzzfiles.h"

#include "console/conio.h"
#include "console/script.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

// Empties the private directory; the sessions write only plain files into it.
inline void screenclean()
{
    DIR *d = opendir(fuzzdir().c_str());
    if (!d) std::abort();
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(d);
    for (const std::string &n : names)
        if (unlink(fuzzpath(n).c_str()) != 0) std::abort();
}

// Marks a file as one that was there before the session: its modification time becomes
// 1 s after the epoch, and a file the session writes carries the time of writing instead.
inline void screenmark(const std::string &name)
{
    struct timespec old[2] = {{1, 0}, {1, 0}};
    if (utimensat(AT_FDCWD, fuzzpath(name).c_str(), old, 0) != 0) std::abort();
}

// A file there before the session.
inline void screenfile(const std::string &name, std::string_view bytes)
{
    fuzzfile(name, bytes);
    screenmark(name);
}

// The files the session wrote, by name, with their bytes.
inline std::vector<std::pair<std::string, std::string>> screenwritten()
{
    std::vector<std::pair<std::string, std::string>> files;
    DIR *d = opendir(fuzzdir().c_str());
    if (!d) std::abort();
    while (struct dirent *e = readdir(d)) {
        std::string path = fuzzpath(e->d_name);
        struct stat st;
        if (stat(path.c_str(), &st) != 0) std::abort();
        if (!S_ISREG(st.st_mode) || st.st_mtim.tv_sec == 1) continue;
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) std::abort();
        std::string bytes;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        if (std::ferror(f) || std::fclose(f) != 0) std::abort();
        files.emplace_back(e->d_name, bytes);
    }
    closedir(d);
    return files;
}

// The keys of the input. Slashes and backslashes become '_', so that no name typed can
// leave the private directory; every other byte is a key code as it stands.
inline std::string screenkeys(std::string_view in)
{
    std::string keys(in);
    for (char &c : keys)
        if (c == '/' || c == '\\') c = '_';
    return keys;
}

// The window lies on the 80 x 25 screen and the cursor inside the window.
inline void screenok(const screen &s)
{
    FUZZCHECK(1 <= s.left && s.left <= s.right && s.right <= scrcols);
    FUZZCHECK(1 <= s.top && s.top <= s.bottom && s.bottom <= scrrows);
    FUZZCHECK(1 <= s.x && s.x <= s.right - s.left + 1);
    FUZZCHECK(1 <= s.y && s.y <= s.bottom - s.top + 1);
}

inline void screenshow(void *ctx, const screen &s)
{
    static_cast<script *>(ctx)->shows++;
    screenok(s);
}

// The lowest free descriptor: the same after a session unless the session left a file open.
inline int screenfreefd()
{
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || close(fd) != 0) std::abort();
    return fd;
}

// The script of the keys of the current or last session.
inline script &screenscript()
{
    static script s;
    return s;
}

// The editors open the names typed relative to the working directory: a session works in
// the private one, with no drive map, so a typed drive letter names no directory of this
// machine. The working directory is given back afterwards, for libFuzzer's own paths.
inline int screenenter()
{
    static bool nomap = setenv("XDG_CONFIG_HOME", fuzzdir().c_str(), 1) == 0;
    int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!nomap || home < 0 || chdir(fuzzdir().c_str()) != 0) std::abort();
    return home;
}

inline void screenleave(int home)
{
    if (fchdir(home) != 0 || close(home) != 0) std::abort();
}

// Runs a screen on the keys, the screen checked before every key read. True when the
// screen returned before the keys ran out; it has then left the whole screen as the window
// and the attribute 7, as every way out of the set-up screens does.
inline bool screensession(void (*screenfn)(), const std::string &keys)
{
    script &s = screenscript();
    int home = screenenter();
    int freefd = screenfreefd();
    scriptopen(s, keys);
    s.back.show = screenshow;
    bool done = true;
    try {
        screenfn();
    } catch (const scriptend &) {
        done = false;
    }
    const screen &con = conscreen();
    screenok(con);
    if (done) {
        FUZZCHECK(con.left == 1 && con.top == 1 && con.right == scrcols && con.bottom == scrrows);
        FUZZCHECK(con.attr == 7);
    }
    conclose();
    FUZZCHECK(screenfreefd() == freefd);
    screenleave(home);
    return done;
}

// The key that the last session read last, or -1 when it read none.
inline int screenlastkey()
{
    const script &s = screenscript();
    return s.next ? static_cast<unsigned char>(s.keys[s.next - 1]) : -1;
}

inline bool isspacebyte(unsigned char c)
{
    return c == 32 || (c >= 9 && c <= 13);
}

// A run settings file as the editor writes it: eight lines, each ended by one line feed, no
// zero byte, each item within its field (80, 80 and 4 characters; 2 for a flag read from a
// file, 1 typed; 80 for the search string).
inline bool cfgok(const std::string &t)
{
    static const size_t limit[8] = {80, 80, 4, 2, 2, 2, 2, 80};
    if (t.find('\0') != std::string::npos) return false;
    size_t at = 0;
    for (size_t item = 0; item < 8; item++) {
        size_t lf = t.find('\n', at);
        if (lf == std::string::npos || lf - at > limit[item]) return false;
        at = lf + 1;
    }
    return at == t.size();
}

// True when the file reads back to the same eight items: items 1 to 7 single words, and a
// search string that does not end in a carriage return (the reader takes that as a line end).
inline bool cfgplain(const std::string &t)
{
    size_t at = 0;
    for (int item = 0; item < 7; item++) {
        size_t lf = t.find('\n', at);
        if (lf == at) return false;
        for (size_t i = at; i < lf; i++)
            if (isspacebyte(static_cast<unsigned char>(t[i]))) return false;
        at = lf + 1;
    }
    return t.size() < at + 2 || t[t.size() - 2] != '\r';
}

// The rows of a message text file as the editor writes it: 11 rows, each followed by a
// carriage return, then a zero byte. Empty when the file is not of that layout: a row of
// more than 61 characters (60 for the last), ending in a blank, or holding a byte that
// the window can never show as a character (0, 7, 8, 10, 13).
inline std::vector<std::string> textrows(const std::string &t)
{
    std::vector<std::string> rows;
    if (t.size() < 12 || t.size() > 682 || t.back() != '\0') return {};
    size_t at = 0;
    for (int row = 1; row <= 11; row++) {
        size_t cr = t.find('\r', at);
        if (cr == std::string::npos) return {};
        std::string r = t.substr(at, cr - at);
        if (r.size() > (row == 11 ? 60u : 61u) || (!r.empty() && r.back() == ' ')) return {};
        for (unsigned char c : r)
            if (c == 0 || c == 7 || c == 8 || c == 10) return {};
        rows.push_back(r);
        at = cr + 1;
    }
    if (at != t.size() - 1) return {};
    return rows;
}
