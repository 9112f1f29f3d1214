// Scanner runs in report-only mode through the real binary: the screen and BASE.log.
#include "calls.h"

#include "lookup/userindex.h"

// Five downloads, of which three count for GAMES.ZIP. The one at 07:00:00 follows a separator with
// no caller named yet, and the one at 07:13:00 differs in case. The line at 18:05:12 has extra
// blanks inside it, which the scan must reduce to one before it compares.
static const std::string daylog = "----------  14-Dec-26  Quillon BBS, node 1\r\n"
                                  "+ 18:02:11 User: John Smith at 2400 baud\r\n"
                                  "+ 18:02:40 Read mail in area 3\r\n"
                                  "+ 18:05:12 Downloaded:    GAMES.ZIP  (112k)\r\n"
                                  "+ 18:09:30 Logged off\r\n"
                                  "----------  15-Dec-26  Quillon BBS, node 1\r\n"
                                  "+ 07:00:00 Downloaded: GAMES.ZIP by nobody\r\n"
                                  "+ 07:10:01 NewUser: Anna Maria Berg at 9600\r\n"
                                  "+ 07:12:44 Downloaded: GAMES.ZIP\r\n"
                                  "+ 07:13:00 Downloaded: games.zip\r\n"
                                  "+ 07:14:00 Downloaded: GAMES.ZIP again\r\n";

TEST(scanrun, reports_on_screen_and_in_the_log)
{
    minibbs b(daylog, "Downloaded:   GAMES.ZIP", "!",
              {{"Sam Sysop", ""}, {"Anna Maria Berg", "Anna"}, {"John Smith", "Jo"}});
    putfile(b.d / "q.log", "earlier run\r\n");
    runresult r = b.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES("John Smith matched \"Downloaded: GAMES.ZIP\" on 14-Dec-26 at 18:05:12\n\r"
                 "Anna Maria Berg matched \"Downloaded: GAMES.ZIP\" on 15-Dec-26 at 07:12:44\n\r"
                 "Anna Maria Berg matched \"Downloaded: GAMES.ZIP\" on 15-Dec-26 at 07:14:00\n\r",
                 reports(r.out));
    EXPECT_BYTES("earlier run\r\n"
                 "John Smith matched \"Downloaded: GAMES.ZIP\" on 14-Dec-26 at 18:05:12\r\n"
                 "+ 18:05:12 Downloaded: GAMES.ZIP (112k)     \r\n"
                 "Anna Maria Berg matched \"Downloaded: GAMES.ZIP\" on 15-Dec-26 at 07:12:44\r\n"
                 "+ 07:12:44 Downloaded: GAMES.ZIP      \r\n"
                 "Anna Maria Berg matched \"Downloaded: GAMES.ZIP\" on 15-Dec-26 at 07:14:00\r\n"
                 "+ 07:14:00 Downloaded: GAMES.ZIP again     \r\n",
                 getfile(b.d / "q.log"));
}

TEST(scanrun, lf_log_and_byte_26)
{
    std::string lf;
    for (char c : daylog)
        if (c != '\r') lf += c;
    minibbs b(lf + "\x1a"
                   "+ 09:00:00 User: John Smith\n+ 09:00:01 Downloaded: GAMES.ZIP\n",
              "Downloaded: GAMES.ZIP", "!", {{"John Smith", ""}});
    runresult r = b.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES("John Smith matched \"Downloaded: GAMES.ZIP\" on 14-Dec-26 at 18:05:12\n\r",
                 reports(r.out));
}

TEST(scanrun, report_flag_off_shows_nothing)
{
    minibbs b(daylog, "Downloaded: GAMES.ZIP", "!", {{"John Smith", ""}});
    b.settings({"BBS\\BBS.LOG", "BBS\\", "42", "y", "!", "N", "N", "Downloaded: GAMES.ZIP"});
    runresult r = b.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(reports(r.out), "");
    EXPECT_EQ(getfile(b.d / "q.log"), "");
}

