// Settings and inputs that would post to the wrong place or to no one, through the real
// binary: what is refused before anything is written, what is warned about while the run
// goes on as before, the tally of the matches and the dry run.
#include "bbsfiles.h"

#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;

// One caller's section holding one match: the separator line gives the date, the naming line opens
// John Smith's section, and the line at 18:05 holds the search string. Adding lines after it stays
// inside his section until another separator comes.
static const std::string log1 =
    "---------- 14-Dec-26\n+ 18:02 User: John Smith at 2400\n+ 18:05 Paged Sysop\n";
// The report as the screen gets it, ended by LF and then CR. In q.log the same text ends in CR LF,
// so a test that compares q.log has to cut the last two bytes first.
static const std::string report1 = "John Smith matched \"Paged Sysop\" on 14-Dec-26 at 18:05\n\r";
// The directories are in lower case while the settings and the summary say BBS\MSG\AREA1, so a run
// that uses these files has to find them without regard to letter case.
static const char *hdrpath = "bbs/msg/area1/MSGH042.BBS";
static const char *txtpath = "bbs/msg/area1/MSGT042.BBS";
static const char *fstpath = "bbs/msg/MSGFAST.BBS";

// Every file and link below dir with its bytes (a link as its target), for "nothing written".
static std::map<std::string, std::string> tree(const std::string &dir)
{
    // The keys are paths relative to dir and the map compares by value, so two snapshots are equal
    // just when the same names hold the same bytes. An added, removed or changed entry makes them
    // differ, even an empty directory, which is kept as "<dir>".
    std::map<std::string, std::string> out;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
        std::string rel = fs::relative(e.path(), dir).string();
        // The link test comes first because is_regular_file() follows links: a link to a file
        // would otherwise be kept as that file's bytes, and replacing the link by a plain copy
        // would go unseen.
        if (e.is_symlink())
            out[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            out[rel] = getfile(e.path().string());
        else
            out[rel] = "<dir>";
    }
    return out;
}

// Makes the three files of area 42 with no bytes in them. Mode "%" fails when one of them is
// missing, while mode "@" creates them itself, so tests of "@" may leave this call out.
static void emptyarea(const minibbs &b)
{
    for (const char *p : {hdrpath, txtpath, fstpath}) putfile(b.d / p, "");
}

struct outs {
    std::string out, err;
    int status;
};

// A run in the BBS's directory, both output streams kept (standard error outside the tree).
static outs runboth(const std::string &dir, const std::string &args, const std::string &env = "")
{
    // Lives until the function returns. The returned value is built before locals are destroyed,
    // so the error file is still there when getfile() reads it.
    tmpdir e;
    // The shell takes assignments from left to right, so env can replace the default: with
    // "XDG_CONFIG_HOME=." the later value wins. env may also be a command put in front, as
    // "timeout 20" is, which hands the setting on to the binary. args goes in unquoted, so the
    // shell splits it into words.
    runresult r = run("cd " + quote(dir) + " && XDG_CONFIG_HOME=cfg " + env + " " QUILLON_SH " " +
                      args + " 2>" + quote(e / "err"));
    return {r.out, getfile(e / "err"), r.status};
}

// The default base name q makes the run read q.cfg and q.lgc and write q.log, which are the names
// the tests set up and compare.
static outs runq(const minibbs &b, const std::string &args = "q")
{
    return runboth(b.d.path, args);
}

// The summary of a minibbs run with these items.
static std::string summary(const std::string &logf, const std::string &mode,
                           const std::string &priv, const std::string &alias,
                           const std::string &search, const std::string &log = "BBS\\BBS.LOG")
{
    // The area number, the file names and the sysop's names are fixed here, so this fits just a
    // run with area 42 and the names a minibbs has. The other items are shown as the settings hold
    // them, even when a flag's value is not one the program knows.
    return "BBS log file: " + log +
           "\nBBS config file: BBS\\config.ezy\nBBS constant file: BBS\\constant.ezy\n"
           "BBS user file BBS\\USERS.BBS\n"
           "BBS message header file: BBS\\MSG\\AREA1\\MSGH042.BBS\n"
           "BBS message text file: BBS\\MSG\\AREA1\\MSGT042.BBS\n"
           "BBS message fast file: BBS\\MSG\\MSGFAST.BBS\n"
           "Message Area 42\nLog File: " +
           logf + "\nMode: " + mode + "\nPrivate: " + priv + "\nAlias: " + alias +
           "\nSearch String: " + search +
           "\nSysop Name: Sam Sysop\nSysop Alias: Sysie\nBBS main node number: 2:250/17.0\n";
}

// A directory holds a hundred areas: the group is (number - 1) / 100 + 1, so 100 gives 1, 101
// gives 2 and 1024 gives 1023 / 100 + 1 = 11. The file name takes the number with zeros in front
// up to three digits, however many the setting has, so "7", "07" and "007" name one file.
TEST(guard, the_area_number_names_the_area_files)
{
    struct {
        const char *area;
        const char *group;
        const char *file; // the header file's name
        unsigned number;
    } cases[] = {
        {"1", "1", "MSGH001.BBS", 1},         {"7", "1", "MSGH007.BBS", 7},
        {"07", "1", "MSGH007.BBS", 7},        {"007", "1", "MSGH007.BBS", 7},
        {"42", "1", "MSGH042.BBS", 42},       {"0042", "1", "MSGH042.BBS", 42},
        {"100", "1", "MSGH100.BBS", 100},     {"101", "2", "MSGH101.BBS", 101},
        {"1024", "11", "MSGH1024.BBS", 1024},
    };
    for (auto &c : cases) {
        minibbs b(log1, "Paged Sysop", "@");
        // Mode "@" creates an area's files but not its directory, so the directories for the
        // groups 2 and 11 have to be there before the run.
        for (const char *g : {"bbs/msg/area2", "bbs/msg/area11"}) mkdir((b.d / g).c_str(), 0777);
        // The eight items in their order: the log, the BBS's directory, the area, the report flag,
        // the mode, the private flag, the alias flag and the search string.
        b.settings({"BBS\\BBS.LOG", "BBS\\", c.area, "Y", "@", "N", "N", "Paged Sysop"});
        outs r = runq(b);
        EXPECT_EQ(r.status, 0) << c.area << "\n" << r.err;
        std::string dos = std::string("BBS\\MSG\\AREA") + c.group + "\\" + c.file;
        EXPECT_NE(r.out.find("BBS message header file: " + dos + "\n"), std::string::npos)
            << c.area << "\n"
            << r.out;
        // The text file's name differs from the header file's in one letter, so the expected name
        // is made from the one just checked.
        std::string text = dos;
        text.replace(text.rfind("MSGH"), 4, "MSGT");
        EXPECT_NE(r.out.find("BBS message text file: " + text + "\n"), std::string::npos) << c.area;
        // The summary repeats the item's own characters, "0042" with its zeros, while the file
        // name above comes from its value.
        EXPECT_NE(r.out.find(std::string("Message Area ") + c.area + "\n"), std::string::npos)
            << "item 3 as written: " << c.area;
        // The one match posts one message in mode "@", so a new header file holds one header of
        // 186 bytes. An empty string from a file under another name would fail this size check.
        std::string hdr = getfile(b.d / (std::string("bbs/msg/area") + c.group + "/" + c.file));
        EXPECT_EQ(hdr.size(), 186u) << c.area;
        std::string fst = getfile(b.d / fstpath);
        // One message makes one index entry of 8 bytes, with the area's number in bytes 4 and 5.
        // The size is asserted, not just expected, because the next line reads at offset 4 and
        // must not go past the end of a shorter string.
        ASSERT_EQ(fst.size(), 8u) << c.area;
        EXPECT_EQ(u16(fst, 4), c.number) << "the index entry's area: " << c.area;
    }
}

