#include "dos/dosboxconf.h"

#include "base/dirs.h"
#include "base/say.h"
#include "os/os.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

static std::string lower(std::string s)
{
    for (char &c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

static std::string trimmed(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The words of a command line as DOSBox splits them: apart at blanks, a word in double
// quotes kept whole with its blanks.
static std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> w;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == ' ' || line[i] == '\t') {
            i++;
            continue;
        }
        std::string word;
        bool quoted = false;
        for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); i++)
            if (line[i] == '"')
                quoted = !quoted;
            else
                word += line[i];
        w.push_back(word);
    }
    return w;
}

// The options of mount that take the next word as their value.
static bool takesvalue(const std::string &opt)
{
    for (const char *o : {"-t", "-label", "-size", "-freesize", "-usecd"})
        if (opt == o) return true;
    return false;
}

// A mount line's drive and folder (the words after "mount", options left out); false for
// one that unmounts or does not name both.
static bool mountof(const std::vector<std::string> &w, char &drive, std::string &folder)
{
    std::vector<std::string> plain;
    for (size_t i = 1; i < w.size(); i++) {
        std::string o = lower(w[i]);
        if (o == "-u") return false;
        if (!o.empty() && o[0] == '-') {
            if (takesvalue(o)) i++;
            continue;
        }
        plain.push_back(w[i]);
    }
    if (plain.size() != 2 || !std::isalpha((unsigned char)plain[0][0])) return false;
    if (plain[0].size() > 2 || (plain[0].size() == 2 && plain[0][1] != ':')) return false;
    drive = (char)std::toupper((unsigned char)plain[0][0]);
    folder = plain[1];
    return !folder.empty();
}

bool drivesfrom(const char *conf)
{
    std::ifstream in(conf, std::ios::binary);
    if (!in) {
        warn("quillon: %s: %s\n", conf, std::strerror(errno));
        return false;
    }
    // A relative folder is taken from the configuration's folder, written out whole, so that
    // the map gives the same folder wherever Quillon runs.
    std::string dir, line;
    if (!os.realpath(dirof(conf).c_str(), dir)) dir = dirof(conf);
    bool autoexec = false;
    std::string mounted[26]; // each drive's folder, once mounted
    int lineno = 0, drives = 0;
    while (std::getline(in, line)) {
        lineno++;
        std::string s = trimmed(line);
        // Comment lines, as DOSBox reads its configuration.
        if (s.empty() || s[0] == '#' || s[0] == '%') continue;
        if (s[0] == '[') {
            autoexec = lower(s).starts_with("[autoexec]");
            continue;
        }
        if (!autoexec) continue;
        if (s[0] == '@') s.erase(0, 1);
        std::vector<std::string> w = words(s);
        if (w.empty()) continue;
        std::string cmd = lower(w[0]);
        if (cmd == "imgmount") {
            warn("quillon: %s:%d: imgmount mounts a disk image, which Quillon cannot reach "
                 "into (skipped)\n",
                 conf, lineno);
            continue;
        }
        if (cmd != "mount") continue;
        char drive;
        std::string folder;
        if (!mountof(w, drive, folder)) {
            warn("quillon: %s:%d: not a mount of a folder as a drive (skipped)\n", conf, lineno);
            continue;
        }
        if (!mounted[drive - 'A'].empty()) {
            warn("quillon: %s:%d: %c: is mounted already, as DOSBox keeps it (skipped)\n", conf,
                 lineno, drive);
            continue;
        }
        if (folder[0] != '/' && folder[0] != '~') {
            std::string from = dir + "/" + folder;
            warn("quillon: %s:%d: the folder %s is taken from the configuration's folder: %s\n",
                 conf, lineno, folder.c_str(), from.c_str());
            folder = from;
        }
        mounted[drive - 'A'] = folder;
        say("%c: %s\n", drive, folder.c_str());
        drives++;
    }
    if (in.bad()) {
        warn("quillon: %s: %s\n", conf, std::strerror(errno));
        return false;
    }
    if (drives == 0) {
        warn("quillon: %s mounts no folder as a drive in its [autoexec] section\n", conf);
        return false;
    }
    return true;
}