// Which record a match is attributed to, by the names in USERS.BBS: the longest contained
// as whole words, of equal lengths the first.
TEST(scanrun, lookup_takes_the_longest_whole_word_name)
{
    std::string log = "---------- 1-Jan-27\n+ 10:00 User: John Smith\n+ 10:01 hit\n";
    struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>> users;
        std::string found; // "" when no report
    } cases[] = {
        {"whole name", {{"Jane Doe", ""}, {"John Smith", ""}}, "John Smith"},
        {"part of the name", {{"John", ""}}, "John"},
        {"never the reverse", {{"John Smithson", ""}}, ""},
        {"case counts", {{"JOHN SMITH", ""}}, ""},
        {"the longest wins", {{"Smith", ""}, {"John Smith", ""}}, "John Smith"},
        {"never inside a word", {{"John Smit", ""}, {"ohn", ""}}, ""},
        {"an empty name never matches",
         {{"Jane", ""}, {"", "x"}, {"John Smith", ""}},
         "John Smith"},
        {"nor does a blank one", {{"   ", "x"}, {"John Smith", ""}}, "John Smith"},
        {"only unused slots", {{"", ""}, {"  ", "x"}, {std::string(1, '\0'), ""}}, ""},
        {"a name with a line feed cannot match", {{"John\nSmith", ""}}, ""},
        {"no users", {}, ""},
    };
    for (auto &c : cases) {
        minibbs b(log, "hit", "!", c.users);
        runresult r = b.run();
        std::string want =
            c.found.empty() ? "" : c.found + " matched \"hit\" on 1-Jan-27 at 10:01\n\r";
        EXPECT_EQ(reports(r.out), want) << c.name;
    }
}

TEST(scanrun, every_record_of_a_large_user_file)
{
    std::string users;
    for (int i = 0; i < 40000; i++) users += userrec("Caller " + std::to_string(i), "");
    users += userrec("John Smith", "Jo");
    minibbs b("---------- 1-Jan-27\n+ 10:00 User: John Smith\n+ 10:01 hit\n", "hit");
    putfile(b.d / "bbs/users.bbs", users);
    runresult r = b.run();
    EXPECT_EQ(reports(r.out), "John Smith matched \"hit\" on 1-Jan-27 at 10:01\n\r");
}

// USERS.BBS as given records followed by zero bytes up to size, without taking the disk.
static void sparseusers(const std::string &path, const std::string &records, long long size)
{
    // The records are written first because truncate then extends the file with a hole, which
    // reads as zero bytes but takes up no blocks.
    putfile(path, records);
    // ASSERT_EQ needs a function returning void, and it leaves only this helper. The calling test
    // goes on and fails on its own checks.
    ASSERT_EQ(truncate(path.c_str(), (off_t)size), 0) << path;
}

// A user file too large for the index is walked from its first record, with the results the
// index gives. Two matches, one sentence on standard error before the tally. A record equal to
// the caller's name ends the walk: callers in the first records of 200 GB of records are found
// at once, where indexing the file, or looking past them for a longer name, would read it all.
static const std::string tally2 = "quillon: 2 matches: 2 reported, 0 messages posted into area "
                                  "42\n";

TEST(scanrun, user_files_too_large_for_the_index)
{
    const std::string log = "---------- 1-Jan-27\n+ 10:00 User: John Smith\n+ 10:01 hit\n"
                            "---------- 2-Jan-27\n+ 11:00 User: Bob Berg\n+ 11:01 hit\n";
    const std::string toolarge = "quillon: BBS\\USERS.BBS is too large for the index; every lookup "
                                 "reads it from the start\n";
    struct {
        const char *name;
        long long size;
        std::string bob; // the second record's name
        std::string err;
    } cases[] = {
        {"200 GB", 200ll << 30, "Bob Berg", toolarge},
        // Bob Berg is found as Bob once the walk has read to the end: the zero bytes after
        // the two records are unused slots.
        {"one byte over", indexmax + 1, "Bob", toolarge},
        {"over, ending inside a record", indexmax + 64, "Bob", toolarge},
    };
    for (auto &c : cases) {
        minibbs b(log, "hit");
        sparseusers(b.d / "bbs/users.bbs", userrec("John Smith", "Jo") + userrec(c.bob, "B"),
                    c.size);
        runresult r =
            runcmd(b.d.path, "{ XDG_CONFIG_HOME=cfg timeout 20 " QUILLON_SH " q 2>err.txt; }");
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(reports(r.out), "John Smith matched \"hit\" on 1-Jan-27 at 10:01\n\r" + c.bob +
                                      " matched \"hit\" on 2-Jan-27 at 11:01\n\r")
            << c.name;
        EXPECT_EQ(getfile(b.d / "err.txt"), c.err + tally2) << c.name;
    }
}