// Each case must end with status 1 before the summary, the scan and any write. The area cases show
// that digits alone are taken: "+42" and "42abc" are refused although a lenient conversion would
// read 42 from both, and "0000" is refused by its value.
TEST(guard, settings_that_would_post_wrongly_are_refused_before_anything_is_written)
{
    auto items = [](const std::string &area, const std::string &mode, const std::string &search,
                    const std::string &log = "BBS\\BBS.LOG") {
        return std::vector<std::string>{log, "BBS\\", area, "Y", mode, "N", "N", search};
    };
    // A hard link gives one file two unrelated names, so the run can't find the clash by comparing
    // paths. The target has to exist before link() is called. A failed assertion leaves just this
    // lambda, and the case goes on with its run.
    auto hardlink = [](const minibbs &b, const std::string &to) {
        ASSERT_EQ(link((b.d / to).c_str(), (b.d / "q.log").c_str()), 0) << to;
    };
    auto area = [](const std::string &a) {
        return "Error in q.cfg: the message area \"" + a + "\" is not a number from 1 to 1024\n\r";
    };
    // An empty string is found in any line, so a posting mode would send a message for each line
    // of a caller's section. The cases use the three posting modes; mode "!" accepts the empty
    // string, as the next test shows.
    const std::string emptysearch = "Error in q.cfg: the search string (line 8) is empty, so "
                                    "every line of every caller would match\n\r";
    // The path is expected as the settings spell it: "Q.LOG" stays in capitals though the file on
    // disk is q.log.
    auto into = [](const std::string &path) {
        return "Error in q.cfg: q.log would be written into " + path + "\n\r";
    };
    // A case without a setup holds nullptr, which makes an empty std::function; calling that would
    // throw, so the loop tests it first.
    struct {
        const char *name;
        std::vector<std::string> items;
        std::function<void(const minibbs &)> setup;
        std::string out; // the end of standard output
    } cases[] = {
        {"area 0", items("0", "@", "Paged Sysop"), nullptr, area("0")},
        {"area 0000", items("0000", "@", "Paged Sysop"), nullptr, area("0000")},
        {"area abc", items("abc", "@", "Paged Sysop"), nullptr, area("abc")},
        {"area -1", items("-1", "!", "Paged Sysop"), nullptr, area("-1")},
        {"area +42", items("+42", "@", "Paged Sysop"), nullptr, area("+42")},
        {"area 42abc", items("42abc", "@", "Paged Sysop"), nullptr, area("42abc")},
        {"area 1025", items("1025", "@", "Paged Sysop"), nullptr, area("1025")},
        {"empty search, @", items("42", "@", ""), nullptr, emptysearch},
        {"empty search, %", items("42", "%", ""), nullptr, emptysearch},
        {"empty search, &", items("42", "&", ""), nullptr, emptysearch},
        {"BASE.log is the BBS log in another case", items("42", "@", "Paged Sysop", "Q.LOG"),
         [](const minibbs &b) { putfile(b.d / "q.log", log1); }, into("Q.LOG")},
        {"BASE.log is the BBS log, neither there yet", items("42", "@", "Paged Sysop", "q.log"),
         nullptr, into("q.log")},
        {"BASE.log is USERS.BBS", items("42", "!", "Paged Sysop"),
         [&](const minibbs &b) { hardlink(b, "bbs/users.bbs"); }, into("BBS\\USERS.BBS")},
        {"BASE.log is config.ezy", items("42", "!", "Paged Sysop"),
         [&](const minibbs &b) { hardlink(b, "bbs/config.ezy"); }, into("BBS\\config.ezy")},
        {"BASE.log is constant.ezy", items("42", "!", "Paged Sysop"),
         [&](const minibbs &b) { hardlink(b, "bbs/constant.ezy"); }, into("BBS\\constant.ezy")},
        {"BASE.log is BASE.cfg", items("42", "!", "Paged Sysop"),
         [&](const minibbs &b) { hardlink(b, "q.cfg"); }, into("q.cfg")},
        {"BASE.log is BASE.lgc", items("42", "!", "Paged Sysop"),
         [&](const minibbs &b) { hardlink(b, "q.lgc"); }, into("q.lgc")},
        {"BASE.log is BASE.pos", items("42", "!", "Paged Sysop"),
         [&](const minibbs &b) {
             // The position file is made here because link() needs an existing file to give the
             // second name to.
             putfile(b.d / "q.pos", "");
             hardlink(b, "q.pos");
         },
         into("q.pos")},
        {"BASE.log is the area's header file", items("42", "@", "Paged Sysop"),
         [&](const minibbs &b) {
             // The area's files come first, so that there is a header file to link q.log to.
             emptyarea(b);
             hardlink(b, hdrpath);
         },
         into("BBS\\MSG\\AREA1\\MSGH042.BBS")},
        {"BASE.log is MSGFAST.BBS", items("42", "&", "Paged Sysop"),
         [&](const minibbs &b) {
             emptyarea(b);
             hardlink(b, fstpath);
         },
         into("BBS\\MSG\\MSGFAST.BBS")},
        {"BASE.log links to the BBS log", items("42", "!", "Paged Sysop"),
         [](const minibbs &b) { ASSERT_EQ(symlink("bbs/bbs.log", (b.d / "q.log").c_str()), 0); },
         into("BBS\\BBS.LOG")},
    };
    for (auto &c : cases) {
        minibbs b(log1, "Paged Sysop");
        b.settings(c.items);
        if (c.setup) c.setup(b);
        // Taken after the setup, so the links and files a case makes count as the state that must
        // not change.
        auto before = tree(b.d.path);
        outs r = runq(b);
        EXPECT_EQ(r.status, 1) << c.name;
        // Just the end is compared, and the checks below rule out what must not stand before it:
        // the summary, and on standard error the tally.
        EXPECT_TRUE(r.out.ends_with(c.out)) << c.name << "\n" << r.out;
        EXPECT_EQ(r.out.find("BBS log file"), std::string::npos) << "no summary: " << c.name;
        EXPECT_EQ(tree(b.d.path), before) << "nothing written: " << c.name;
        EXPECT_EQ(r.err.find(" matches: "), std::string::npos) << "no scan, no tally: " << c.name;
    }
}

