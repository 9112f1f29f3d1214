// --exec through the real binary: the match's variables in the command's environment, text
// of the log and of USERS.BBS that reaches the command as data and never runs, the command's
// descriptors, signals and process group, commands that fail or outlive their time, the dry
// run's show, and a follow that runs the command for each line and lets it end on a stop.
#include "bgrun.h"
#include "calls.h"
#include "msgarea.h"

#include <dirent.h>
#include <map>

// quillon with the arguments (the command quoted for the shell by the caller), in the BBS's
// directory; its standard error in err.
static runresult quillon(const minibbs &b, const std::string &args, std::string &err,
                         const std::string &env = "")
{
    runresult r = runcmd(b.d.path, "{ " + env + " XDG_CONFIG_HOME=cfg " QUILLON_SH " " + args +
                                       " 2>err.txt; }");
    err = getfile(b.d / "err.txt");
    return r;
}

// The command that keeps its whole environment: env.bin gains its variables, each ended by
// a zero byte, and "end" after them.
static const std::string keepenv = "env -0 >>env.bin; printf 'end\\0' >>env.bin";

// The environments the command was run with, in order.
static std::vector<std::map<std::string, std::string>>
environments(const minibbs &b, std::vector<int> *dups = nullptr)
{
    std::vector<std::map<std::string, std::string>> runs(1);
    std::string all = getfile(b.d / "env.bin");
    if (all == "<missing>") return {};
    int dup = 0;
    for (size_t at = 0, end; at < all.size(); at = end + 1) {
        end = all.find('\0', at);
        if (end == std::string::npos) end = all.size();
        std::string v = all.substr(at, end - at);
        if (v == "end") {
            if (dups) dups->push_back(dup);
            dup = 0;
            runs.emplace_back();
            continue;
        }
        size_t eq = v.find('=');
        if (runs.back().count(v.substr(0, eq))) dup++;
        runs.back()[v.substr(0, eq)] = v.substr(eq + 1);
    }
    runs.pop_back();
    return runs;
}

static const std::string twocalls =
    "---------- 14-Dec-26\n+ 18:00 User: John Smith at 2400\n+ 18:01 Paged Sysop\n"
    "---------- 15-Dec-26\r\n+ 19:00 User: Kurt Vogel at 9600\r\n+ 19:01 Paged Sysop\r\n"
    "---------- 15-Dec-26\r\n+ 19:20 User: Anna Maria Berg at 9600\r\n"
    "+ 19:21 Paged Sysop now\r\n";

// Every variable of each match, the messages as the mode posts them; a match whose caller is
// not in USERS.BBS runs nothing; the rest of Quillon's environment passes on, a variable of
// the same name replaced.
TEST(exec, the_variables_of_each_match)
{
    struct {
        const char *mode;
        const char *first, *second; // QUILLON_MESSAGES
    } cases[] = {{"&", "1 2", "3 4"}, {"@", "1", "2"}, {"!", "", ""}};
    for (auto &c : cases) {
        minibbs b(twocalls, "Paged Sysop", c.mode, callers);
        emptyarea(b);
        std::string err;
        runresult r = quillon(b, "--exec " + quote(keepenv) + " q", err,
                              "QUILLON_KEEP=kept QUILLON_NAME=stale QUILLON_MESSAGES=9");
        EXPECT_EQ(r.status, 0) << c.mode << err;
        std::vector<int> dups;
        auto runs = environments(b, &dups);
        ASSERT_EQ(runs.size(), 2u) << c.mode;
        std::map<std::string, std::string> want[2] = {
            {{"QUILLON_BASE", "q"},
             {"QUILLON_LOG", "BBS\\BBS.LOG"},
             {"QUILLON_SEARCH", "Paged Sysop"},
             {"QUILLON_CALLER", "John Smith"},
             {"QUILLON_NAME", "John Smith"},
             {"QUILLON_ALIAS", "Jo"},
             {"QUILLON_DATE", "14-Dec-26"},
             {"QUILLON_TIME", "18:01"},
             {"QUILLON_LINE", "+ 18:01 Paged Sysop      "},
             {"QUILLON_AREA", "42"},
             {"QUILLON_MESSAGES", c.first},
             {"QUILLON_KEEP", "kept"}},
            {{"QUILLON_BASE", "q"},
             {"QUILLON_LOG", "BBS\\BBS.LOG"},
             {"QUILLON_SEARCH", "Paged Sysop"},
             {"QUILLON_CALLER", "Anna Maria Berg"},
             {"QUILLON_NAME", "Anna Maria Berg"},
             {"QUILLON_ALIAS", "A"},
             {"QUILLON_DATE", "15-Dec-26"},
             {"QUILLON_TIME", "19:21"},
             {"QUILLON_LINE", "+ 19:21 Paged Sysop now     "},
             {"QUILLON_AREA", "42"},
             {"QUILLON_MESSAGES", c.second},
             {"QUILLON_KEEP", "kept"}},
        };
        for (int i = 0; i < 2; i++) {
            std::map<std::string, std::string> got;
            for (auto &[k, v] : runs[i])
                if (k.starts_with("QUILLON_")) got[k] = v;
            EXPECT_EQ(got, want[i]) << c.mode << " run " << i;
            EXPECT_EQ(runs[i].count("PATH"), 1u) << c.mode;
            EXPECT_EQ(dups[i], 0) << c.mode << " run " << i;
        }
    }
}