// A file at the index's limit is indexed and gives the same results; where memory does not
// hold its index, it is walked instead.
TEST(scanrun, user_file_at_the_index_limit)
{
    const std::string log = "---------- 1-Jan-27\n+ 10:00 User: John Smith\n+ 10:01 hit\n"
                            "---------- 2-Jan-27\n+ 11:00 User: Bob Berg\n+ 11:01 hit\n";
    const std::string found = "John Smith matched \"hit\" on 1-Jan-27 at 10:01\n\r"
                              "Bob matched \"hit\" on 2-Jan-27 at 11:01\n\r";
    // The sanitizer's shadow memory takes no address-space limit, nor does an emulator's own
    // memory and code cache.
#if defined(__SANITIZE_ADDRESS__)
    const bool unlimited = true;
#else
    const bool unlimited = *QUILLON_EMULATOR != 0;
#endif
    struct {
        const char *name, *limit;
        std::string err;
    } cases[] = {
        {"indexed", "", ""},
        {"no memory for the index", "ulimit -v 150000 && ",
         "quillon: BBS\\USERS.BBS is too large for the index; every lookup reads it from the "
         "start\n"},
    };
    minibbs b(log, "hit");
    sparseusers(b.d / "bbs/users.bbs", userrec("John Smith", "Jo") + userrec("Bob", "B"), indexmax);
    for (auto &c : cases) {
        if (unlimited && *c.limit) continue;
        runresult r =
            runcmd(b.d.path, std::string("{ ") + c.limit +
                                 "XDG_CONFIG_HOME=cfg timeout 60 " QUILLON_SH " q 2>err.txt; }");
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(reports(r.out), found) << c.name;
        EXPECT_EQ(getfile(b.d / "err.txt"), c.err + tally2) << c.name;
    }
}

TEST(scanrun, odd_user_files)
{
    std::string log = "---------- 1-Jan-27\n+ 10:00 User: John Smith\n+ 10:01 hit\n";
    std::string longname = "\xff" + std::string(200, 'J'); // length byte 255
    std::string rec40 = userrec("x", "");
    rec40[0] = 40; // a name running into the alias field
    struct {
        const char *name;
        std::string users;
        std::string report;
    } cases[] = {
        {"short last record", userrec("Jane", "") + userrec("John", "").substr(0, 10),
         "John matched \"hit\" on 1-Jan-27 at 10:01\n\r"},
        {"a length byte and nothing more is an empty name, found for no one",
         std::string(1, '\x04'), ""},
        {"length byte 255 reads on into the next record", longname + std::string(55, 'J'), ""},
        {"length byte 40", rec40, ""},
        {"garbage", std::string(1000, '\x07'), ""},
    };
    for (auto &c : cases) {
        minibbs b(log, "hit");
        putfile(b.d / "bbs/users.bbs", c.users);
        runresult r = b.run();
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(reports(r.out), c.report) << c.name;
    }
}

TEST(scanrun, bad_logs)
{
    std::string junk;
    // A fixed seed gives the same garbage in each run, so a failure can be repeated. Unsigned
    // arithmetic wraps without undefined behaviour, and the byte is taken from bit 16 up because
    // the low bits of such a generator repeat after short periods.
    unsigned v = 7;
    for (int i = 0; i < 300000; i++) {
        v = v * 1103515245 + 12345;
        junk += (char)(v >> 16);
    }
    struct {
        const char *name;
        std::string log;
    } cases[] = {
        {"empty", ""},
        {"garbage", junk},
        {"only separators", std::string(5000, '-')},
        {"only naming lines",
         [] {
             // Naming lines with no name at all alternate with names of one part, so the name is
             // set again and again without a separator or an ordinary line between.
             std::string s;
             for (int i = 0; i < 3000; i++) s += "+ 1 User:\n+ 1 NewUser: a\n";
             return s;
         }()},
        {"one long line", std::string(1000, 'h') + "\n"},
    };
    for (auto &c : cases) {
        // An empty search matches every line of a section, which takes as many of these lines as
        // possible past the search. The check is only that the run ends normally; what it prints
        // is not compared.
        minibbs b(c.log, "");
        runresult r = b.run();
        EXPECT_EQ(r.status, 0) << c.name;
    }
}