// These settings come close to refused ones but can do no harm, so the check must let them
// through: a mode that posts nothing, or a device that keeps nothing.
TEST(guard, look_alikes_of_a_refused_setting_run)
{
    struct {
        const char *name;
        std::vector<std::string> items;
        std::function<void(const minibbs &)> setup;
    } cases[] = {
        {"an empty search string in mode !",
         {"BBS\\BBS.LOG", "BBS\\", "42", "Y", "!", "N", "N", ""},
         nullptr},
        {"BASE.log is the header file, but mode ! posts nothing",
         {"BBS\\BBS.LOG", "BBS\\", "42", "Y", "!", "N", "N", "Paged Sysop"},
         [](const minibbs &b) {
             // The same link is refused in mode "@" above. In mode "!" no message is posted, so
             // the report in q.log has no header file to spoil during the run.
             emptyarea(b);
             ASSERT_EQ(link((b.d / hdrpath).c_str(), (b.d / "q.log").c_str()), 0);
         }},
        {"BASE.log and the area files all /dev/null",
         {"BBS\\BBS.LOG", "BBS\\", "42", "Y", "&", "N", "N", "Paged Sysop"},
         [](const minibbs &b) {
             // All four names lead to one device, which a plain test for the same file would take
             // for a clash. Mode "&" needs the area's files to exist, and /dev/null does.
             for (std::string p : {std::string("q.log"), std::string(hdrpath), std::string(txtpath),
                                   std::string(fstpath)})
                 ASSERT_EQ(symlink("/dev/null", (b.d / p).c_str()), 0) << p;
         }},
    };
    for (auto &c : cases) {
        minibbs b(log1, "Paged Sysop");
        b.settings(c.items);
        if (c.setup) c.setup(b);
        outs r = runq(b);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;
        EXPECT_EQ(r.out.find("Error"), std::string::npos) << c.name << "\n" << r.out;
    }
}

TEST(guard, a_zero_byte_in_a_log_line_is_logged_whole)
{
    // The length is given because a string built from the literal alone would end at the zero
    // byte, after 8 characters. It counts 8 for "+ 18:05 ", 1 for the zero and 13 for "x Paged
    // Sysop", 22 in all.
    std::string line = std::string("+ 18:05 \0x Paged Sysop", 22);
    minibbs b("---------- 14-Dec-26\n+ 18:02 User: John Smith at 2400\n" + line + "\n",
              "Paged Sysop");
    outs r = runq(b);
    EXPECT_EQ(r.status, 0);
    // The report loses its LF CR and gets CR LF, as q.log has it. The log line follows with its
    // zero byte and what comes after it, then five spaces and CR LF.
    EXPECT_BYTES(report1.substr(0, report1.size() - 2) + "\r\n" + line + "     \r\n",
                 getfile(b.d / "q.log"));
}

// Each warning on standard error; standard output as the run gives it without warnings.
TEST(guard, warnings_leave_the_run_as_it_was)
{
    // Items 1 to 3, the same in each case; the cases spell out the rest themselves, because blank
    // lines and the number of words on a line are what they test.
    std::string lines = "BBS\\BBS.LOG\nBBS\\\n42\n";
    // The same log with each LF turned into CR. The scan then finds no separate lines and so no
    // match, and the run still ends with status 0.
    std::string crlog = log1;
    for (char &c : crlog)
        if (c == '\n') c = '\r';
    struct {
        const char *name;
        std::string cfg;
        std::string log;
        std::string lgc;
        std::string err; // a line of standard error; empty: only the tally
        std::string out;
    } cases[] = {
        {"none", lines + "Y\n!\nN\nN\nPaged Sysop\n", log1, "", "",
         summary("Y", "!", "N", "N", "Paged Sysop") + report1},
        {"report flag y", lines + "y\n!\nN\nN\nPaged Sysop\n", log1, "",
         "quillon: q.cfg: the report flag (item 4) is \"y\"; only \"Y\" turns it on\n",
         summary("y", "!", "N", "N", "Paged Sysop")},
        {"private flag YES", lines + "Y\n!\nYES\nN\nPaged Sysop\n", log1, "",
         "quillon: q.cfg: the private flag (item 6) is \"YES\"; only \"Y\" turns it on\n",
         summary("Y", "!", "YES", "N", "Paged Sysop") + report1},
        {"alias flag 1", lines + "Y\n!\nN\n1\nPaged Sysop\n", log1, "",
         "quillon: q.cfg: the alias flag (item 7) is \"1\"; only \"Y\" turns it on\n",
         summary("Y", "!", "N", "1", "Paged Sysop") + report1},
        {"mode x, reporting", lines + "Y\nx\nN\nN\nPaged Sysop\n", log1, "",
         "quillon: q.cfg: the mode (item 5) \"x\" is none of \"!\", \"@\", \"%\" and \"&\": "
         "nothing will be posted (matches are still reported)\n",
         summary("Y", "x", "N", "N", "Paged Sysop") + report1},
        {"mode N, not reporting", lines + "N\nN\nN\nN\nPaged Sysop\n", log1, "",
         "quillon: q.cfg: the mode (item 5) \"N\" is none of \"!\", \"@\", \"%\" and \"&\": "
         "nothing will be posted\n",
         summary("N", "N", "N", "N", "Paged Sysop")},
        {"line 4 empty", lines + "\n!\nN\nN\nPaged Sysop\n", log1, "",
         "quillon: q.cfg: line 4 is empty, so the later items moved (items 1 to 7 are read as "
         "words, not lines)\n"
         "quillon: q.cfg: the report flag (item 4) is \"!\"; only \"Y\" turns it on\n"
         "quillon: q.cfg: the alias flag (item 7) is \"Paged\"; only \"Y\" turns it on\n"
         "quillon: q.cfg: the mode (item 5) \"N\" is none of \"!\", \"@\", \"%\" and \"&\": "
         "nothing will be posted\n",
         summary("!", "N", "N", "Paged", "Sysop")},
        // The reader counts words: blank lines before item 1 or after item 7 move nothing.
        {"blank first line", "\n" + lines + "Y\n!\nN\nN\nPaged Sysop\n", log1, "", "",
         summary("Y", "!", "N", "N", "Paged Sysop") + report1},
        {"blank line after item 7", lines + "Y\n!\nN\nN\n\nPaged Sysop\n", log1, "", "",
         summary("Y", "!", "N", "N", "Paged Sysop") + report1},
        {"line 7 of two words", lines + "Y\n!\nN\nN N\nPaged Sysop\n", log1, "",
         "quillon: q.cfg: line 7 holds more than one word, so the later items moved (items 1 "
         "to 7 are read as words, not lines)\n",
         summary("Y", "!", "N", "N", "N Paged Sysop")},
        {"seven lines", lines + "Y\n!\nN\nN\n", log1, "",
         "quillon: q.cfg has 7 lines, not 8; the items of the missing ones are empty\n",
         summary("Y", "!", "N", "N", "") + "John Smith matched \"\" on 14-Dec-26 at 18:02\n\r" +
             "John Smith matched \"\" on 14-Dec-26 at 18:05\n\r"},
        {"log with carriage returns alone", lines + "Y\n!\nN\nN\nPaged Sysop\n", crlog, "",
         "quillon: BBS\\BBS.LOG has carriage returns but no line feed in its first 64 KiB; "
         "Quillon reads lines ended by LF or CR LF\n",
         summary("Y", "!", "N", "N", "Paged Sysop")},
        // Cut between CR and LF: the line feed may come next.
        {"log cut after its first carriage return", lines + "Y\n!\nN\nN\nPaged Sysop\n",
         "---------- 14-Dec-26\r", "", "", summary("Y", "!", "N", "N", "Paged Sysop")},
        {"message text with line feeds", lines + "Y\n!\nN\nN\nPaged Sysop\n", log1,
         "Hello\r\nthere\n",
         "quillon: q.lgc has line feeds; each CR LF and each lone LF is posted as CR, the BBS's "
         "row end\n",
         summary("Y", "!", "N", "N", "Paged Sysop") + report1},
    };
    for (auto &c : cases) {
        minibbs b(c.log, "");
        // Written byte for byte over the settings the minibbs made, so that the case decides each
        // line end and blank line.
        putfile(b.d / "q.cfg", c.cfg);
        if (!c.lgc.empty()) putfile(b.d / "q.lgc", c.lgc);
        outs r = runq(b);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_BYTES(c.out, r.out) << c.name;
        // The tally is the last line, so the last "quillon: " starts it and what stands before
        // must be exactly the case's warnings. A warning too many or in another order fails the
        // comparison below.
        std::string tally = r.err.substr(r.err.rfind("quillon: ", r.err.size() - 2));
        EXPECT_EQ(r.err.substr(0, r.err.size() - tally.size()), c.err) << c.name;
        EXPECT_TRUE(tally.find(" matches: ") != std::string::npos ||
                    tally.find(" match: ") != std::string::npos)
            << c.name << ": " << tally;
    }
}

