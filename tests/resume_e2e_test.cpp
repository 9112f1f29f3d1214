// Runs that go on where the last one stopped, through the real binary: --new, --mark,
// BASE.pos damaged or for another log, the lock, logs replaced, rotated or copied.
#include "calls.h"

#include "msgarea.h"
#include "pos/posfile.h"
#include "pos/slots.h"

#include <fcntl.h>
#include <functional>
#include <sys/file.h>

// One run: standard output and standard error apart.
struct runboth {
    std::string out, err;
    int status;
};

static runboth runq(const minibbs &b, const std::string &args)
{
    std::string err = b.d / "stderr";
    runresult r = run("cd " + quote(b.d.path) + " && XDG_CONFIG_HOME=cfg " QUILLON_SH " " + args +
                      " 2>" + quote(err));
    return {r.out, getfile(err), r.status};
}

// Reports on the screen end in LF CR; the entries in q.log end in CR LF.
static std::string report(const std::string &who, const std::string &date, const std::string &time)
{
    return who + " matched \"Paged Sysop\" on " + date + " at " + time + "\n\r";
}

// Without a position --new starts at the end of the log's complete lines, with the section
// state there, and takes only what the log gains; --from-start takes such a log from its
// start, and changes nothing once there is a position. A plain run reads everything.
TEST(resume, first_run_starts_at_the_end_then_takes_what_was_added)
{
    const std::string open = "---------- 15-Dec-26\n+ 19:00 User: Anna Maria Berg at 9600\n";
    minibbs b(call1 + open, "Paged Sysop", "!", callers);
    runboth r = runq(b, "--new q");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reports(r.out), "") << "nothing old";
    EXPECT_EQ(untallied(r.err), "quillon: q.pos holds no position yet: starting at the end of "
                                "BBS\\BBS.LOG (--from-start takes it from its start)\n");
    EXPECT_TRUE(fileexists(b.d / "q.pos"));

    r = runq(b, "q --new");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reports(r.out), "");
    EXPECT_EQ(untallied(r.err), "");

    // The call open at the end goes on: its caller and date carry over.
    append(b, "+ 19:05 Paged Sysop\n");
    r = runq(b, "--new --from-start q");
    EXPECT_EQ(reports(r.out), report("Anna Maria Berg", "15-Dec-26", "19:05"));
    EXPECT_EQ(untallied(r.err), "") << "--from-start changes nothing where there is a position";
    EXPECT_EQ(getfile(b.d / "q.log"), "Anna Maria Berg matched \"Paged Sysop\" on 15-Dec-26 at "
                                      "19:05\r\n+ 19:05 Paged Sysop      \r\n");

    // A plain run still reads everything, and leaves the position alone.
    std::string pos = getfile(b.d / "q.pos");
    r = runq(b, "q");
    EXPECT_EQ(reports(r.out), report("John Smith", "14-Dec-26", "18:01") +
                                  report("Anna Maria Berg", "15-Dec-26", "19:05"));
    EXPECT_EQ(getfile(b.d / "q.pos"), pos);

    // --from-start takes a log without a position whole, once.
    minibbs c(call1, "Paged Sysop", "!", callers);
    r = runq(c, "--new --from-start q");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reports(r.out), report("John Smith", "14-Dec-26", "18:01"));
    EXPECT_EQ(untallied(r.err), "quillon: q.pos holds no position yet: taking BBS\\BBS.LOG from "
                                "its start (--from-start)\n");
    r = runq(c, "--new --from-start q");
    EXPECT_EQ(reports(r.out), "");
    EXPECT_EQ(untallied(r.err), "");
}

// The section that a run stops in goes on in the next: its date and caller carry over.
TEST(resume, a_section_across_runs_and_an_unfinished_line)
{
    struct {
        std::string first, second, want;
    } cases[] = {
        {"---------- 14-Dec-26\n+ 18:00 User: John Smith\n", "+ 18:01 Paged Sysop\n",
         report("John Smith", "14-Dec-26", "18:01")},
        {"---------- 14-Dec-26\n+ 18:00 User: John Smith\n+ 18:01 Paged Sy", "sop\n",
         report("John Smith", "14-Dec-26", "18:01")},
        {"---------- 14-Dec-26\n+ 18:00 User: John Smith\n+ 18:01 Paged Sysop\r", "\n",
         report("John Smith", "14-Dec-26", "18:01")},
        {"---------- 14-Dec-26\n+ 18:00 User: Jo", "hn Smith\n+ 18:01 Paged Sysop\n",
         report("John Smith", "14-Dec-26", "18:01")},
        {"---------- 14-Dec-26\n+ 18:00 User: John Smith\n---------- 15-Dec-26\n",
         "+ 18:01 Paged Sysop\n", ""},
        // A long line: its 79-character pieces match each by itself.
        {"---------- 14-Dec-26\n+ 18:00 User: John Smith\n+ 18:01 Paged Sysop " +
             std::string(59, 'x') + "+ 18:02 Paged Sysop",
         " and more\n",
         report("John Smith", "14-Dec-26", "18:01") + report("John Smith", "14-Dec-26", "18:02")},
    };
    for (auto &c : cases) {
        minibbs b(c.first, "Paged Sysop", "!", callers);
        runboth r = runq(b, "--new --from-start q");
        EXPECT_EQ(r.status, 0) << r.err;
        std::string got = reports(r.out);
        append(b, c.second);
        r = runq(b, "--new q");
        EXPECT_EQ(r.status, 0) << r.err;
        got += reports(r.out);
        r = runq(b, "q");
        EXPECT_EQ(got, reports(r.out)) << "the chain gives what one full run gives: " << c.first;
        EXPECT_EQ(got, c.want) << c.first;
    }
}

