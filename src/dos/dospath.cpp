#include "dos/dospath.h"

#include "base/cp437.h"
#include "base/say.h"
#include "os/os.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

// The drive map in force: a directory per drive letter, empty when unmapped.
struct drivemap {
    bool loaded;
    bool warned[26];
    bool checked[26]; // whether the mapped directory has been looked for
    std::string root[26];
    int line[26]; // the map line of each mapping
    // DOS paths already matched component by component, with what they gave.
    std::vector<std::pair<std::string, std::string>> matched;
};

static drivemap drives, before; // before: the map in force until the last rereadmap

std::string drivemapfile()
{
    return os.settingsdir() + "/drives";
}

static int driveindex(char c)
{
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
}

static bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One line of the map: "X: /directory". False for a line that is not a mapping.
static bool mapline(const char *s, int &drive, std::string &dir)
{
    while (blank(*s)) s++;
    drive = driveindex(s[0]);
    if (drive < 0 || s[1] != ':' || !blank(s[2])) return false;
    s += 2;
    while (blank(*s)) s++;
    size_t n = std::strlen(s);
    while (n > 0 && blank(s[n - 1])) n--;
    if (n == 0) return false;
    dir.assign(s, n);
    std::string home = os.homedir();
    if (dir.starts_with("~/") && !home.empty()) dir = home + dir.substr(1);
    return true;
}

static bool ignorable(const char *s)
{
    while (blank(*s)) s++;
    return *s == 0 || *s == '#';
}

// Reads the map's file into m; a line that is not a mapping is said and left out. False
// with errno set when the file cannot be opened or read.
static bool readmap(drivemap &m)
{
    m = {};
    m.loaded = true;
    std::string name = drivemapfile();
    FILE *f = std::fopen(name.c_str(), "r");
    if (!f) return false;
    char line[4096];
    int lineno = 0;
    while (std::fgets(line, sizeof line, f)) {
        lineno++;
        int drive;
        std::string dir;
        if (ignorable(line)) continue;
        if (mapline(line, drive, dir)) {
            m.root[drive] = dir;
            m.line[drive] = lineno;
        } else
            warn("quillon: %s:%d: not a drive mapping (ignored)\n", name.c_str(), lineno);
    }
    bool ok = !std::ferror(f);
    int err = errno;
    std::fclose(f);
    errno = err;
    return ok;
}

// A run without a map's file has no drive mapped.
static void loadmap()
{
    readmap(drives);
}

bool rereadmap()
{
    drivemap m;
    if (!readmap(m)) return false;
    before = std::move(drives);
    drives = std::move(m);
    return true;
}

void oldmap()
{
    drives = std::move(before);
    before = {};
}

static bool exists(const std::string &path)
{
    FileInfo fi;
    return os.linkinfo(path.c_str(), fi) == 0;
}

// The entry of dir that names comp: the exact name, else the case-insensitive match
// that sorts first, else comp itself.
static std::string matchentry(const std::string &dir, const std::string &comp)
{
    std::string path = dir.empty() ? comp : dir + "/" + comp;
    if (comp == "." || comp == ".." || exists(path)) return comp;
    std::vector<std::string> names;
    if (!os.listdir(dir.empty() ? "." : dir.c_str(), names)) return comp;
    std::string best;
    for (const std::string &name : names) {
        if (!sameletters(name.c_str(), comp.c_str())) continue;
        if (best.empty() || name < best) best = name;
    }
    return best.empty() ? comp : best;
}

// The Linux form of the path below root: separators made slashes, none doubled.
static std::string joined(const std::string &root, const char *rest)
{
    std::string out = root;
    if (!out.empty() && out.back() != '/' && *rest) out += '/';
    for (; *rest; rest++) {
        char c = *rest == '\\' ? '/' : *rest;
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

// The component of a DOS path at s, up to either slash; gives where it ends.
static const char *component(const char *s, std::string &comp)
{
    const char *e = s;
    while (*e && *e != '\\' && *e != '/') e++;
    comp.assign(s, (size_t)(e - s));
    return e;
}

// The path below a drive's root with "." and ".." taken as DOS takes them: a ".." at the
// root stays there, so that no path leaves the mapped directory.
static std::string belowroot(const char *s)
{
    std::string out;
    while (*s) {
        std::string comp;
        const char *e = component(s, comp);
        if (comp == "..") {
            size_t cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
        } else if (!comp.empty() && comp != ".") {
            out += (out.empty() ? "" : "/") + comp;
        }
        if (*e && !e[1] && !out.empty()) out += '/';
        s = *e ? e + 1 : e;
    }
    return out;
}

bool dospath(const char *dos, std::string &out)
{
    std::string root, rest;
    const char *s = dos;
    int drive = driveindex(s[0]);
    if (drive >= 0 && s[1] == ':') {
        if (!drives.loaded) loadmap();
        if (drives.root[drive].empty() && os.unmappeddrive(drive, drives.root[drive]))
            drives.checked[drive] = true;
        if (drives.root[drive].empty()) {
            if (!drives.warned[drive])
                warn("quillon: drive %c: is not mapped; map it in %s\n", 'A' + drive,
                     drivemapfile().c_str());
            drives.warned[drive] = true;
            errno = ENOENT;
            return false;
        }
        root = drives.root[drive];
        if (!drives.checked[drive] && !exists(root))
            warn("quillon: %s:%d: %c: is mapped to %s, which does not exist\n",
                 drivemapfile().c_str(), drives.line[drive], 'A' + drive, root.c_str());
        drives.checked[drive] = true;
        rest = belowroot(s + 2);
        s = rest.c_str();
    } else if (*s == '\\' || *s == '/') {
        root = "/";
    }
    while (*s == '\\' || *s == '/') s++;
    out = joined(root, s);
    if (out.empty()) out = ".";
    if (exists(out)) return true;

    // Not there as written: a name matched before is taken while it still exists, since
    // the message base files are opened again for every message.
    std::vector<std::pair<std::string, std::string>> &matched = drives.matched;
    for (const auto &m : matched)
        if (m.first == dos && exists(m.second)) {
            out = m.second;
            return true;
        }

    // Match the components one by one.
    out = root;
    while (*s) {
        std::string comp;
        const char *e = component(s, comp);
        if (!comp.empty()) {
            std::string dir = out;
            if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            if (!out.empty() && out.back() != '/') out += '/';
            out += matchentry(dir, comp);
        }
        s = *e ? e + 1 : e;
    }
    if (out.empty()) out = ".";
    for (auto &m : matched)
        if (m.first == dos) {
            m.second = out;
            return true;
        }
    if (matched.size() < 64) matched.push_back({dos, out});
    return true;
}