TEST(guard, the_tally_of_the_matches)
{
    // Kurt Vogel is not among the users, so his match is dropped: it counts in the tally's second
    // part and not among the matches.
    std::string kurt = "---------- 14-Dec-26\n+ 19:20 User: Kurt Vogel at 2400\n"
                       "+ 19:21 Paged Sysop\n";
    // Jane Doe's record is in capitals; Jane Doenitz is not JANE DOE, whose name would end
    // inside a word of his.
    std::string jane =
        "---------- 14-Dec-26\n+ 20:00 User: Jane Doe at 2400\n+ 20:01 Paged Sysop\n";
    std::string doenitz = "---------- 14-Dec-26\n+ 21:00 User: Jane Doenitz at 2400\n"
                          "+ 21:01 Paged Sysop\n";
    // Seven callers, each in a section of his own, Number0 at 10:01 up to Number6 at 16:01. The
    // tally names the first five and counts the other two as "and 2 more".
    std::string many;
    for (int i = 0; i < 7; i++)
        many += "---------- 15-Dec-26\n+ 1" + std::to_string(i) + ":00 User: Gone Number" +
                std::to_string(i) + "\n+ 1" + std::to_string(i) + ":01 Paged Sysop\n";
    // Records count from 0, so JANE DOE, fourth in the list, is record 3. In the last case at most
    // three records are named: those for Number0, Number2 and Number3. Number1 gets none, as "GONE
    // NUMBER" would end inside his word, and Number4 gets none although record 4 would fit,
    // because three were given. Where the posting fails, the run ends at the first match, so Kurt
    // Vogel's later one is not counted as dropped.
    struct {
        const char *name;
        std::string log;
        std::string mode;
        bool area; // the area's files exist
        int status;
        std::string tally;
        std::vector<std::pair<std::string, std::string>> users = {{"John Smith", "Jo"}};
    } cases[] = {
        {"found and dropped", log1 + kurt, "&", true, 0,
         "quillon: 1 match: 1 reported, 2 messages posted into area 42; 1 match dropped, its "
         "caller not in USERS.BBS (Kurt Vogel at 19:21)\n"},
        {"nothing matched", "", "@", false, 0,
         "quillon: 0 matches: 0 reported, 0 messages posted into area 42\n"},
        {"report only", log1 + log1, "!", false, 0,
         "quillon: 2 matches: 2 reported, 0 messages posted into area 42\n"},
        {"the posting failed", log1 + kurt, "%", false, 1,
         "quillon: 1 match: 1 reported, 0 messages posted into area 42\n"},
        {"many dropped", many, "@", false, 0,
         "quillon: 0 matches: 0 reported, 0 messages posted into area 42; 7 matches dropped, "
         "their callers not in USERS.BBS (Gone Number0 at 10:01, Gone Number1 at 11:01, Gone "
         "Number2 at 12:01, Gone Number3 at 13:01, Gone Number4 at 14:01 and 2 more)\n"},
        {"a record in other letters",
         jane + log1 + doenitz,
         "!",
         false,
         0,
         "quillon: 1 match: 1 reported, 0 messages posted into area 42; 2 matches dropped, their "
         "callers not in USERS.BBS (Jane Doe at 20:01; record 3 is JANE DOE: names are compared "
         "with letter case, Jane Doenitz at 21:01)\n",
         {{"Sam Sysop", ""}, {"Tom Lee", ""}, {"John Smith", "Jo"}, {"JANE DOE", "jd"}}},
        {"at most three of them",
         many,
         "!",
         false,
         0,
         "quillon: 0 matches: 0 reported, 0 messages posted into area 42; 7 matches dropped, "
         "their callers not in USERS.BBS (Gone Number0 at 10:01; record 0 is GONE NUMBER0: names "
         "are compared with letter case, Gone Number1 at 11:01, Gone Number2 at 12:01; record 2 "
         "is gone number2: names are compared with letter case, Gone Number3 at 13:01; record 3 "
         "is GONE NUMBER3: names are compared with letter case, Gone Number4 at 14:01 and 2 "
         "more)\n",
         {{"GONE NUMBER0", ""},
          {"GONE NUMBER", ""},
          {"gone number2", ""},
          {"GONE NUMBER3", ""},
          {"GONE NUMBER4", ""}}},
    };
    for (auto &c : cases) {
        minibbs b(c.log, "Paged Sysop", c.mode, c.users);
        // Mode "%" is left without the area's files on purpose: that is what makes its posting
        // fail after the report.
        if (c.area) emptyarea(b);
        outs r = runq(b);
        EXPECT_EQ(r.status, c.status) << c.name;
        // Just the end is compared, since warnings or the cause of a failed posting may stand
        // before the tally.
        ASSERT_TRUE(r.err.ends_with(c.tally)) << c.name << "\n" << r.err;
    }
}

