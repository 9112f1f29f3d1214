// The demo generator: its files read back through the demo's own DOS paths and drive
// map, at the offsets the scanner run reads.
#include "fileutil.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Runs the demo generator script into a temporary directory and reads back what it wrote. The
// fixture runs the script before each of its tests and remembers the root of the demo's drive C;
// dosfile turns a DOS path into a file below that root through resolve and hands its bytes to the
// tests, which pick fields out with le16 and cstr. For the log, split and matches form a small
// scan of their own, whose result is held against a fixed list of callers, dates and times. The
// last test runs the script without the fixture.
static const std::string mkdemo = MKDEMO_SH;

static std::string lower(std::string s)
{
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A DOS path on drive C: found under the drive's directory, each name matched in any case.
static std::string resolve(const std::string &croot, const std::string &dospath)
{
    // Only an upper-case C: is taken; other paths give "", as does a name that is not found.
    if (dospath.compare(0, 3, "C:\\") != 0) return "";
    fs::path p = croot;
    std::stringstream parts(dospath.substr(3));
    std::string part;
    while (std::getline(parts, part, '\\')) {
        if (part.empty()) continue;
        std::error_code ec;
        bool found = false;
        // With ec a path that is not a directory gives an empty loop instead of an exception, so
        // found stays false.
        for (const fs::directory_entry &e : fs::directory_iterator(p, ec))
            if (lower(e.path().filename().string()) == lower(part)) {
                p = e.path();
                found = true;
                break;
            }
        if (!found) return "";
    }
    return p.string();
}

static uint16_t le16(const bytevec &b, size_t at)
{
    // Low byte first: the bytes 9C 01 give 156 + 256 = 412. The caller makes sure that at + 1 is
    // inside b.
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// A CountedString as the scanner run reads it: the length byte, then that many characters.
static std::string cstr(const bytevec &b, size_t at)
{
    if (at >= b.size()) return "";
    // A length byte larger than what is left is cut to the bytes present, so a damaged file gives
    // a short string and no read past the end.
    size_t n = std::min<size_t>(b[at], b.size() - at - 1);
    return std::string(b.begin() + static_cast<long>(at) + 1,
                       b.begin() + static_cast<long>(at + 1 + n));
}

// The text after the last separator is always added, so "a\r\n" gives "a" and "": callers take the
// final separator off first. sep must not be empty, or the loop would not end.
static std::vector<std::string> split(const std::string &s, const std::string &sep)
{
    std::vector<std::string> out;
    size_t at = 0, next;
    while ((next = s.find(sep, at)) != std::string::npos) {
        out.push_back(s.substr(at, next - at));
        at = next + sep.size();
    }
    out.push_back(s.substr(at));
    return out;
}

struct match {
    std::string caller, date, time;
    bool operator==(const match &) const = default;
};

// The callers' lines that hold the search string, found by sections as the scan finds them.
static std::vector<match> matches(const std::vector<std::string> &lines, const std::string &search)
{
    std::vector<match> out;
    bool inside = false;
    std::string date, name[4];
    for (const std::string &line : lines) {
        // Words the line lacks stay empty, so w[1] to w[9] can be read without checking the count.
        std::vector<std::string> w(10);
        std::istringstream in(line);
        for (size_t k = 0; k < 10 && in >> w[k]; k++) {
        }
        if (line.find("----------") != std::string::npos) {
            inside = false, date = w[1];
            for (std::string &n : name) n.clear();
        }
        if (w[2] == "User:" || w[2] == "NewUser:") {
            inside = true, name[0] = w[3], name[1] = w[4];
            // In "+ 18:00 User: John Smith at 2400" w[5] is "at" and the name has two words; for
            // Anna Maria Berg w[5] is "Berg" and w[6] is "at", so name[2] is filled and name[3] is
            // not.
            if (w[5] != "at") {
                name[2] = w[5];
                if (w[6] != "at") name[3] = w[6];
            }
        }
        // One blank between words lets the search string match however the line is spaced; words
        // past the tenth take no part.
        std::string norm = w[0];
        for (size_t k = 1; k < 10; k++) norm += " " + w[k];
        if (!inside || norm.find(search) == std::string::npos) continue;
        std::string caller = name[0] + " " + name[1];
        if (!name[3].empty())
            caller += " " + name[2] + " " + name[3];
        else if (!name[2].empty())
            caller += " " + name[2];
        out.push_back({caller, date, w[1]});
    }
    return out;
}

class mkdemotest : public testing::Test
{
  protected:
    tmpdir tmp;
    std::string dir = tmp / "demo", croot;

    void SetUp() override
    {
        runresult r = run(mkdemo + " " + quote(dir));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_EQ(r.out.back(), '\n');
        // canonical needs the directory to exist, so this follows the run. The drive map is later
        // compared with this absolute path, free of links.
        croot = fs::canonical(dir).string() + "/drive_c";
    }
    bytevec dosfile(const std::string &dospath)
    {
        std::string p = resolve(croot, dospath);
        // ASSERT cannot be used in a function that returns a value, so a missing file is noted as
        // a failure and read as empty; a test that indexes the bytes has to check their size
        // first.
        EXPECT_FALSE(p.empty()) << dospath << " is not in the demo tree";
        return p.empty() ? bytevec{} : readfile(p);
    }
};

TEST_F(mkdemotest, drive_map_and_settings_point_into_the_tree)
{
    bytevec drives = readfile(dir + "/quillon/drives");
    EXPECT_EQ(std::string(drives.begin(), drives.end()), "C: " + croot + "\n");
    bytevec cfg = readfile(dir + "/demo.cfg");
    EXPECT_EQ(std::string(cfg.begin(), cfg.end()),
              "C:\\BBS\\LOGS\\BBS.LOG\nC:\\BBS\\\n42\nY\n&\nN\nN\nPaged Sysop\n");
    // Names on disk differ in case from the names the run asks for.
    EXPECT_EQ(resolve(croot, "C:\\BBS\\config.ezy"), croot + "/bbs/CONFIG.EZY");
    EXPECT_EQ(resolve(croot, "C:\\BBS\\constant.ezy"), croot + "/bbs/Constant.Ezy");
    EXPECT_EQ(resolve(croot, "C:\\BBS\\MSG\\AREA1\\MSGH042.BBS"),
              croot + "/bbs/msg/area1/msgh042.bbs");
}

TEST_F(mkdemotest, host_configuration_at_its_offsets)
{
    bytevec cfg = dosfile("C:\\BBS\\config.ezy");
    ASSERT_GE(cfg.size(), 2048u);
    EXPECT_LE(cfg.size(), 16384u);
    EXPECT_EQ(cstr(cfg, 452), "C:\\BBS\\MSG\\");
    EXPECT_EQ(cstr(cfg, 757), "C:\\BBS\\");
    for (size_t i = 0; i < cfg.size(); i++) {
        // Two fields of 61 bytes, 452 to 512 and 757 to 817, length byte included; a byte outside
        // them has to be zero.
        bool infield = (i >= 452 && i < 452 + 61) || (i >= 757 && i < 757 + 61);
        if (!infield) {
            ASSERT_EQ(cfg[i], 0) << "config.ezy byte " << i;
        }
    }
    bytevec con = dosfile("C:\\BBS\\constant.ezy");
    ASSERT_GE(con.size(), 208u);
    EXPECT_EQ(cstr(con, 50), "Dana Whitlock");
    EXPECT_EQ(cstr(con, 86), "Harbourmaster");
    EXPECT_EQ(le16(con, 200), 2);
    EXPECT_EQ(le16(con, 202), 250);
    EXPECT_EQ(le16(con, 204), 412);
    EXPECT_EQ(le16(con, 206), 0);
}

TEST_F(mkdemotest, user_file_holds_128_byte_records)
{
    bytevec users = dosfile("C:\\BBS\\USERS.BBS");
    ASSERT_EQ(users.size() % 128, 0u);
    size_t n = users.size() / 128;
    EXPECT_GE(n, 24u);
    EXPECT_LE(n, 60u);
    // Each record has counted strings at 0 and 36, a length byte and up to 35 characters each,
    // which ends them at 71; the rest up to 127 is zero. The first string may not be empty, the
    // second may.
    for (size_t r = 0; r < n; r++) {
        SCOPED_TRACE(r);
        size_t at = r * 128;
        EXPECT_GE(users[at], 1);
        EXPECT_LE(users[at], 35);
        EXPECT_LE(users[at + 36], 35);
        EXPECT_TRUE(std::all_of(users.begin() + static_cast<long>(at + 72),
                                users.begin() + static_cast<long>(at + 128),
                                [](unsigned char c) { return c == 0; }));
    }
    EXPECT_EQ(cstr(users, 0), "Dana Whitlock");
    EXPECT_EQ(cstr(users, (n - 1) * 128), "Lena Fischer");
}

TEST_F(mkdemotest, log_gives_the_stated_matches_and_callers)
{
    bytevec log = dosfile("C:\\BBS\\LOGS\\BBS.LOG");
    std::string s(log.begin(), log.end());
    ASSERT_GE(s.size(), 2u);
    ASSERT_EQ(s.substr(s.size() - 2), "\r\n");
    std::vector<std::string> lines = split(s.substr(0, s.size() - 2), "\r\n");
    for (const std::string &line : lines) {
        EXPECT_LE(line.size(), 78u) << line; // read whole in one piece of 79 with its line feed
        // The length 4 is given because the set includes a zero byte, at which a plain C string
        // would end.
        EXPECT_EQ(line.find_first_of(std::string("\r\n\x1a\0", 4)), std::string::npos) << line;
    }
    EXPECT_NE(lines[0].find("Paged Sysop"), std::string::npos); // before any section
    std::set<std::string> days;
    for (const std::string &l : lines)
        if (l.find("----------") == 0) days.insert(l.substr(12, 9));
    EXPECT_EQ(days, (std::set<std::string>{"14-Dec-26", "15-Dec-26", "16-Dec-26", "17-Dec-26"}));

    std::vector<match> want = {
        {"John Smith", "14-Dec-26", "18:09:30"},      {"Kurt Vogel", "14-Dec-26", "19:21:10"},
        {"Anna Maria Berg", "15-Dec-26", "20:44:01"}, {"Peter Okafor", "15-Dec-26", "22:06:40"},
        {"Peter Okafor", "15-Dec-26", "22:31:03"},    {"Lena Fischer", "16-Dec-26", "21:19:22"},
    };
    std::vector<match> got = matches(lines, "Paged Sysop");
    EXPECT_TRUE(got == want);

    // Each caller's first record whose name the caller's name contains.
    bytevec users = dosfile("C:\\BBS\\USERS.BBS");
    for (const match &m : want) {
        // An empty name is contained in any caller's name but leaves found empty, so the search
        // goes on to the next record. For Kurt Vogel no record may match at all.
        std::string found;
        for (size_t at = 0; at < users.size() && found.empty(); at += 128)
            if (m.caller.find(cstr(users, at)) != std::string::npos) found = cstr(users, at);
        EXPECT_EQ(found, m.caller == "Kurt Vogel" ? "" : m.caller);
    }
}

TEST_F(mkdemotest, message_text_in_the_editors_layout)
{
    bytevec t = readfile(dir + "/demo.lgc");
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), 0);
    std::string s(t.begin(), t.end() - 1);
    EXPECT_EQ(std::count(s.begin(), s.end(), '\r'), 11);
    ASSERT_EQ(s.back(), '\r');
    EXPECT_EQ(s.find_first_of(std::string("\n\0\x1e", 3)), std::string::npos);
    std::vector<std::string> rows = split(s.substr(0, s.size() - 1), "\r");
    ASSERT_EQ(rows.size(), 11u);
    for (size_t r = 0; r < rows.size(); r++) {
        EXPECT_LE(rows[r].size(), r == 10 ? 60u : 61u) << rows[r];
        EXPECT_TRUE(rows[r].empty() || rows[r].back() != ' ') << rows[r];
    }
}

