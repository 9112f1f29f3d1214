/*
 * Checks how the host set-up is built from config.ezy and constant.ezy, and how a counted string
 * is read from a file. Most tests go through host(), which writes both files into a temporary
 * directory, points a RunSettings at it and hands back the result of readhost; the test then
 * compares fields of the filled HostSetup. The samehost test reads the same files twice and alters
 * one copy, while the readcstr test works on a small file of its own.
 */
#include "bbs/host.h"
#include "bbsfiles.h"
#include "dos/dfile.h"

#include <cstring>

// Reads the host set-up from a config directory in d with the given files.
static bool host(const tmpdir &d, const std::string &config, const std::string &constant,
                 const char *area, HostSetup &hs)
{
    // Both files are written on every call, so the cases of a loop can share one tmpdir without
    // seeing the last case's contents.
    putfile(d / "config.ezy", config);
    putfile(d / "constant.ezy", constant);
    RunSettings rs = {};
    // The slash at the end matters: the paths expected in hs.config and hs.econst are this
    // directory followed directly by the file name.
    std::snprintf(rs.bconfig, sizeof rs.bconfig, "%s/", d.path.c_str());
    std::snprintf(rs.tmsgarea, sizeof rs.tmsgarea, "%s", area);
    return readhost(rs, hs);
}

TEST(readhost, area_paths)
{
    // The expected group is (cvrt - 1) / 100 + 1 in whole numbers: 100 gives 99 / 100 + 1 = 1, 101
    // gives 2 and 1024 gives 11. The number in the file name is padded to three digits, but 1024
    // keeps its four.
    struct {
        const char *area;
        int cvrt, group;
        std::string hdr;
    } cases[] = {
        {"42", 42, 1, "C:\\BBS\\MSG\\AREA1\\MSGH042.BBS"},
        {"1", 1, 1, "C:\\BBS\\MSG\\AREA1\\MSGH001.BBS"},
        {"7", 7, 1, "C:\\BBS\\MSG\\AREA1\\MSGH007.BBS"},
        {"07", 7, 1, "C:\\BBS\\MSG\\AREA1\\MSGH007.BBS"},
        {"007", 7, 1, "C:\\BBS\\MSG\\AREA1\\MSGH007.BBS"},
        {"0042", 42, 1, "C:\\BBS\\MSG\\AREA1\\MSGH042.BBS"},
        {"100", 100, 1, "C:\\BBS\\MSG\\AREA1\\MSGH100.BBS"},
        {"101", 101, 2, "C:\\BBS\\MSG\\AREA2\\MSGH101.BBS"},
        {"250", 250, 3, "C:\\BBS\\MSG\\AREA3\\MSGH250.BBS"},
        {"1024", 1024, 11, "C:\\BBS\\MSG\\AREA11\\MSGH1024.BBS"},
        // What readcfg refuses names no area at all when readhost is given it directly.
        {"0", 0, 1, "C:\\BBS\\MSG\\AREA1\\MSGH000.BBS"},
        {"abc", 0, 1, "C:\\BBS\\MSG\\AREA1\\MSGH000.BBS"},
        {"-5", 0, 1, "C:\\BBS\\MSG\\AREA1\\MSGH000.BBS"},
        {"+12x", 0, 1, "C:\\BBS\\MSG\\AREA1\\MSGH000.BBS"},
        {"1025", 0, 1, "C:\\BBS\\MSG\\AREA1\\MSGH000.BBS"},
        {"", 0, 1, "C:\\BBS\\MSG\\AREA1\\MSGH000.BBS"},
    };
    tmpdir d;
    for (auto &c : cases) {
        HostSetup hs;
        ASSERT_TRUE(host(d, configezy("C:\\BBS\\MSG\\", "C:\\BBS\\"), "", c.area, hs));
        EXPECT_EQ(hs.cvrt, c.cvrt) << c.area;
        EXPECT_EQ(hs.area, c.group) << c.area;
        EXPECT_EQ(std::string(hs.msghdr), c.hdr) << c.area;
        // The text file differs from the header file only in these four letters. The search skips
        // the directory MSG, since a backslash follows it and not an H.
        std::string txt = c.hdr;
        txt.replace(txt.find("MSGH"), 4, "MSGT");
        EXPECT_EQ(std::string(hs.msgtxt), txt) << c.area;
        EXPECT_STREQ(hs.msgfst, "C:\\BBS\\MSG\\MSGFAST.BBS");
        EXPECT_STREQ(hs.users, "C:\\BBS\\USERS.BBS");
    }
}