TEST(guard, the_drive_map)
{
    tmpdir d;
    minibbs b(log1, "Paged Sysop");
    // Just the log is on drive C:; the BBS's directory stays relative, so the summary and the user
    // files work even while the drive leads nowhere.
    b.settings({"C:\\BBS.LOG", "BBS\\", "42", "Y", "!", "N", "N", "Paged Sysop"});
    mkdir((b.d / "cfg").c_str(), 0777);
    mkdir((b.d / "cfg/quillon").c_str(), 0777);
    putfile(b.d / "cfg/quillon/drives", "# the emulator's drive\nC: " + d.path + "/nowhere\n");
    outs r = runq(b);
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES(summary("Y", "!", "N", "N", "Paged Sysop", "C:\\BBS.LOG") +
                     "Error Opening C:\\BBS.LOG\n\r",
                 r.out);
    // The warning about the mapping comes before the failed open, and the open error shows both
    // the DOS path and the path it was turned into.
    EXPECT_EQ(r.err, "quillon: cfg/quillon/drives:2: C: is mapped to " + d.path +
                         "/nowhere, which does not exist\n"
                         "quillon: C:\\BBS.LOG (" +
                         d.path + "/nowhere/BBS.LOG): No such file or directory\n");

    // "~/" is the home directory.
    mkdir((d / "drive").c_str(), 0777);
    // The file is in lower case and the setting says C:\BBS.LOG, so letter case must not matter
    // below a mapped drive either.
    putfile(d / "drive/bbs.log", log1);
    putfile(b.d / "cfg/quillon/drives", "C: ~/drive\n");
    // HOME is set for this run alone, so "~/drive" leads to the test's own directory and not to
    // that of whoever runs the tests.
    r = runboth(b.d.path, "q", "HOME=" + quote(d.path));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_BYTES(summary("Y", "!", "N", "N", "Paged Sysop", "C:\\BBS.LOG") + report1, r.out);
}

// Standard output and standard error sent to one file, as a cron line does: every line in
// the order it was said, a report's line before the failure that follows it, the tally last.
TEST(guard, both_streams_in_one_file_keep_their_order)
{
    const std::string head = summary("Y", "@", "N", "N", "Paged Sysop");
    // The position's note stands between the summary and the first report, and the dry run's note
    // before the summary. With q.log on a full disk the report is on the screen but counts as 0
    // reported, and the run ends before posting the message that mode "@" would have sent.
    struct {
        const char *name, *args;
        bool fulllog; // q.log on /dev/full
        int status;
        std::string all;
    } cases[] = {
        {"a dry run", "--dry-run q", false, 0,
         "quillon: dry run: nothing is written\n" + head + report1 +
             "would post BBS\\MSG\\AREA1\\MSGH042.BBS #1: to Sam Sysop, from John Smith, "
             "\"Paged Sysop 14-Dec-26 18:05\"\n"
             "quillon: 1 match: 1 reported, 1 message would be posted into area 42\n"},
        {"the first --new run", "--new --from-start q", false, 0,
         head +
             "quillon: q.pos holds no position yet: taking BBS\\BBS.LOG from its start "
             "(--from-start)\n" +
             report1 + "quillon: 1 match: 1 reported, 1 message posted into area 42\n"},
        {"BASE.log on a full disk", "q", true, 1,
         head + report1 +
             "Error Writing q.log\n\rquillon: q.log: No space left on device\n"
             "quillon: 1 match: 0 reported (1 report could not be written to q.log), 0 "
             "messages posted into area 42\n"},
    };
    for (auto &c : cases) {
        minibbs b(log1, "Paged Sysop", "@");
        if (c.fulllog) {
            // /dev/full can be opened but each write to it fails with "No space left on device",
            // so this reaches the failed write and not a failed open.
            ASSERT_EQ(symlink("/dev/full", (b.d / "q.log").c_str()), 0);
        }
        // "2>&1" comes after ">all.txt", so both streams share one open file and one offset and
        // their bytes land in the order they are written. Text held back in a buffer on one stream
        // would show up here in the wrong place.
        runresult r = runcmd(b.d.path, std::string("{ XDG_CONFIG_HOME=cfg " QUILLON_SH " ") +
                                           c.args + " >all.txt 2>&1; }");
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_BYTES(c.all, getfile(b.d / "all.txt")) << c.name;
    }
}

TEST(guard, the_dry_run_on_the_demo_changes_nothing)
{
    tmpdir d;
    const std::string mkdemo = MKDEMO_SH " ";
    // Two demo trees from the same script, so that the real run cannot change what the dry run is
    // given or what is compared afterwards.
    ASSERT_EQ(runcmd(d.path, mkdemo + "dry && " + mkdemo + "real").status, 0);
    auto before = tree(d / "dry");
    // This later setting replaces runboth's "cfg", so the configuration is looked for below the
    // demo's own directory.
    outs dry = runboth(d / "dry", "--dry-run demo", "XDG_CONFIG_HOME=.");
    outs real = runboth(d / "real", "demo", "XDG_CONFIG_HOME=.");
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(tree(d / "dry"), before) << "not a byte changed under the demo tree";
    EXPECT_TRUE(dry.err.starts_with("quillon: dry run: nothing is written\n")) << dry.err;

    // Collects the lines that contain the given text, in their order. Text after the last LF is
    // left out, which drops the lone CR that a final report leaves behind.
    auto lines = [](const std::string &out, const std::string &has) {
        std::vector<std::string> got;
        size_t at = 0, nl;
        while ((nl = out.find('\n', at)) != std::string::npos) {
            std::string l = out.substr(at, nl - at);
            if (l.starts_with("\r")) l.erase(0, 1); // after a report's "\n\r"
            if (l.find(has) != std::string::npos) got.push_back(l);
            at = nl + 1;
        }
        return got;
    };
    EXPECT_EQ(lines(dry.out, " matched "), lines(real.out, " matched "));
    // Two empty lists would be equal too, so this makes sure that the comparison above had matches
    // to compare.
    ASSERT_FALSE(lines(real.out, " matched ").empty());

    // One line per message the real run posted, with the number, names and subject it got.
    std::string h = getfile(d / "real/drive_c/bbs/msg/area1/msgh042.bbs");
    std::vector<std::string> want;
    // Each header is 186 bytes, so the one at offset 372 is message 372 / 186 + 1 = 3. The names
    // and the subject are stored as a length byte followed by the text: to at 41, from at 77,
    // subject at 113. The casts keep a length above 127 from turning negative. The whole file is
    // listed, so this holds only while the demo starts with an empty area.
    for (size_t o = 0; o + 186 <= h.size(); o += 186)
        want.push_back("would post C:\\BBS\\MSG\\AREA1\\MSGH042.BBS #" +
                       std::to_string(o / 186 + 1) + ": to " +
                       h.substr(o + 42, (unsigned char)h[o + 41]) + ", from " +
                       h.substr(o + 78, (unsigned char)h[o + 77]) + ", \"" +
                       h.substr(o + 114, (unsigned char)h[o + 113]) + "\"");
    EXPECT_EQ(lines(dry.out, "would post "), want);
}