TEST(resume, mark_starts_from_the_end)
{
    minibbs b(call1 + "+ 18:02 Paged Sy", "Paged Sysop", "@", callers);
    putfile(b.d / "q.pos", "damaged");
    runboth r = runq(b, "--mark q");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Position kept in q.pos: BBS\\BBS.LOG at offset " +
                         std::to_string(call1.size()) + "\n");
    EXPECT_EQ(untallied(r.err), "");
    EXPECT_FALSE(fileexists(b.d / hdrpath)) << "nothing is posted";
    EXPECT_FALSE(fileexists(b.d / "q.log"));

    append(b, "sop\n" + call2);
    r = runq(b, "q --new");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reports(r.out), report("John Smith", "14-Dec-26", "18:02") +
                                  report("Anna Maria Berg", "15-Dec-26", "19:05"));
    EXPECT_EQ(getfile(b.d / hdrpath).size(), 2u * 186) << "two matches, one message each";
}

// The text of the first slot of a position file.
static std::string slottext(const std::string &file)
{
    std::string text, why;
    uint64_t seq;
    EXPECT_TRUE(readslot(file.data(), text, seq, why)) << why;
    return text;
}

TEST(resume, damaged_or_foreign_position_file)
{
    minibbs probe(call1, "Paged Sysop");
    ASSERT_EQ(runq(probe, "--mark q").status, 0);
    std::string good = getfile(probe.d / "q.pos");
    ASSERT_EQ(good.size(), (size_t)posfilesize);
    auto replace = [](std::string t, const std::string &from, const std::string &to) {
        return t.replace(t.find(from), from.size(), to);
    };
    // The file's first slot edited, with its checksum made right again.
    auto edit = [&](const std::string &from, const std::string &to) {
        return makeslot(replace(slottext(good), from, to), 1) + blankslot();
    };
    // The same position in a file of the first version, one text without the kept bytes.
    std::string first = replace(slottext(good), "position 3", "position 1");
    first = first.substr(0, first.find("kept "));
    struct {
        const char *name;
        std::string pos; // "/" for a directory
        std::string why;
    } cases[] = {
        {"empty", "", "not a Quillon position file"},
        {"garbage", "\x01\x02\x03", "not a Quillon position file"},
        {"cut short", good.substr(0, slotsize), "cut short or grown: 4096 bytes, not 8192"},
        {"a later version", replace(good, "position 3", "position 4"),
         "written by another version"},
        {"a slot torn", replace(good, "offset ", "offsex "),
         "neither of its two slots is whole (slot 1: its checksum does not agree; slot 2: no "
         "sequence number and checksum at its end)"},
        {"a bad number", edit("offset ", "offset x"), "slot 1: line 3: a number expected"},
        {"a bad number, first version", replace(first, "offset ", "offset x"),
         "line 3: a number expected"},
        {"a directory", "/", "a directory, not a file"},
    };
    for (auto &c : cases) {
        minibbs b(call1, "Paged Sysop", "@", callers);
        if (c.pos == "/")
            mkdir((b.d / "q.pos").c_str(), 0777);
        else
            putfile(b.d / "q.pos", c.pos);
        runboth r = runq(b, "--new q");
        EXPECT_EQ(r.status, 3) << c.name << ": no restart mends it";
        std::string said = reports(r.out);
        EXPECT_EQ(said.rfind("Error in q.pos: ", 0), 0u) << c.name << ": " << said;
        EXPECT_NE(said.find(c.why + ""), std::string::npos) << c.name << ": " << said;
        EXPECT_EQ(said.substr(said.size() - 2), "\n\r") << c.name;
        EXPECT_NE(r.err.find("quillon: q.pos: delete it, or run \"quillon --mark q\", to start "
                             "over\n"),
                  std::string::npos)
            << c.name << ": " << r.err;
        EXPECT_FALSE(fileexists(b.d / hdrpath)) << c.name << ": nothing is posted";
        EXPECT_EQ(getfile(b.d / "q.log"), "") << c.name;
        if (c.pos != "/") {
            EXPECT_EQ(getfile(b.d / "q.pos"), c.pos) << c.name << ": left as it was";
        }
    }
}