// Standard output, BASE.log and the posted records are those of the same run without --exec;
// what the command prints goes to standard error.
TEST(exec, output_as_without_it)
{
    minibbs with(twocalls, "Paged Sysop", "&", callers),
        without(twocalls, "Paged Sysop", "&", callers);
    emptyarea(with);
    emptyarea(without);
    std::string err, plainerr;
    runresult a = quillon(with, "--exec 'echo said by the command' q", err);
    runresult b = quillon(without, "q", plainerr);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(count(err, "said by the command\n"), 2u) << err;
    ASSERT_NE(err.rfind("quillon: 2 matches"), std::string::npos) << err;
    EXPECT_EQ(err.substr(err.rfind("quillon: 2 matches")), plainerr) << err;
    EXPECT_BYTES(getfile(without.d / "q.log"), getfile(with.d / "q.log"));
    for (const char *f : {"bbs/msg/area1/MSGT042.BBS", "bbs/msg/MSGFAST.BBS"})
        EXPECT_BYTES(getfile(without.d / f), getfile(with.d / f)) << f;
    EXPECT_EQ(messages(with), 4u);
}

// The command runs once the match's messages are in the area and before the position after
// the match is saved, so that a crash between the two repeats the match, never loses it.
TEST(exec, runs_after_the_posting_before_the_position)
{
    minibbs b(twocalls, "Paged Sysop", "@", callers);
    std::string err;
    // The offset of BASE.pos's newer slot, the one with the higher sequence number.
    std::string newest = "awk '/^offset/ {o = $2} /^sequence/ && $2 + 0 >= s {s = $2 + 0; n = o} "
                         "END {print \"offset \" n}' q.pos";
    std::string cmd = "{ wc -c <bbs/msg/area1/MSGH042.BBS; " + newest + "; } >>seen.txt";
    EXPECT_EQ(quillon(b, "--new --from-start --exec " + quote(cmd) + " q", err).status, 0) << err;
    // The match of a caller not in USERS.BBS, between the two, wrote nothing: the position
    // after it is not made durable, the one after the first match is.
    size_t first = twocalls.find("18:01 Paged Sysop\n") + 18;
    EXPECT_EQ(getfile(b.d / "seen.txt"),
              "186\noffset 0\n372\noffset " + std::to_string(first) + "\n");
    EXPECT_NE(getfile(b.d / "q.pos").find("offset " + std::to_string(twocalls.size()) + "\n"),
              std::string::npos);
}

// The files in the directory whose names say an injection ran.
static std::string pwned(const minibbs &b)
{
    std::string got;
    DIR *d = opendir(b.d.path.c_str());
    if (!d) return "<no directory>";
    while (dirent *e = readdir(d))
        if (std::string(e->d_name).find("pwned") != std::string::npos)
            got += e->d_name + std::string(" ");
    closedir(d);
    return got;
}