TEST(guard, the_dry_run_fails_where_the_run_would)
{
    // With the report flag "N", mode "@" is still expected to show the match on the screen before
    // the message it would post. A failure at q.log comes before the report's line, a failure at
    // the area's files after it.
    struct {
        const char *name;
        std::string mode, logf;
        std::function<void(const minibbs &)> setup;
        int status;
        std::string out; // the end of standard output
    } cases[] = {
        {"an area file missing in mode %", "%", "Y",
         [](const minibbs &b) {
             emptyarea(b);
             std::remove((b.d / fstpath).c_str());
         },
         1, report1 + "Error Opening BBS\\MSG\\MSGFAST.BBS\n"},
        {"BASE.log cannot be appended to", "@", "Y",
         [](const minibbs &b) { mkdir((b.d / "q.log").c_str(), 0777); }, 1,
         "Error Opening q.log\n\r"},
        {"a damaged area", "&", "Y",
         [](const minibbs &b) {
             emptyarea(b);
             // 100 bytes are less than one header of 186, so no message number can be worked out
             // from the file's size.
             putfile(b.d / hdrpath, std::string(100, '\0'));
         },
         1, report1 + "Error Writing BBS\\MSG\\AREA1\\MSGH042.BBS\n"},
        {"mode @ would create the area", "@", "N", nullptr, 0,
         report1 + "would post BBS\\MSG\\AREA1\\MSGH042.BBS #1: to Sam Sysop, from John Smith, "
                   "\"Paged Sysop 14-Dec-26 18:05\"\n"},
        {"the next numbers of an area of two messages", "&", "Y",
         [](const minibbs &b) {
             emptyarea(b);
             // 372 bytes are two whole headers, so the next messages are #3 and #4: mode "&" posts
             // one to the sysop and one to the caller.
             putfile(b.d / hdrpath, std::string(372, '\0'));
         },
         0,
         report1 +
             "would post BBS\\MSG\\AREA1\\MSGH042.BBS #3: to Sam Sysop, from John Smith, "
             "\"Paged Sysop 14-Dec-26 18:05\"\n" +
             "would post BBS\\MSG\\AREA1\\MSGH042.BBS #4: to John Smith, from Sam Sysop, "
             "\"Paged Sysop 14-Dec-26 18:05\"\n"},
        {"a header file that is a device, which numbers every message 1", "&", "Y",
         [](const minibbs &b) {
             emptyarea(b);
             // emptyarea() has just made this file, and symlink() fails on a name that exists.
             // Behind the link the size stays 0 whatever is written, so both messages are number
             // 1.
             std::remove((b.d / hdrpath).c_str());
             ASSERT_EQ(symlink("/dev/null", (b.d / hdrpath).c_str()), 0);
         },
         0,
         report1 +
             "would post BBS\\MSG\\AREA1\\MSGH042.BBS #1: to Sam Sysop, from John Smith, "
             "\"Paged Sysop 14-Dec-26 18:05\"\n" +
             "would post BBS\\MSG\\AREA1\\MSGH042.BBS #1: to John Smith, from Sam Sysop, "
             "\"Paged Sysop 14-Dec-26 18:05\"\n"},
    };
    for (auto &c : cases) {
        minibbs b(log1, "Paged Sysop", c.mode);
        b.settings({"BBS\\BBS.LOG", "BBS\\", "42", c.logf, c.mode, "N", "N", "Paged Sysop"});
        if (c.setup) c.setup(b);
        auto before = tree(b.d.path);
        // The dry run goes first on the same BBS, because the real run below may change files. The
        // tree comparison between them also shows that the real run starts from the untouched
        // state.
        outs dry = runq(b, "--dry-run q");
        EXPECT_EQ(dry.status, c.status) << c.name;
        EXPECT_TRUE(dry.out.ends_with(c.out)) << c.name << "\n" << dry.out;
        EXPECT_EQ(tree(b.d.path), before) << c.name;
        EXPECT_EQ(runq(b).status, c.status) << "the real run: " << c.name;
    }
    // Status 2 marks a wrong command line, as opposed to status 1 for a run that failed.
    minibbs b(log1, "Paged Sysop");
    EXPECT_EQ(runq(b, "--dry-run").status, 2) << "no base name";
    EXPECT_EQ(runq(b, "--dry-run --mark q").status, 2) << "--mark writes, a dry run does not";
}