// BASE.cfg names a log at another path than the one BASE.pos holds the position in (item 1
// changed between two runs): what the old log gained since is taken while it is found, then
// the new log from its end, or from its start with --from-start; never a failure.
TEST(resume, a_log_at_another_path)
{
    const std::string head = "quillon: q.cfg names another log now: BBS\\OTHER.LOG, not "
                             "BBS\\BBS.LOG, in which q.pos holds the position; ";
    const std::string end = "from its end (--from-start takes it from its start)\n";
    struct {
        const char *name, *args;
        bool oldthere; // the old log still at its path
        std::string want, said;
    } cases[] = {
        {"the old log there", "--new q", true, report("John Smith", "14-Dec-26", "18:07"),
         head + "what BBS\\BBS.LOG gained since is taken first, then BBS\\OTHER.LOG " + end},
        {"the old log there, --from-start", "--new --from-start q", true,
         report("John Smith", "14-Dec-26", "18:07") +
             report("Anna Maria Berg", "15-Dec-26", "19:05"),
         head + "what BBS\\BBS.LOG gained since is taken first, then BBS\\OTHER.LOG from its "
                "start (--from-start)\n"},
        {"the old log gone", "--new q", false, "",
         head + "that log is not found any more, so BBS\\OTHER.LOG is taken " + end},
    };
    for (auto &c : cases) {
        minibbs b(call1, "Paged Sysop", "@", callers);
        ASSERT_EQ(runq(b, "--mark q").status, 0) << c.name;
        append(b, "+ 18:07 Paged Sysop\n");
        if (!c.oldthere) std::remove((b.d / "bbs/bbs.log").c_str());
        putfile(b.d / "bbs/other.log", call2);
        b.settings({"BBS\\OTHER.LOG", "BBS\\", "42", "Y", "@", "N", "N", "Paged Sysop"});
        runboth r = runq(b, c.args);
        EXPECT_EQ(r.status, 0) << c.name << r.out << r.err;
        EXPECT_EQ(reports(r.out), c.want) << c.name;
        EXPECT_EQ(untallied(r.err), c.said) << c.name;
        EXPECT_NE(getfile(b.d / "q.pos").find("log BBS\\\\OTHER.LOG\n"), std::string::npos)
            << c.name << ": the position is in the new log";
        append(b, "+ 19:09 Paged Sysop\r\n", "bbs/other.log");
        r = runq(b, "--new q");
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(reports(r.out), report("Anna Maria Berg", "15-Dec-26", "19:09")) << c.name;
        EXPECT_EQ(untallied(r.err), "") << c.name;
        EXPECT_EQ(messages(b), count(c.want, " matched ") + 1) << c.name << ": nothing twice";
    }
}