// Shell syntax in the log's lines, in the caller's name and in the user record's name and
// alias reaches the command as data: quoted or not, passed on to another shell or not, none
// of it runs, and every byte arrives as it was.
TEST(exec, text_of_the_log_never_runs)
{
    // The caller's four name parts and the line of its match, each within the 79 bytes of a
    // piece and the line's ten words (">FILE" alone creates FILE in the shell), a record name
    // that the caller's name contains as its first three words, and an alias whose line feed
    // ends it as the lookup reads it.
    std::string parts = "$(>pwned1) `>pwned2`; '\"%s\xe9 \xfc&&>pwned3|>pwned4";
    std::string line =
        "+ 18:01 Paged Sysop $(>pwned5) `>pwned6`; >pwned7&& '\"%s%%\xe9\xff ;>pwned8";
    std::string name = "$(>pwned1) `>pwned2`; '\"%s\xe9", alias = "`>pwned9`\n";
    std::string log = "---------- 14-Dec-26\n+ 18:00 User: " + parts + "\n" + line + "\n";
    minibbs b(log, "Paged Sysop", "@", {{name, alias + "$(>pwned10)"}});
    std::string caller = parts, value = line + " ";
    const char *commands[] = {
        "printf '%s\\n' \"$QUILLON_LINE\" \"$QUILLON_CALLER\" >>got.txt",
        "echo $QUILLON_LINE $QUILLON_CALLER $QUILLON_NAME $QUILLON_ALIAS >/dev/null",
        "sh -c 'echo \"$QUILLON_LINE\" $QUILLON_CALLER' >/dev/null",
        "printf \"$QUILLON_LINE\" >/dev/null 2>&1; true",
    };
    for (const char *cmd : commands) {
        std::string err;
        std::remove((b.d / "env.bin").c_str());
        std::remove((b.d / "q.pos").c_str());
        EXPECT_EQ(
            quillon(b, "--exec " + quote(std::string(cmd) + "; " + keepenv) + " q", err).status, 0)
            << cmd << err;
        EXPECT_EQ(pwned(b), "") << cmd;
        auto runs = environments(b);
        ASSERT_EQ(runs.size(), 1u) << cmd << err;
        EXPECT_BYTES(value, runs[0]["QUILLON_LINE"]) << cmd;
        EXPECT_BYTES(caller, runs[0]["QUILLON_CALLER"]) << cmd;
        EXPECT_BYTES(name, runs[0]["QUILLON_NAME"]) << cmd;
        EXPECT_BYTES(alias, runs[0]["QUILLON_ALIAS"]) << cmd;
    }
    EXPECT_EQ(getfile(b.d / "got.txt"), value + "\n" + caller + "\n");
}