// --dry-run --missed: after the dry run's own lines, a line of the log for each reason it
// was no match, in the log's order; the real match and a line far from one are not listed.
// Nothing is written, and --missed without --dry-run is a usage error.
TEST(guard, the_dry_run_lists_its_near_misses)
{
    // The line is 84 bytes long: 8 for the time, 64 of filler and 12 for " Paged Sysop". A cut
    // after byte 79 falls right behind "Paged ", so neither piece holds the whole search string.
    const std::string cut = "+ 18:05 " + std::string(64, 'x') + " Paged Sysop";
    const std::string log = "+ 09:59 Paged Sysop early\n"
                            "---------- 14-Dec-26\n"
                            "+ 10:00 User: Kurt Vogel at 2400\n"
                            "+ 10:01 Paged Sysop\n"
                            "---------- 14-Dec-26\n"
                            "+ 10:05 Paged Sysop too\n"
                            "+ 18:02 User: John Smith at 2400\n"
                            "+ 18:03\tpaged sysop \xe9t\xe9\n"
                            "+ 18:04 a b c d e f g h Paged Sysop\r\n" +
                            cut + "\n" +
                            "+ 18:06 Paged Sysop\n"
                            "+ 18:07 Logged off\n"
                            "+ 18:08 Paged Sysops lower: paged";
    minibbs b(log, "Paged Sysop", "@");
    auto before = tree(b.d.path);
    outs dry = runq(b, "--dry-run --missed q");
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(tree(b.d.path), before);
    std::string tail = "John Smith matched \"Paged Sysop\" on 14-Dec-26 at 18:06\n\r"
                       "would post BBS\\MSG\\AREA1\\MSGH042.BBS #1: to Sam Sysop, from John Smith, "
                       "\"Paged Sysop 14-Dec-26 18:06\"\n"
                       "John Smith matched \"Paged Sysop\" on 14-Dec-26 at 18:08\n\r"
                       "would post BBS\\MSG\\AREA1\\MSGH042.BBS #2: to Sam Sysop, from John Smith, "
                       "\"Paged Sysop 14-Dec-26 18:08\"\n"
                       "missed line 1 (outside a caller's section): + 09:59 Paged Sysop early\n"
                       "missed line 4 (caller not in USERS.BBS): + 10:01 Paged Sysop\n"
                       "missed line 6 (outside a caller's section): + 10:05 Paged Sysop too\n"
                       "missed line 8 (letter case): + 18:03\\x09paged sysop \\xE9t\\xE9\n"
                       "missed line 9 (past the tenth word): + 18:04 a b c d e f g h Paged Sysop\n"
                       "missed line 10 (cut at byte 79): " +
                       cut + "\n";
    // The summary's last lines are part of the comparison, so nothing may stand between the
    // summary and the first match.
    EXPECT_TRUE(dry.out.ends_with("Sysop Alias: Sysie\nBBS main node number: 2:250/17.0\n" + tail))
        << dry.out;
    // Kurt Vogel's line appears in both places: as dropped in this tally and as a miss on standard
    // output.
    EXPECT_EQ(dry.err, "quillon: dry run: nothing is written\nquillon: 2 matches: 2 reported, 2 "
                       "messages would be posted into area 42; 1 match dropped, its caller not in "
                       "USERS.BBS (Kurt Vogel at 10:01)\n");
    // Without --missed the dry run lists none of them.
    outs plain = runq(b, "--dry-run q");
    EXPECT_EQ(plain.out.find("missed line"), std::string::npos);
    EXPECT_TRUE(plain.out.ends_with("#2: to Sam Sysop, from John Smith, \"Paged Sysop 14-Dec-26 "
                                    "18:08\"\n"))
        << plain.out;
    outs bad = runq(b, "--missed q");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_TRUE(bad.err.starts_with("quillon: --missed goes with --dry-run, and not with --new\n"))
        << bad.err;
    EXPECT_EQ(tree(b.d.path), before);
}

// --new and --follow find out before the scan whether they can post, as the dry run does,
// and end without reporting anything: a run restarted after each failure would otherwise
// report the same match into BASE.log every time. A plain run keeps its order (it reports,
// then fails at the posting), and mode "!" checks nothing new.
TEST(guard, new_and_follow_find_out_before_they_report)
{
    const std::string h = "BBS\\MSG\\AREA1\\MSGH042.BBS", f = "BBS\\MSG\\MSGFAST.BBS";
    // The path in brackets is the one looked for on disk. Parts that exist are spelled as they are
    // there, and a missing part as the settings have it: "AREA1" when the directory is gone,
    // "area1" when just the file is.
    struct {
        const char *name, *mode;
        std::function<void(const minibbs &)> setup;
        std::string out, err; // the end of standard output; standard error after the warnings
        int status;           // of --new and --follow: 3 where no restart mends it
    } cases[] = {
        {"the area's directory missing", "@",
         [](const minibbs &b) { fs::remove_all(b.d / "bbs/msg/area1"); },
         "Error Opening " + h + "\n",
         "quillon: " + h + " (bbs/msg/AREA1/MSGH042.BBS): No such file or directory\n", 1},
        {"the header file missing in mode %", "%",
         [](const minibbs &b) {
             emptyarea(b);
             std::remove((b.d / hdrpath).c_str());
         },
         "Error Opening " + h + "\n",
         "quillon: " + h + " (bbs/msg/area1/MSGH042.BBS): No such file or directory\n", 1},
        {"a header cut short", "&",
         [](const minibbs &b) {
             emptyarea(b);
             // 200 bytes are one header of 186 and 14 bytes over, the number the error message
             // gives.
             putfile(b.d / hdrpath, std::string(200, '\0'));
         },
         "Error Writing " + h + "\n",
         "quillon: " + h + " ends in 14 bytes that are not a whole header; nothing was posted\n",
         1},
        {"an index entry past the headers", "@",
         [](const minibbs &b) {
             emptyarea(b);
             putfile(b.d / hdrpath, std::string(186, '\0'));
             // The entry's bytes 4 and 5 hold 0x2a = 42, the area, and bytes 6 and 7 the message
             // number 2, low byte first, while the header file above holds one message. The length
             // 8 is given because the literal starts with a zero byte.
             putfile(b.d / fstpath, std::string("\0\0\0\0\x2a\0\x02\0", 8));
         },
         "Error Writing " + f + "\n",
         "quillon: " + f + " holds entry 1 of area 42 numbered 2, but " + h +
             " holds 1 header; nothing was posted\n",
         3},
    };
    // From the log's start: the match it holds would be reported if the area were found
    // out only at the posting.
    for (auto &c : cases)
        for (const char *args : {"--new --from-start q", "--follow --from-start q",
                                 "--dry-run --new --from-start q"}) {
            std::string name = std::string(c.name) + ", " + args;
            minibbs b(log1, "Paged Sysop", c.mode);
            // With a line already in q.log, the tree comparison below also notices a report added
            // to it or the file being emptied.
            putfile(b.d / "q.log", "earlier\r\n");
            c.setup(b);
            auto before = tree(b.d.path);
            // A --follow that missed the fault would wait for new lines without end. The timeout
            // stops it, and its own exit status then fails the check below.
            outs r = runboth(b.d.path, args, "timeout 20");
            EXPECT_EQ(r.status, c.status) << name << "\n" << r.err;
            EXPECT_TRUE(r.out.ends_with(c.out)) << name << "\n" << r.out;
            EXPECT_EQ(r.out.find(" matched "), std::string::npos) << name << "\n" << r.out;
            EXPECT_TRUE(r.err.ends_with(c.err)) << name << "\n" << r.err;
            // Only the base's note of the header, which keeps the partial header refused (a
            // dry run writes not even that).
            auto after = tree(b.d.path);
            bool noted =
                c.out.starts_with("Error Writing " + h) && !std::string(args).starts_with("--dry");
            // erase() returns how many entries it took out, so one call checks whether the note is
            // there and removes it, leaving the rest to be compared with the state before.
            EXPECT_EQ(after.erase("q.hdr"), noted ? 1u : 0u) << name;
            EXPECT_EQ(after, before) << "nothing written: " << name;

            // The plain run reports the match first, as it always did.
            if (std::string(args) != "--new --from-start q") continue;
            outs plain = runq(b);
            // A plain run ends with 1 even for the fault that gives --new and --follow status 3.
            EXPECT_EQ(plain.status, 1) << name;
            EXPECT_TRUE(plain.out.ends_with(report1 + c.out)) << name << "\n" << plain.out;
        }

    // Mode "!" posts nothing, so an area that could not be posted into does not matter.
    minibbs b(log1, "Paged Sysop", "!");
    // The whole message directory goes, not just one file, and the run must still report its match
    // and end with 0.
    fs::remove_all(b.d / "bbs/msg");
    outs r = runq(b, "--new --from-start q");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with(report1)) << r.out;
}