TEST(readhost, names_and_address)
{
    tmpdir d;
    HostSetup hs;
    ASSERT_TRUE(host(d, configezy("M\\", "U\\"), constantezy("Sam Sysop", "Sysie", 2, 250, 17, 3),
                     "1", hs));
    EXPECT_STREQ(hs.sysname, "Sam Sysop");
    EXPECT_STREQ(hs.sysalias, "Sysie");
    // The one address in constant.ezy must fill both the d and the o fields.
    EXPECT_EQ(std::vector<int>(
                  {hs.dzone, hs.dnet, hs.dnode, hs.dpoint, hs.ozone, hs.onet, hs.onode, hs.opoint}),
              std::vector<int>({2, 250, 17, 3, 2, 250, 17, 3}));
    EXPECT_EQ(std::string(hs.config), d.path + "/config.ezy");
    EXPECT_EQ(std::string(hs.econst), d.path + "/constant.ezy");
}

// A host set-up read again compares field by field: bytes after a name's end do not count;
// any name, path or number that differs does.
TEST(samehost, compares_field_by_field)
{
    tmpdir d;
    HostSetup a, b;
    std::string config = configezy("M\\", "U\\"),
                constant = constantezy("Sam Sysop", "Sysie", 2, 250, 17, 3);
    ASSERT_TRUE(host(d, config, constant, "42", a));
    ASSERT_TRUE(host(d, config, constant, "42", b));
    // "Sam Sysop" has 9 characters, so its terminator is at index 9 and the overwriting starts
    // just after it.
    std::memset(b.sysname + 10, 'x', sizeof b.sysname - 10);
    EXPECT_TRUE(samehost(a, b)) << "what follows the name's end";
    struct {
        const char *name;
        void (*change)(HostSetup &hs);
    } cases[] = {
        {"USERS.BBS", [](HostSetup &hs) { hs.users[0] = 'X'; }},
        {"the sysop's alias", [](HostSetup &hs) { hs.sysalias[0] = 's'; }},
        {"the point", [](HostSetup &hs) { hs.opoint = 4; }},
        {"the area", [](HostSetup &hs) { hs.cvrt = 43; }},
    };
    for (auto &c : cases) {
        // Changing a fresh copy leaves exactly one difference from a in each case.
        HostSetup o = a;
        c.change(o);
        EXPECT_FALSE(samehost(a, o)) << c.name;
    }
}

TEST(readhost, short_files)
{
    // Each cut from 203 bytes on lets one more part of the address through: zone, net, node, then
    // point. A part the file is too short for reads as 65535, and readhost still succeeds.
    struct {
        size_t constsize;
        std::vector<int> addr;
        const char *name;
    } cases[] = {
        {0, {65535, 65535, 65535, 65535}, ""},        {49, {65535, 65535, 65535, 65535}, ""},
        {203, {2, 65535, 65535, 65535}, "Sam Sysop"}, {205, {2, 250, 65535, 65535}, "Sam Sysop"},
        {207, {2, 250, 17, 65535}, "Sam Sysop"},      {208, {2, 250, 17, 3}, "Sam Sysop"},
    };
    tmpdir d;
    for (auto &c : cases) {
        HostSetup hs;
        std::string constant =
            constantezy("Sam Sysop", "Sysie", 2, 250, 17, 3).substr(0, c.constsize);
        ASSERT_TRUE(host(d, "", constant, "1", hs));
        EXPECT_EQ(std::vector<int>({hs.dzone, hs.dnet, hs.dnode, hs.dpoint}), c.addr)
            << c.constsize;
        EXPECT_STREQ(hs.sysname, c.name) << c.constsize;
        EXPECT_STREQ(hs.users, "USERS.BBS") << "an empty user directory";
    }
}

TEST(readcstr, counted_strings)
{
    std::string lf = "ab\ncd";
    // Some literals are split because a hex escape would swallow following letters such as "abc".
    // Those holding a zero byte give their length, or the string would stop there.
    struct {
        const char *name;
        std::string bytes;
        std::string value;
    } cases[] = {
        {"plain",
         std::string("\x03"
                     "abcdef"),
         "abc"},
        {"length 0",
         std::string("\x00"
                     "abc",
                     4),
         ""},
        {"line feed ends it", "\x05" + lf, "ab\n"},
        {"file ends first",
         "\x09"
         "abc",
         "abc"},
        {"no length byte", "", ""},
        {"zero among the characters",
         std::string("\x04"
                     "a\0bc",
                     5),
         "a"},
        {"length 255", "\xff" + std::string(300, 'n'), std::string(80, 'n')},
    };
    tmpdir d;
    for (auto &c : cases) {
        // Three bytes of padding put the length byte at offset 3, the position given to readcstr.
        putfile(d / "f", "pad" + c.bytes);
        dfile *f = dopen((d / "f").c_str(), "rb");
        char buf[81];
        // The filler keeps a leftover zero from standing in for a terminator that readcstr failed
        // to write. With 81 bytes, a length of 255 leaves 80 characters and the terminator.
        std::memset(buf, 'X', sizeof buf);
        readcstr(f, 3, buf, sizeof buf);
        dclose(f);
        EXPECT_EQ(std::string(buf), c.value) << c.name;
    }
}