TEST_F(mkdemotest, message_area_exists_empty_and_a_rerun_resets_it)
{
    const char *area[] = {"C:\\BBS\\MSG\\AREA1\\MSGH042.BBS", "C:\\BBS\\MSG\\AREA1\\MSGT042.BBS",
                          "C:\\BBS\\MSG\\MSGFAST.BBS"};
    for (const char *p : area) {
        std::string path = resolve(croot, p);
        ASSERT_FALSE(path.empty()) << p;
        EXPECT_EQ(fs::file_size(path), 0u) << p;
        // The files are filled, and a log is added below, so that the second run has something to
        // undo; on untouched files the checks after it would prove nothing.
        writefile(path, {1, 2, 3});
    }
    writefile(dir + "/demo.log", {'x'});
    runresult r = run(mkdemo + " " + quote(dir));
    ASSERT_EQ(r.status, 0);
    for (const char *p : area) EXPECT_EQ(fs::file_size(resolve(croot, p)), 0u) << p;
    EXPECT_FALSE(fs::exists(dir + "/demo.log"));
}

TEST(mkdemo, usage_and_write_errors)
{
    tmpdir tmp;
    writefile(tmp / "file", {});
    EXPECT_EQ(run(mkdemo + " 2>/dev/null").status, 2);
    EXPECT_EQ(run(mkdemo + " a b 2>/dev/null").status, 2);
    // A regular file in place of the directory and a path below a missing parent both give 1,
    // apart from the 2 for a wrong number of arguments.
    runresult r = run(mkdemo + " " + quote(tmp / "file") + " 2>/dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    r = run(mkdemo + " " + quote(tmp / "no/such/dir") + " 2>/dev/null");
    EXPECT_EQ(r.status, 1);
}
