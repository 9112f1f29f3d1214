// The Windows programs under wine against the Linux ones: the same files give the same
// screen output, BASE.log and messages; a second run leaves while one holds the lock; and
// --exec runs its command through cmd.exe. Built only where the end-to-end tests run a
// Windows build's programs (QUILLON_LINUX_BIN is then this build's own quillon).
#include "bgrun.h"
#include "calls.h"
#include "msgarea.h"

#include <cstdio>

static const std::string johnreport =
    "John Smith matched \"Paged Sysop\" on 14-Dec-26 at 18:01\n\r";

struct twin {
    runresult run;
    std::string log, listing, pos;
};

// The listing of the area by the Linux msglist, without the times the messages were posted.
static std::string listing(const minibbs &b)
{
    runresult r = runcmd(b.d.path, "'" QUILLON_LINUX_TOOLS "/msglist' " + std::string(hdrpath));
    std::string out;
    size_t at = 0;
    while (at < r.out.size()) {
        size_t nl = r.out.find('\n', at);
        std::string line = r.out.substr(at, nl == std::string::npos ? nl : nl + 1 - at);
        if (!line.starts_with("Posted: ")) out += line;
        at = nl == std::string::npos ? r.out.size() : nl + 1;
    }
    return out;
}

static twin runon(const std::string &program, const std::string &log, const std::string &args,
                  const std::string &pos)
{
    minibbs b(log, "Paged Sysop", "@", callers);
    if (!pos.empty()) putfile(b.d / "q.pos", pos);
    twin t;
    t.run = runcmd(b.d.path, "{ XDG_CONFIG_HOME=cfg " + program + " " + args + " 2>err.txt; }");
    t.run.out += getfile(b.d / "err.txt");
    t.log = getfile(b.d / "q.log");
    t.listing = listing(b);
    // Its text up to the log's identity, which is the system's own.
    t.pos = getfile(b.d / "q.pos");
    t.pos = t.pos.substr(0, t.pos.find("\ndevice "));
    t.run.out += temporaryleft(b.d) ? "a temporary left\n" : "";
    if (args.starts_with("--new")) {
        // Again: BASE.pos replaced by a rename over the one the first run wrote.
        runresult again = runcmd(b.d.path, "XDG_CONFIG_HOME=cfg " + program + " " + args);
        t.run.out += reports(again.out) + std::to_string(again.status) + "\n";
    }
    return t;
}

TEST(windows, the_same_bytes_as_on_linux)
{
    const std::string dosline = "+ 18:02 Paged Sysop\r\n";
    struct {
        const char *name, *args;
        std::string log, pos = "";
    } cases[] = {
        {"CR LF", "q", call2 + call1},
        {"byte 26 inside a line", "q", call1 + "+ 18:02 Paged\x1a Sysop\n" + dosline},
        {"byte 26 ending the log", "q", call1 + dosline + "\x1a"},
        {"CR LF, --new twice", "--new --from-start q", call2 + call1 + dosline},
        {"--dry-run", "--dry-run q", call1 + call2},
        // A BASE.pos that holds no position is replaced by a rename over it.
        {"--mark over a BASE.pos of no use", "--mark q", call1, "not a position\n"},
    };
    for (auto &c : cases) {
        twin linux = runon("'" QUILLON_LINUX_BIN "'", c.log, c.args, c.pos);
        twin windows = runon(QUILLON_SH, c.log, c.args, c.pos);
        EXPECT_EQ(windows.run.status, linux.run.status) << c.name;
        EXPECT_BYTES(linux.run.out, windows.run.out) << c.name << "\n" << windows.run.out;
        EXPECT_BYTES(linux.log, windows.log) << c.name;
        EXPECT_EQ(linux.listing, windows.listing) << c.name;
        EXPECT_EQ(linux.pos, windows.pos) << c.name;
        EXPECT_EQ(linux.pos.starts_with("quillon position"),
                  c.pos != "" || std::string(c.args).starts_with("--new"))
            << c.name << ": " << linux.pos;
        EXPECT_EQ(linux.listing.find("=== Message 1 ===") != std::string::npos,
                  std::string(c.args) != "--dry-run q" && c.pos == "")
            << c.name << "\n"
            << linux.listing;
    }
}

// The command of the first run holds it, and with it the lock on q.cfg, until the test
// makes a file named stop.
TEST(windows, a_second_run_leaves_while_one_holds_the_lock)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    bgrun first(b, "--new --from-start --exec " +
                       quote("echo x> started& for /l %i in (1,1,100000000) do @if exist stop "
                             "exit 0") +
                       " q");
    ASSERT_TRUE(waitfor([&] { return fileexists(b.d / "started"); })) << first.err();
    runresult second = runcmd(b.d.path, "{ XDG_CONFIG_HOME=cfg " QUILLON_SH " --new q 2>&1; }");
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(untallied(second.out),
              "quillon: another run of q holds the lock on q.cfg and takes the new lines; this "
              "one leaves\n");
    putfile(b.d / "stop", "");
    EXPECT_EQ(first.ended(), 0) << first.err();
    EXPECT_EQ(reports(first.out()), johnreport);
    EXPECT_EQ(messages(b), 1u);
}

// The command runs through cmd.exe with the match in its environment, its output onto
// Quillon's standard error; a failing command is told with its status.
TEST(windows, commands_run_through_cmd)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    runresult r =
        runcmd(b.d.path, "{ XDG_CONFIG_HOME=cfg " QUILLON_SH " --exec " +
                             quote("echo %QUILLON_NAME% at %QUILLON_TIME%& \"cmd.exe\" /c exit 4") +
                             " q 2>err.txt; }");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(reports(r.out), johnreport);
    std::string err = getfile(b.d / "err.txt");
    EXPECT_NE(err.find("John Smith at 18:01"), std::string::npos) << err;
    EXPECT_NE(err.find("ended with status 4"), std::string::npos) << err;

    // A command past its time is asked to end, then ended with its job.
    minibbs t(call1, "Paged Sysop", "@", callers);
    r = runcmd(t.d.path, "{ XDG_CONFIG_HOME=cfg " QUILLON_SH " --exec-timeout 1 --exec " +
                             quote("for /l %i in (1,1,100000000) do @rem") + " q 2>err.txt; }");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(messages(t), 1u);
    err = getfile(t.d / "err.txt");
    EXPECT_NE(err.find("did not end within 1 s; its process group was sent TerminateProcess "
                       "after Ctrl+Break\n"),
              std::string::npos)
        << err;
}