// The command's descriptors: standard input from /dev/null, standard output and error onto
// Quillon's standard error, nothing else (not the lock on BASE.cfg); no signal blocked or
// ignored; a process group of its own.
TEST(exec, the_command_inherits_nothing_of_quillon)
{
    minibbs b(twocalls, "Paged Sysop", "@", callers);
    std::string err;
    std::string cmd = "fds=$(ls -l /proc/self/fd); printf '%s\\n' \"$fds\" >fds.txt; grep -E "
                      "'^Sig(Blk|Ign)' /proc/self/status "
                      ">sig.txt; echo $$ $(cut -d' ' -f5 /proc/self/stat) >group.txt";
    EXPECT_EQ(quillon(b, "--new --from-start --exec " + quote(cmd) + " q", err).status, 0) << err;
    std::string fds = getfile(b.d / "fds.txt"), errfile = b.d / "err.txt";
    std::map<std::string, std::string> got;
    for (size_t at = fds.find(" -> "); at != std::string::npos; at = fds.find(" -> ", at + 1)) {
        size_t start = fds.rfind(' ', at - 1) + 1, end = fds.find('\n', at);
        got[fds.substr(start, at - start)] = fds.substr(at + 4, end - at - 4);
    }
    // The listing's own: its output into the shell, its directory.
    EXPECT_TRUE(got["1"].starts_with("pipe:")) << fds;
    EXPECT_TRUE(got["3"].starts_with("/proc/")) << fds;
    got.erase("1");
    got.erase("3");
    std::map<std::string, std::string> want = {{"0", "/dev/null"}, {"2", errfile}};
    EXPECT_EQ(got, want) << fds;
    EXPECT_EQ(getfile(b.d / "sig.txt"), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
    std::string group = getfile(b.d / "group.txt");
    size_t blank = group.find(' ');
    EXPECT_EQ(group.substr(0, blank), group.substr(blank + 1, group.size() - blank - 2)) << group;
}

// Whether the process runs (a zombie no longer does).
static bool running(const std::string &pidfile, const minibbs &b)
{
    std::string pid = getfile(b.d / pidfile);
    pid = pid.substr(0, pid.find('\n'));
    std::string stat = getfile("/proc/" + pid + "/stat");
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && stat.compare(paren + 2, 1, "Z") != 0;
}

// A command that fails, is missing, is killed or outlives its time is one line on standard
// error naming the match; the run goes on and ends with status 0, every match posted and the
// position kept after it, so nothing is tried again.
TEST(exec, commands_that_fail)
{
    struct {
        const char *cmd, *timeout, *why;
    } cases[] = {
        {"exit 3", "", "ended with status 3"},
        {"no-such-command-of-quillon-tests", "", "ended with status 127"},
        {"kill -KILL $$", "", "was ended by signal 9 (Killed)"},
        {"sleep 30 & echo $! >bg.pid; wait", "1",
         "did not end within 1 s; its process group was sent SIGTERM"},
        {"trap '' TERM; sleep 30", "1",
         "did not end within 1 s; its process group was sent SIGKILL after SIGTERM"},
    };
    for (auto &c : cases) {
        minibbs b(twocalls, "Paged Sysop", "@", callers);
        std::string err, args = std::string("--new --from-start --exec ") + quote(c.cmd);
        if (*c.timeout) args += std::string(" --exec-timeout ") + c.timeout;
        EXPECT_EQ(quillon(b, args + " q", err).status, 0) << c.cmd << err;
        EXPECT_EQ(messages(b), 2u) << c.cmd;
        for (const char *m :
             {"John Smith at 18:01 on 14-Dec-26", "Anna Maria Berg at 19:21 on 15-Dec-26"})
            EXPECT_EQ(count(err, std::string("quillon: the command for the match of ") + m + " " +
                                     c.why + "\n"),
                      1u)
                << c.cmd << "\n"
                << err;
        EXPECT_EQ(count(err, "quillon: the command for"), 2u) << err;
        // The group was stopped, not only the shell.
        if (fileexists(b.d / "bg.pid")) {
            EXPECT_TRUE(waitfor([&] { return !running("bg.pid", b); })) << c.cmd;
        }
        EXPECT_EQ(quillon(b, args + " q", err).status, 0) << c.cmd << err;
        EXPECT_EQ(count(err, "quillon: the command for"), 0u) << err;
        EXPECT_EQ(messages(b), 2u) << c.cmd;
    }
}

// What a command leaves running in the background after it ended well is left alone.
TEST(exec, background_processes_are_left_alone)
{
    minibbs b(twocalls.substr(0, twocalls.find("-------", 10)), "Paged Sysop", "@");
    std::string err;
    EXPECT_EQ(
        quillon(b, "--exec 'sleep 30 >/dev/null 2>&1 & echo $! >bg.pid' --exec-timeout 1 q", err)
            .status,
        0)
        << err;
    EXPECT_EQ(count(err, "quillon: the command for"), 0u) << err;
    EXPECT_TRUE(running("bg.pid", b));
    std::string pid = getfile(b.d / "bg.pid");
    kill(std::stoi(pid), SIGKILL);
}

// The dry run shows the command and each variable for every match, bytes outside printable
// ASCII as \xHH, and runs nothing; with --new the position stays as it was.
TEST(exec, the_dry_run_shows_what_it_would_run)
{
    std::string log = "---------- 14-Dec-26\n+ 18:00 User: John Smith at 2400\n"
                      "+ 18:01 Paged Sysop \xe9t\x01\x7f\\x\n";
    minibbs b(log + twocalls.substr(twocalls.find("---------- 15")), "Paged Sysop", "&", callers);
    emptyarea(b);
    putfile(b.d / "bbs/users.bbs", usersbbs({{"John Smith", "J\xf6"}, {"Anna Maria Berg", "A"}}));
    std::string err;
    runresult r = quillon(b, "--dry-run --exec 'touch ran\n\ttouch ran2' q", err);
    EXPECT_EQ(r.status, 0) << err;
    EXPECT_FALSE(fileexists(b.d / "ran"));
    std::string first = "would run: touch ran\\x0A\\x09touch ran2\n"
                        "QUILLON_BASE=q\n"
                        "QUILLON_LOG=BBS\\BBS.LOG\n"
                        "QUILLON_SEARCH=Paged Sysop\n"
                        "QUILLON_CALLER=John Smith\n"
                        "QUILLON_NAME=John Smith\n"
                        "QUILLON_ALIAS=J\\xF6\n"
                        "QUILLON_DATE=14-Dec-26\n"
                        "QUILLON_TIME=18:01\n"
                        "QUILLON_LINE=+ 18:01 Paged Sysop \\xE9t\\x01\\x7F\\x     \n"
                        "QUILLON_AREA=42\n"
                        "QUILLON_MESSAGES=1 2\n";
    size_t at = r.out.find("would run:");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(at, first.size()), first);
    // It follows the match's "would post" lines; the second match's numbers go on from there.
    EXPECT_NE(r.out.rfind("\"Paged Sysop 14-Dec-26 18:01\"\n", at), std::string::npos);
    EXPECT_EQ(count(r.out, "would run: "), 2u) << r.out;
    EXPECT_NE(r.out.find("QUILLON_TIME=19:21\nQUILLON_LINE=+ 19:21 Paged Sysop now     \n"
                         "QUILLON_AREA=42\nQUILLON_MESSAGES=3 4\n"),
              std::string::npos)
        << r.out;
    // Without --exec the dry run shows what it showed before.
    runresult plain = quillon(b, "--dry-run q", err);
    std::string shown;
    for (size_t from = 0, end; from < r.out.size(); from = end + 1) {
        end = r.out.find('\n', from);
        std::string line = r.out.substr(from, end - from + 1);
        if (!line.starts_with("would run: ") && !line.starts_with("QUILLON_")) shown += line;
    }
    EXPECT_EQ(shown, plain.out);
    // With --new: nothing run, the position left.
    EXPECT_EQ(quillon(b, "--mark q", err).status, 0);
    std::string pos = getfile(b.d / "q.pos");
    append(b, "+ 19:30 Paged Sysop\r\n");
    r = quillon(b, "--dry-run --new --exec 'touch ran' q", err);
    EXPECT_EQ(r.status, 0) << err;
    EXPECT_EQ(count(r.out, "would run: touch ran\n"), 1u) << r.out;
    EXPECT_FALSE(fileexists(b.d / "ran"));
    EXPECT_EQ(getfile(b.d / "q.pos"), pos);
}