// With --new the dry run reads the position and leaves it: the next real --new run takes the
// same lines, and each run tells its tally.
TEST(guard, the_dry_run_with_new_leaves_the_position)
{
    minibbs b(log1, "Paged Sysop", "@");
    // This run stores the position at the end of the log and posts message #1, so the later match
    // must become #2.
    outs r = runq(b, "--new --from-start q");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.ends_with("quillon: 1 match: 1 reported, 1 message posted into area 42\n"))
        << r.err;
    // The file is written anew, but its old text is unchanged at the front, so the stored position
    // still points at the first of the three new lines.
    putfile(b.d / "bbs/bbs.log",
            log1 + "---------- 15-Dec-26\n+ 09:00 User: John Smith\n+ 09:01 Paged Sysop\n");
    auto before = tree(b.d.path);
    outs dry = runq(b, "--dry-run --new q");
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(tree(b.d.path), before);
    const std::string second = "John Smith matched \"Paged Sysop\" on 15-Dec-26 at 09:01\n\r";
    EXPECT_TRUE(dry.out.ends_with(second +
                                  "would post BBS\\MSG\\AREA1\\MSGH042.BBS #2: to Sam Sysop, from "
                                  "John Smith, \"Paged Sysop 15-Dec-26 09:01\"\n"))
        << dry.out;
    EXPECT_TRUE(
        dry.err.ends_with("quillon: 1 match: 1 reported, 1 message would be posted into area 42\n"))
        << dry.err;
    // If the dry run had moved the position, this run would find no new lines and report nothing.
    outs real = runq(b, "--new q");
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_TRUE(real.out.ends_with(second)) << real.out;
}

// Gives -1 for a missing file, so that an expected size of 0 means a file that exists and is
// empty.
static off_t sizeof_(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// An area that the run's later messages fill: the dry run shows the messages the real run
// posts and then fails where it does, with the same messages and exit status. The files
// are made sparse to their sizes.
TEST(guard, the_dry_run_fills_the_area_as_the_run_would)
{
    const std::string three = log1 + "+ 18:06 Paged Sysop\n+ 18:07 Paged Sysop\n";
    // 65534 headers leave room for #65535, the largest number 16 bits can hold, and the message
    // after it must fail. In mode "&" that is already the second message of the single match. In
    // the third case the first message's text fits into the last 100 bytes and the second one's
    // does not.
    struct {
        const char *name, *mode;
        std::string log;
        off_t hdr, txt;
    } cases[] = {
        {"an area of 65534 messages, three matches", "@", three, 65534 * 186, 0},
        {"an area of 65534 messages, two messages a match", "&", log1, 65534 * 186, 0},
        {"a text file 100 bytes short of 4 GiB", "@", three, 0, 4294967295 - 100},
    };
    for (auto &c : cases) {
        outs got[2];
        // Index 0 is the real run and 1 the dry run, each on a fresh BBS of the same sizes, since
        // the real run changes its area.
        for (int dry = 0; dry < 2; dry++) {
            minibbs b(c.log, "Paged Sysop", c.mode);
            emptyarea(b);
            // truncate() also lengthens a file, and the added part reads as zeros without being
            // written.
            ASSERT_EQ(truncate((b.d / hdrpath).c_str(), c.hdr), 0);
            ASSERT_EQ(truncate((b.d / txtpath).c_str(), c.txt), 0);
            got[dry] = runq(b, dry ? "--dry-run q" : "q");
            if (!dry) continue;
            EXPECT_EQ(sizeof_(b.d / hdrpath), c.hdr) << c.name;
            EXPECT_EQ(sizeof_(b.d / txtpath), c.txt) << c.name;
            EXPECT_EQ(sizeof_(b.d / fstpath), 0) << c.name;
            EXPECT_FALSE(fileexists(b.d / "q.log")) << c.name;
        }
        outs &real = got[0], &dry = got[1];
        EXPECT_EQ(real.status, 1) << c.name;
        EXPECT_EQ(dry.status, 1) << c.name;
        EXPECT_TRUE(real.out.ends_with("Error Writing " +
                                       std::string(c.txt ? "BBS\\MSG\\AREA1\\MSGT042.BBS\n"
                                                         : "BBS\\MSG\\AREA1\\MSGH042.BBS\n")))
            << c.name << real.out;
        // The dry run's screen is the real one's with a line for each message posted.
        std::string shown = dry.out, would;
        // Moves each "would post" line with its line feed from the dry run's screen into would.
        // What is left must be the real run's screen byte for byte.
        for (size_t at; (at = shown.find("would post ")) != std::string::npos;) {
            size_t nl = shown.find('\n', at);
            would += shown.substr(at, nl + 1 - at);
            shown.erase(at, nl + 1 - at);
        }
        EXPECT_BYTES(real.out, shown) << c.name;
        // 65534 headers make the next message #65535; the text file's case starts with an empty
        // header file, so its first is #1. Exactly one line is expected, as the second message is
        // the one that fails.
        std::string number = c.hdr ? "#65535" : "#1";
        EXPECT_EQ(would, "would post BBS\\MSG\\AREA1\\MSGH042.BBS " + number +
                             ": to Sam Sysop, from John Smith, \"Paged Sysop 14-Dec-26 18:05\"\n")
            << c.name;
        // Its standard error is the real one's after its first line, and its tally says
        // "would be posted".
        const std::string first = "quillon: dry run: nothing is written\n";
        ASSERT_TRUE(dry.err.starts_with(first)) << dry.err;
        std::string err = dry.err.substr(first.size());
        size_t w = err.find(" would be posted into area");
        // The 9 characters are " would be" with its leading space, so "1 message would be posted
        // into" becomes "1 message posted into", as the real run says it.
        if (w != std::string::npos) err.erase(w, 9);
        EXPECT_EQ(err, real.err) << c.name;
    }
}