// --quiet: a run that finds nothing prints nothing; one that finds a match prints the
// report alone. Notices of what was handled without loss are left out; a warning that asks
// the sysop to act and a failure are said as ever.
TEST(resume, quiet)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    ASSERT_EQ(runq(b, "--mark q").status, 0);
    runboth r = runq(b, "--new --quiet q");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    append(b, call2);
    r = runq(b, "--quiet --new q");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, report("Anna Maria Berg", "15-Dec-26", "19:05"));
    EXPECT_EQ(r.err, "");

    // A rotation, the old log's rest taken: not told.
    append(b, "+ 19:07 Paged Sysop\r\n");
    std::rename((b.d / "bbs/bbs.log").c_str(), (b.d / "bbs/bbs.1").c_str());
    putfile(b.d / "bbs/bbs.log", call1);
    r = runq(b, "--new --quiet q");
    EXPECT_EQ(r.out, report("Anna Maria Berg", "15-Dec-26", "19:07") +
                         report("John Smith", "14-Dec-26", "18:01"));
    EXPECT_EQ(r.err, "");

    // Another run holding the lock: this one leaves without a word.
    int fd = open((b.d / "q.cfg").c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    append(b, "+ 18:02 Paged Sysop\n");
    r = runq(b, "--new --quiet q");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    close(fd);

    // A flag that is neither Y nor N asks the sysop to act; a failure is said.
    b.settings({"BBS\\BBS.LOG", "BBS\\", "42", "Y", "@", "y", "N", "Paged Sysop"});
    r = runq(b, "--new --quiet q");
    EXPECT_EQ(r.out, report("John Smith", "14-Dec-26", "18:02"));
    EXPECT_EQ(r.err,
              "quillon: q.cfg: the private flag (item 6) is \"y\"; only \"Y\" turns it on\n");
    std::remove((b.d / "bbs/bbs.log").c_str());
    r = runq(b, "--new --quiet q");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error Opening BBS\\BBS.LOG\n\r");
    EXPECT_NE(r.err.find("quillon: BBS\\BBS.LOG (bbs/BBS.LOG): No such file or directory\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(messages(b), 4u);

    // A plain run without it is as ever: the summary and the tally.
    r = runq(b, "q");
    EXPECT_NE(r.out.find("BBS main node number: "), std::string::npos);
}

TEST(resume, position_in_the_same_log_named_otherwise)
{
    minibbs b(call1, "Paged Sysop", "!", callers);
    ASSERT_EQ(runq(b, "--new q").status, 0);
    b.settings({"bbs/BBS.log", "BBS\\", "42", "Y", "!", "N", "N", "Paged Sysop"});
    runboth r = runq(b, "--new q");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(reports(r.out), "");
}

TEST(resume, a_run_holding_the_lock_makes_the_other_leave)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    int fd = open((b.d / "q.cfg").c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    for (const char *opt : {"--new", "--mark"}) {
        runboth r = runq(b, std::string(opt) + " q");
        EXPECT_EQ(r.status, 0) << opt;
        EXPECT_EQ(r.out, "") << opt << ": it leaves at once";
        EXPECT_EQ(untallied(r.err),
                  "quillon: another run of q holds the lock on q.cfg and takes the new "
                  "lines; this one leaves\n")
            << opt;
        EXPECT_FALSE(fileexists(b.d / "q.pos")) << opt;
        EXPECT_FALSE(fileexists(b.d / hdrpath)) << opt;
    }
    close(fd);
    EXPECT_EQ(reports(runq(b, "--new --from-start q").out),
              report("John Smith", "14-Dec-26", "18:01"));
}

// Two runs started at the same moment on a log with many matches: every match is posted
// once, whichever run takes it.
TEST(resume, two_runs_at_once)
{
    std::string log = "---------- 14-Dec-26\n+ 18:00 User: John Smith\n";
    for (int i = 0; i < 400; i++) log += "+ " + std::to_string(i) + " Paged Sysop\n";
    minibbs b(log, "Paged Sysop", "@", callers);
    ASSERT_EQ(runq(b, "--mark q").status, 0);
    append(b, log);
    std::string cmd = "cd " + quote(b.d.path) + " && export XDG_CONFIG_HOME=cfg; (";
    cmd += QUILLON_SH " --new q >out1 2>err1 & " QUILLON_SH " --new q >out2 2>err2 & wait)";
    ASSERT_EQ(run(cmd).status, 0);
    EXPECT_EQ(getfile(b.d / hdrpath).size(), 400u * 186);
    std::string err = getfile(b.d / "err1") + getfile(b.d / "err2");
    EXPECT_TRUE(err == "" || err.find("holds the lock") != std::string::npos) << err;
}

TEST(resume, log_replaced_by_a_shorter_one)
{
    minibbs b(call1 + call1 + call1, "Paged Sysop", "!", callers);
    ASSERT_EQ(runq(b, "--new q").status, 0);
    putfile(b.d / "bbs/bbs.log", call2);
    runboth r = runq(b, "--new q");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(reports(r.out), report("Anna Maria Berg", "15-Dec-26", "19:05"));
    EXPECT_EQ(untallied(r.err), "quillon: BBS\\BBS.LOG is not the log q.pos was taken in (it was "
                                "replaced, cut or rotated): scanning it from its start\n");
    EXPECT_EQ(reports(runq(b, "--new q").out), "");
}

TEST(resume, rotation_leaves_the_old_log_beside_the_new)
{
    minibbs b(call1, "Paged Sysop", "!", callers);
    ASSERT_EQ(runq(b, "--new q").status, 0);
    // Lines the old log gained after the last run, just before it was rotated.
    append(b, "+ 18:07 Paged Sysop\n");
    std::rename((b.d / "bbs/bbs.log").c_str(), (b.d / "bbs/bbs.1").c_str());
    putfile(b.d / "bbs/bbs.log", call2);
    runboth r = runq(b, "--new q");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reports(r.out), report("John Smith", "14-Dec-26", "18:07") +
                                  report("Anna Maria Berg", "15-Dec-26", "19:05"));
    EXPECT_EQ(untallied(r.err),
              "quillon: BBS\\BBS.LOG was rotated: what bbs/bbs.1 gained since q.pos is "
              "scanned first, then the new log from its start\n");
    append(b, "+ 19:09 Paged Sysop\n");
    r = runq(b, "--new q");
    EXPECT_EQ(reports(r.out), report("Anna Maria Berg", "15-Dec-26", "19:09"));
    EXPECT_EQ(untallied(r.err), "");
}

// The new log begins with the very bytes the old one held before the position (a BBS that
// starts each log with the same banner line, a log marked while empty): the file decides,
// and the old log's rest is taken before the new log from its start.
TEST(resume, a_rotation_whose_new_log_begins_as_the_old_one_did)
{
    const std::string banner = "----------  14-Dec-26  Harbour Lights BBS, node 1\r\n";
    const std::string call = "+ 18:02:11 User: John Smith at 2400\r\n"
                             "> 18:09:30 Paged Sysop (no answer)\r\n";
    const std::string more = "> 18:12:00 Paged Sysop again\r\n";
    const std::string page1 = report("John Smith", "14-Dec-26", "18:09:30"),
                      page2 = report("John Smith", "14-Dec-26", "18:12:00");
    struct {
        const char *name;
        std::string marked, gained, next; // the log when marked, what it gained, the new log
        std::string want;
    } cases[] = {
        {"a banner line", banner, call, banner, page1},
        {"an empty log", "", banner + call, "", page1},
        {"an empty log, the new one begun", "", banner + call, banner, page1},
        {"within the first 4 KiB", banner + call, more, banner + call, page2 + page1},
    };
    for (auto &c : cases) {
        minibbs b(c.marked, "Paged Sysop", "!", callers);
        ASSERT_EQ(runq(b, "--mark q").status, 0) << c.name;
        append(b, c.gained);
        std::rename((b.d / "bbs/bbs.log").c_str(), (b.d / "bbs/bbs.1").c_str());
        putfile(b.d / "bbs/bbs.log", c.next);
        runboth r = runq(b, "--new q");
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(reports(r.out), c.want) << c.name;
        EXPECT_EQ(untallied(r.err),
                  "quillon: BBS\\BBS.LOG was rotated: what bbs/bbs.1 gained since q.pos is "
                  "scanned first, then the new log from its start\n")
            << c.name;
        EXPECT_EQ(reports(runq(b, "--new q").out), "") << c.name;
    }
}

// A log of n calls of John Smith, each a section with one page of the sysop.
static std::string calls(int n)
{
    std::string log;
    for (int i = 10; i < 10 + n; i++) {
        std::string t = std::to_string(i);
        log += "---------- 14-Dec-26\r\n+ 18:" + t + " User: John Smith at 2400\r\n+ 18:" + t +
               " Paged Sysop\r\n";
    }
    return log;
}

// Cut at its head or edited before the position, by rewriting it in place or by a new file
// moved over it: the run goes on after the last bytes taken, found again, posting nothing
// twice.
TEST(resume, a_log_trimmed_or_edited_before_the_position)
{
    const std::string log = calls(20);
    const size_t half = log.size() / 2, line = log.find('\n') + 1;
    std::string edited = log;
    edited[10] = 'X';
    struct {
        const char *name;
        std::string now; // the log before the position as it is now
        size_t cut;      // bytes cut at its head
    } cases[] = {
        {"one byte", log.substr(1), 1},
        {"one line", log.substr(line), line},
        {"half, in the middle of a line", log.substr(half), half},
        {"half, at a line's start", log.substr(log.find('\n', half) + 1), log.find('\n', half) + 1},
        {"an edit more than 256 bytes before the position", edited, 0},
    };
    for (auto &c : cases) {
        for (bool moved : {false, true}) {
            std::string name = std::string(c.name) + (moved ? ", a new file moved over it" : "");
            minibbs b(log, "Paged Sysop", "@", callers);
            ASSERT_EQ(runq(b, "--new --from-start q").status, 0) << name;
            ASSERT_EQ(getfile(b.d / hdrpath).size(), 20u * 186) << name;
            putfile(b.d / (moved ? "bbs/bbs.new" : "bbs/bbs.log"), c.now + call2);
            if (moved) std::rename((b.d / "bbs/bbs.new").c_str(), (b.d / "bbs/bbs.log").c_str());
            runboth r = runq(b, "--new q");
            EXPECT_EQ(r.status, 0) << name << r.err;
            EXPECT_EQ(reports(r.out), report("Anna Maria Berg", "15-Dec-26", "19:05")) << name;
            EXPECT_EQ(untallied(r.err),
                      "quillon: BBS\\BBS.LOG was trimmed or edited before the position in q.pos: "
                      "going on after the last bytes taken, found at offset " +
                          std::to_string(log.size() - c.cut - 256) + "\n")
                << name;
            EXPECT_EQ(getfile(b.d / hdrpath).size(), 21u * 186) << name << ": nothing twice";
            r = runq(b, "--new q");
            EXPECT_EQ(reports(r.out), "") << name;
            EXPECT_EQ(untallied(r.err), "") << name;
        }
    }
}

// The last bytes taken edited, or found twice: no place can be told, and the log is taken
// from its start, as a replaced one is.
TEST(resume, the_last_bytes_taken_not_found_once)
{
    const std::string log = calls(20);
    std::string inside = log;
    inside[log.size() - 10] = 'X';
    struct {
        const char *name;
        std::string now;
    } cases[] = {
        {"edited among them", inside},
        {"found twice", log.substr(log.size() - 300) + log},
    };
    for (auto &c : cases) {
        minibbs b(log, "Paged Sysop", "!", callers);
        ASSERT_EQ(runq(b, "--new q").status, 0) << c.name;
        putfile(b.d / "bbs/bbs.log", c.now);
        runboth r = runq(b, "--new q");
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(untallied(r.err), "quillon: BBS\\BBS.LOG is not the log q.pos was taken in (it "
                                    "was replaced, cut or rotated): scanning it from its start\n")
            << c.name;
        EXPECT_EQ(reports(r.out), reports(runq(b, "q").out)) << c.name << ": all of it";
    }
}

// A copy of the log put in its place (as a remount of a share can renumber files): the
// content decides, nothing is posted again.
TEST(resume, same_content_under_another_inode)
{
    minibbs b(call1 + call2, "Paged Sysop", "@", callers);
    ASSERT_EQ(runq(b, "--new --from-start q").status, 0);
    size_t posted = getfile(b.d / hdrpath).size();
    std::string log = getfile(b.d / "bbs/bbs.log");
    std::remove((b.d / "bbs/bbs.log").c_str());
    putfile(b.d / "bbs/x", "another file takes the old inode number");
    putfile(b.d / "bbs/bbs.log", log);
    runboth r = runq(b, "--new q");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(reports(r.out), "");
    EXPECT_EQ(untallied(r.err), "");
    EXPECT_EQ(getfile(b.d / hdrpath).size(), posted);
    append(b, "+ 19:09 Paged Sysop\n");
    EXPECT_EQ(reports(runq(b, "--new q").out), report("Anna Maria Berg", "15-Dec-26", "19:09"));
}

TEST(resume, byte_26_ends_the_text)
{
    minibbs b(call1 + "\x1a" + call2, "Paged Sysop", "!", callers);
    std::string said = "quillon: BBS\\BBS.LOG: a byte 26 at offset " +
                       std::to_string(call1.size()) +
                       " ends its readable text; the lines after it are never read\n";
    runboth r = runq(b, "--new --from-start q");
    EXPECT_EQ(reports(r.out), report("John Smith", "14-Dec-26", "18:01"));
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    append(b, call2);
    r = runq(b, "--new q");
    EXPECT_EQ(reports(r.out), "");
    EXPECT_EQ(untallied(r.err), said);

    // A byte 26 in the last, unfinished line ends that line: it is taken.
    minibbs c(call1 + "+ 18:02 Paged Sysop\x1a", "Paged Sysop", "!", callers);
    r = runq(c, "--new --from-start q");
    EXPECT_EQ(reports(r.out), report("John Smith", "14-Dec-26", "18:01") +
                                  report("John Smith", "14-Dec-26", "18:02"));
    EXPECT_EQ(r.err.find("byte 26"), std::string::npos) << "nothing after it: " << r.err;
}

// A base whose name leaves no room for the temporary's: the message names the temporary.
TEST(resume, position_file_that_cannot_be_written)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    std::string base(246, 'q'), pos = base + ".pos";
    ASSERT_EQ(rename((b.d / "q.cfg").c_str(), (b.d / (base + ".cfg")).c_str()), 0);
    ASSERT_EQ(rename((b.d / "q.lgc").c_str(), (b.d / (base + ".lgc")).c_str()), 0);
    runboth r = runq(b, "--new " + base);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(reports(r.out), "Error Writing " + pos + "\n\r");
    std::string said = "quillon: " + pos + ".tmp.";
    size_t at = r.err.find(said);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(at + said.size() + 6, 21), ": File name too long\n") << r.err;
    EXPECT_FALSE(fileexists(b.d / hdrpath)) << "found before anything is posted";
    EXPECT_FALSE(fileexists(b.d / pos));
    r = runq(b, "--mark " + base);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error Writing " + pos + "\n\r");
}