// Under --follow each line's command runs as the line comes, inheriting none of the
// follow's descriptors; a stop asked while a command runs waits for it to end, then saves
// the position.
TEST(exec, a_follow_runs_the_command_for_each_line)
{
    minibbs b(twocalls.substr(0, twocalls.find("-------", 10)), "Paged Sysop", "@");
    std::string cmd = "fds=$(ls -l /proc/self/fd); printf '%s\\n' \"$fds\" >>fds.txt; "
                      "echo \"$QUILLON_TIME\" >>ran.txt; "
                      "if [ \"$QUILLON_TIME\" = 18:03 ]; then touch started; "
                      "while [ ! -e go ]; do sleep 0.01; done; touch finished; fi";
    bgrun f(b, "--follow --from-start --exec " + quote(cmd) + " q", "follow");
    ASSERT_TRUE(waitfor([&] { return getfile(b.d / "ran.txt") == "18:01\n"; })) << f.err();
    append(b, "+ 18:02 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return getfile(b.d / "ran.txt") == "18:01\n18:02\n"; })) << f.err();
    EXPECT_EQ(messages(b), 2u);
    std::string fds = getfile(b.d / "fds.txt");
    // 0, 1 and 2 and the listing's directory, each time.
    EXPECT_EQ(count(fds, " -> "), 8u) << fds;
    EXPECT_EQ(count(fds, " 0 -> /dev/null\n"), 2u) << fds;
    EXPECT_EQ(count(fds, " 2 -> " + f.errfile + "\n"), 2u) << fds;
    EXPECT_EQ(count(fds, " 3 -> /proc/"), 2u) << fds;

    append(b, "+ 18:03 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return fileexists(b.d / "started"); })) << f.err();
    kill(f.pid, SIGTERM);
    int st = 0;
    EXPECT_FALSE(waitfor([&] { return waitpid(f.pid, &st, WNOHANG) == f.pid; }, 300))
        << "the follow ended while its command ran";
    putfile(b.d / "go", "");
    EXPECT_EQ(f.ended(), 0) << f.err();
    EXPECT_TRUE(fileexists(b.d / "finished"));
    EXPECT_TRUE(f.warned("SIGTERM ends the follow")) << f.err();
    EXPECT_EQ(messages(b), 3u);
    // The position was saved after the match whose command the stop waited for.
    std::string err;
    EXPECT_EQ(quillon(b, "--new --exec 'echo again >>ran.txt' q", err).status, 0) << err;
    EXPECT_EQ(getfile(b.d / "ran.txt"), "18:01\n18:02\n18:03\n");
    EXPECT_EQ(messages(b), 3u);
}