// What a killed run or an older version left beside BASE.pos (a FIFO, a dangling link, a
// stale temporary, a directory) neither hangs nor stops a run, and is left as it was.
TEST(resume, leftovers_beside_the_position_file)
{
    minibbs b(call1, "Paged Sysop", "!", callers);
    ASSERT_EQ(mkfifo((b.d / "q.pos.new").c_str(), 0666), 0);
    ASSERT_EQ(symlink("nowhere", (b.d / "q.pos.tmp.AbCd12").c_str()), 0);
    putfile(b.d / "q.pos.tmp.xYz789", "quillon position 1\nlog BBS\\BBS.LOG\n");
    ASSERT_EQ(mkdir((b.d / "q.pos.tmp.QQQQQQ").c_str(), 0777), 0);
    runboth r = runq(b, "--new --from-start q");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reports(r.out), report("John Smith", "14-Dec-26", "18:01"));
    append(b, call2);
    r = runq(b, "--new q");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reports(r.out), report("Anna Maria Berg", "15-Dec-26", "19:05"));
    struct stat st;
    EXPECT_TRUE(lstat((b.d / "q.pos.new").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(lstat((b.d / "q.pos.tmp.AbCd12").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_FALSE(fileexists(b.d / "nowhere"));
    EXPECT_EQ(getfile(b.d / "q.pos.tmp.xYz789"), "quillon position 1\nlog BBS\\BBS.LOG\n");
    EXPECT_TRUE(lstat((b.d / "q.pos.tmp.QQQQQQ").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// Runs logrotate on the log of b with the directives of its block.
static void logrotate(const minibbs &b, const std::string &directives)
{
    std::string conf = b.d / "logrotate.conf";
    putfile(conf, (b.d / "bbs/bbs.log") + " {\n" + directives + "\n}\n");
    chmod(conf.c_str(), 0644);
    runresult r = run("logrotate -f -s " + quote(b.d / "logrotate.state") + " " + quote(conf));
    ASSERT_EQ(r.status, 0) << r.out;
}

// What each way of rotating or trimming the log between two runs gives the second run: the
// lines gained before it and after it, each once, or a loss said on standard error.
TEST(resume, rotations_and_trims_between_two_runs)
{
    const std::string gained = "+ 18:07 Paged Sysop\n", later = call1;
    const std::string r07 = report("John Smith", "14-Dec-26", "18:07"),
                      r09 = report("John Smith", "14-Dec-26", "18:01"),
                      r19 = report("Anna Maria Berg", "15-Dec-26", "19:05");
    auto sh = [](const minibbs &b, const std::string &cmd) {
        ASSERT_EQ(run("cd " + quote(b.d / "bbs") + " && " + cmd).status, 0) << cmd;
    };
    struct {
        const char *name;
        std::function<void(const minibbs &)> change; // after gained was appended
        std::string want;
        const char *said; // a part of what the second run says on standard error
    } cases[] = {
        {"copytruncate",
         [&](const minibbs &b) {
             logrotate(b, "copytruncate\nrotate 5");
             append(b, call2);
         },
         r07 + r19, "was copied and cut: what its copy"},
        {"copytruncate, grown past the position again",
         [&](const minibbs &b) {
             logrotate(b, "copytruncate\nrotate 5");
             append(b, call2 + call2 + call2);
         },
         r07 + r19 + r19 + r19, "was copied and cut"},
        {"copytruncate twice",
         [&](const minibbs &b) {
             logrotate(b, "copytruncate\nrotate 5");
             append(b, call2);
             logrotate(b, "copytruncate\nrotate 5");
             append(b, later);
         },
         r07 + r19 + r09, "bbs.log.1 was rotated after q.pos was taken"},
        {"create twice",
         [&](const minibbs &b) {
             logrotate(b, "create\nrotate 5");
             append(b, call2);
             logrotate(b, "create\nrotate 5");
             append(b, later);
         },
         r07 + r19 + r09, "bbs.log.1 was rotated after q.pos was taken"},
        {"create, dated names, three times",
         [&](const minibbs &b) {
             sh(b, "mv bbs.log bbs.log-20270101 && : >bbs.log");
             append(b, call2);
             sh(b, "mv bbs.log bbs.log-20270102 && : >bbs.log");
             append(b, call2);
             sh(b, "mv bbs.log bbs.log-20270103 && : >bbs.log");
             append(b, later);
         },
         r07 + r19 + r19 + r09, "bbs.log-20270102 was rotated"},
        {"compress without delaycompress",
         [&](const minibbs &b) {
             logrotate(b, "create\ncompress\nrotate 5");
             append(b, call2);
         },
         r19, "bbs.log.1.gz is compressed"},
        {"the rotated log deleted",
         [&](const minibbs &b) {
             logrotate(b, "create\nrotate 0");
             append(b, call2);
         },
         r19, "may be lost: the file that position is in"},
        {"sed -i.bak", [&](const minibbs &b) { sh(b, "sed -i.bak 1,2d bbs.log"); }, r07,
         "was trimmed or edited"},
        {"perl -i.bak",
         [&](const minibbs &b) {
             sh(b, "perl -i.bak -ne 'print if $. > 2' bbs.log");
             append(b, later);
         },
         r07 + r09, "was trimmed or edited"},
        {"mv, tail", [&](const minibbs &b) { sh(b, "mv bbs.log old && tail -n +3 old >bbs.log"); },
         r07, "was trimmed or edited"},
        {"a sysop's copy, then a rotation",
         [&](const minibbs &b) {
             sh(b, "cp bbs.log bbs.log.bak");
             logrotate(b, "create\nrotate 5");
             append(b, call2);
         },
         r07 + r19, "was rotated: what"},
        {"a rotation, then a sysop's copy",
         [&](const minibbs &b) {
             logrotate(b, "create\nrotate 5");
             append(b, call2);
             sh(b, "cp bbs.log bbs.log.bak");
         },
         r07 + r19, "was rotated: what"},
    };
    // More than the last bytes taken, so that a trim of the first lines leaves them.
    std::string marked;
    for (int i = 0; i < 6; i++)
        marked += "---------- 14-Dec-26\n+ 17:1" + std::to_string(i) + " User: John Smith\n";
    marked += call1;
    for (auto &c : cases) {
        minibbs b(marked, "Paged Sysop", "!", callers);
        ASSERT_EQ(runq(b, "--mark q").status, 0) << c.name;
        append(b, gained);
        c.change(b);
        runboth r = runq(b, "--new q");
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(reports(r.out), c.want) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(reports(runq(b, "--new q").out), "") << c.name;
    }
}

// A BBS that keeps its log open writes to the rotated file until it opens the new one: what
// the rotated file gains is taken by the runs after, each line once, until the file is gone
// or has stayed unchanged for lateidle seconds.
TEST(resume, a_bbs_that_writes_to_its_rotated_log)
{
    const std::string r07 = report("John Smith", "14-Dec-26", "18:07"),
                      r08 = report("John Smith", "14-Dec-26", "18:08"),
                      r09 = report("John Smith", "14-Dec-26", "18:09"),
                      r19 = report("Anna Maria Berg", "15-Dec-26", "19:05"),
                      r20 = report("Anna Maria Berg", "15-Dec-26", "19:20");
    minibbs b(call1, "Paged Sysop", "!", callers);
    ASSERT_EQ(runq(b, "--mark q").status, 0);
    append(b, "+ 18:07 Paged Sysop\n");
    std::rename((b.d / "bbs/bbs.log").c_str(), (b.d / "bbs/bbs.log.1").c_str());
    putfile(b.d / "bbs/bbs.log", call2);
    EXPECT_EQ(reports(runq(b, "--new q").out), r07 + r19);
    // Written to the renamed file after the run, an unfinished line left for the next.
    append(b, "+ 18:08 Paged Sysop\n+ 18:09 Paged", "bbs/bbs.log.1");
    runboth r = runq(b, "--new q");
    EXPECT_EQ(reports(r.out), r08) << r.err;
    append(b, " Sysop\n", "bbs/bbs.log.1");
    append(b, "+ 19:20 Paged Sysop\r\n");
    EXPECT_EQ(reports(runq(b, "--new q").out), r09 + r20);
    EXPECT_EQ(reports(runq(b, "--new q").out), "");

    // Unchanged since a run lateidle seconds ago: given up, and a line written later is not
    // taken.
    LogPos p;
    PosFile pf;
    std::string why;
    ASSERT_EQ(readpos((b.d / "q.pos").c_str(), p, pf, why), pos_read) << why;
    ASSERT_NE(p.late.ino, 0u) << "the rotated log is remembered";
    p.late.seen -= 301;
    putfile(b.d / "q.pos", makeslot(formatpos(p), 1) + blankslot());
    EXPECT_EQ(reports(runq(b, "--new q").out), "");
    ASSERT_EQ(readpos((b.d / "q.pos").c_str(), p, pf, why), pos_read) << why;
    EXPECT_EQ(p.late.ino, 0u) << "given up";
    append(b, "+ 18:10 Paged Sysop\n", "bbs/bbs.log.1");
    EXPECT_EQ(reports(runq(b, "--new q").out), "");

    // Gone: given up at the next run.
    minibbs c(call1, "Paged Sysop", "!", callers);
    ASSERT_EQ(runq(c, "--mark q").status, 0);
    std::rename((c.d / "bbs/bbs.log").c_str(), (c.d / "bbs/bbs.log.1").c_str());
    putfile(c.d / "bbs/bbs.log", call2);
    EXPECT_EQ(reports(runq(c, "--new q").out), r19);
    std::remove((c.d / "bbs/bbs.log.1").c_str());
    r = runq(c, "--new q");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(untallied(r.err), "");
    ASSERT_EQ(readpos((c.d / "q.pos").c_str(), p, pf, why), pos_read) << why;
    EXPECT_EQ(p.late.ino, 0u) << "given up";
}
