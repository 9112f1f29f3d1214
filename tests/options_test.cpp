// The command line grammar: options before or after the base name, "--", usage errors.
#include "run/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One parse of the arguments after the program name, the base name and command copied out.
struct parsed {
    // What parseargs returned: the tables expect args_ok for a usable command line and args_bad
    // for a usage error. The other members are filled in after both results, so a test can look at
    // flags, causes and names even when the parse was refused.
    int result;
    Options o;
    std::string base;    // "(none)" when there is none
    std::string exec;    // the command of --exec, "(none)" when there is none
    std::string conf;    // the configuration of --drives-from, "(none)" when there is none
    std::string rotated; // the directory of --rotated, "(none)" when there is none
    std::string err;     // what it printed on standard error
    std::string name;    // the arguments, each in brackets, for the failure messages
};

// Runs parseargs on writable copies of the arguments and turns the outcome into values a test can
// compare. args is taken by value, so its characters live until the return and no longer. A
// pointer in o that leads into them must not be followed afterwards, which is why the tests
// compare the string copies base, exec, conf and rotated.
static parsed parse(std::vector<std::string> args)
{
    std::vector<char *> argv;
    std::string prog = "quillon";
    // The program name takes index 0, as in main. No closing null pointer is added after the
    // arguments, so the count passed to parseargs is the one thing that tells it where they end.
    argv.push_back(prog.data());
    for (std::string &a : args) argv.push_back(a.data());
    parsed p;
    for (const std::string &a : args) p.name += "[" + a + "] ";
    // Googletest allows one capture of standard error at a time, so this call and
    // GetCapturedStderr must stay paired, with no return between them. What parseargs prints then
    // lands in err and not in the output of the test run.
    testing::internal::CaptureStderr();
    p.result = parseargs((int)argv.size(), argv.data(), p.o);
    p.err = testing::internal::GetCapturedStderr();
    // A std::string must not be built from a null pointer, so an option that was not given becomes
    // "(none)". That also keeps it apart from an option given with an empty value.
    p.base = p.o.base ? p.o.base : "(none)";
    p.exec = p.o.exec ? p.o.exec : "(none)";
    p.conf = p.o.drivesfrom ? p.o.drivesfrom : "(none)";
    p.rotated = p.o.rotated ? p.o.rotated : "(none)";
    return p;
}

// Whether the parse printed "quillon: " and the cause why first.
static bool causeis(const parsed &p, const std::string &why)
{
    // The match is tied to the start of the output, so a cause printed further down does not
    // count. why may be just the beginning of the cause, which lets a table row shorten a long
    // message. To demand the full line, a caller appends the newline itself.
    return p.err.starts_with("quillon: " + why);
}

// Covers the base name, "--" and the options that need no value. After "--" nothing is an option:
// {"--", "--new"} gives the base name "--new" and leaves onlynew false. Operands after the base
// name are ignored, so {"PAGE", "--", "--nwe"} parses although --nwe before the "--" is refused. A
// lone "-" is a base name. A base name is required unless --help or --version is given.
TEST(options, table)
{
    struct {
        std::vector<std::string> args;
        int result;
        const char *base;
        bool onlynew, mark, help, version;
    } cases[] = {
        {{"PAGE"}, args_ok, "PAGE", false, false, false, false},
        {{"--new", "PAGE"}, args_ok, "PAGE", true, false, false, false},
        {{"PAGE", "--new"}, args_ok, "PAGE", true, false, false, false},
        {{"PAGE", "--mark"}, args_ok, "PAGE", false, true, false, false},
        {{"PAGE", "extra", "--new", "more"}, args_ok, "PAGE", true, false, false, false},
        {{"--", "--new"}, args_ok, "--new", false, false, false, false},
        {{"--new", "--", "-x"}, args_ok, "-x", true, false, false, false},
        {{"PAGE", "--", "--nwe"}, args_ok, "PAGE", false, false, false, false},
        {{"-"}, args_ok, "-", false, false, false, false},
        {{"PAGE", "--help"}, args_ok, "PAGE", false, false, true, false},
        {{"-h"}, args_ok, "(none)", false, false, true, false},
        {{"--version"}, args_ok, "(none)", false, false, false, true},
        {{"PAGE", "--nwe"}, args_bad, "PAGE", false, false, false, false},
        {{"--nwe", "PAGE"}, args_bad, "(none)", false, false, false, false},
        {{"PAGE", "-x"}, args_bad, "PAGE", false, false, false, false},
        {{"PAGE", "--new=1"}, args_bad, "PAGE", false, false, false, false},
        {{"PAGE", "--ne"}, args_bad, "PAGE", false, false, false, false},
        {{"PAGE", "--NEW"}, args_bad, "PAGE", false, false, false, false},
        {{"--new"}, args_bad, "(none)", true, false, false, false},
        {{"--"}, args_bad, "(none)", false, false, false, false},
        {{"PAGE", "--new", "--mark"}, args_bad, "PAGE", true, true, false, false},
    };
    for (auto &c : cases) {
        parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result) << p.name;
        // After a usage error these rows check the result alone. The base and flags in an args_bad
        // row are therefore not compared, and changing them proves nothing.
        if (c.result != args_ok) continue;
        EXPECT_EQ(p.base, c.base) << p.name;
        EXPECT_EQ(p.o.onlynew, c.onlynew) << p.name;
        EXPECT_EQ(p.o.mark, c.mark) << p.name;
        EXPECT_EQ(p.o.help, c.help) << p.name;
        EXPECT_EQ(p.o.version, c.version) << p.name;
    }
}

// --follow needs a base name and excludes --new and --mark; --poll is accepted only along with
// --follow, in either order. The rows that parse all name PAGE, so the base is compared with that
// literal and needs no column.
TEST(options, follow_and_poll)
{
    struct {
        std::vector<std::string> args;
        int result;
        bool follow, poll;
    } cases[] = {
        {{"--follow", "PAGE"}, args_ok, true, false},
        {{"PAGE", "--poll", "--follow"}, args_ok, true, true},
        {{"PAGE", "--poll"}, args_bad, false, false},
        {{"PAGE", "--follow", "--new"}, args_bad, false, false},
        {{"--mark", "--follow", "PAGE"}, args_bad, false, false},
        {{"--follow"}, args_bad, false, false},
    };
    for (auto &c : cases) {
        parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result) << p.name;
        if (c.result != args_ok) continue;
        EXPECT_EQ(p.base, "PAGE") << p.name;
        EXPECT_EQ(p.o.follow, c.follow) << p.name;
        EXPECT_EQ(p.o.poll, c.poll) << p.name;
    }
}

// --from-start and --quiet go with --new and --follow only: a plain run reads the whole
// log and says everything it did, and --mark posts nothing.
TEST(options, from_start_and_quiet)
{
    // The two flags are compared for refused rows too. {"--from-start", "PAGE"} must give args_bad
    // and still leave fromstart true, so the parser has to record the flag before it judges the
    // combination.
    struct {
        std::vector<std::string> args;
        int result;
        bool fromstart, quiet;
        const char *err; // the cause it gives first, on a usage error
    } cases[] = {
        {{"--new", "--from-start", "PAGE"}, args_ok, true, false, ""},
        {{"PAGE", "--follow", "--quiet", "--from-start"}, args_ok, true, true, ""},
        {{"--quiet", "--new", "PAGE"}, args_ok, false, true, ""},
        {{"--dry-run", "--new", "--quiet", "PAGE"}, args_ok, false, true, ""},
        {{"--from-start", "PAGE"},
         args_bad,
         true,
         false,
         "--from-start goes with --new or --follow"},
        {{"--quiet", "PAGE"}, args_bad, false, true, "--quiet goes with --new or --follow"},
        {{"--mark", "--from-start", "PAGE"},
         args_bad,
         true,
         false,
         "--from-start goes with --new or --follow"},
        {{"PAGE", "--quiet", "--mark"},
         args_bad,
         false,
         true,
         "--quiet goes with --new or --follow"},
    };
    for (auto &c : cases) {
        parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result) << p.name;
        EXPECT_EQ(p.o.fromstart, c.fromstart) << p.name;
        EXPECT_EQ(p.o.quiet, c.quiet) << p.name;
        if (c.result == args_ok) {
            // A parse that succeeds must print nothing at all on standard error.
            EXPECT_EQ(p.err, "") << p.name;
            continue;
        }
        // The newline and "usage: " after the cause make this a comparison of the whole first
        // line. "--quiet goes with --new or --follow" followed by more words would fail here,
        // though it would pass the shorter check that other tables use.
        EXPECT_TRUE(causeis(p, std::string(c.err) + "\nusage: ")) << p.name << p.err;
    }
}

// --missed is accepted only together with --dry-run and without --new. --dry-run itself goes with
// a plain run or with --new, but not with --mark or --follow, and it does not lift the need for a
// base name.
TEST(options, dry_run)
{
    struct {
        std::vector<std::string> args;
        int result;
        // The default for missed lets a row end after onlynew. In refused rows the flags are not
        // compared, so {"--missed", "PAGE"} can leave it false although the option was given.
        bool dryrun, onlynew, missed = false;
    } cases[] = {
        {{"--dry-run", "PAGE"}, args_ok, true, false},
        {{"--dry-run", "--missed", "PAGE"}, args_ok, true, false, true},
        {{"--missed", "PAGE", "--dry-run"}, args_ok, true, false, true},
        {{"--missed", "PAGE"}, args_bad, false, false},
        {{"--missed", "--new", "PAGE"}, args_bad, false, false},
        {{"--dry-run", "--missed", "--new", "PAGE"}, args_bad, false, false},
        {{"PAGE", "--dry-run"}, args_ok, true, false},
        {{"--dry-run", "--new", "PAGE"}, args_ok, true, true},
        {{"PAGE"}, args_ok, false, false},
        {{"--", "--dry-run"}, args_ok, false, false},
        {{"--dry-run"}, args_bad, true, false},
        {{"--dry-run", "--mark", "PAGE"}, args_bad, true, false},
        {{"--dry-run", "--follow", "PAGE"}, args_bad, true, false},
        {{"--dryrun", "PAGE"}, args_bad, false, false},
    };
    for (auto &c : cases) {
        parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result) << p.name;
        if (c.result != args_ok) continue;
        EXPECT_EQ(p.o.dryrun, c.dryrun) << p.name;
        EXPECT_EQ(p.o.onlynew, c.onlynew) << p.name;
        EXPECT_EQ(p.o.missed, c.missed) << p.name;
    }
}

TEST(options, exec_and_its_timeout)
{
    struct {
        std::vector<std::string> args;
        int result;
        const char *exec;
        // 10 is what a command gets when --exec-timeout is not given, and 0 is what stays when
        // there is no command. The row {"--", "--exec", "true"} shows the second: there "--exec"
        // is the base name and "true" an ignored operand.
        int timeout;
        const char *why; // the start of the cause printed, for a usage error
    } cases[] = {
        {{"--exec", "notify-send \"$QUILLON_NAME\"", "PAGE"},
         args_ok,
         "notify-send \"$QUILLON_NAME\"",
         10,
         ""},
        {{"PAGE", "--exec", "true", "--exec-timeout", "1"}, args_ok, "true", 1, ""},
        {{"--exec-timeout", "3600", "--exec", "true", "--new", "PAGE"}, args_ok, "true", 3600, ""},
        {{"--exec", "true", "--follow", "PAGE"}, args_ok, "true", 10, ""},
        {{"--exec", "true", "--dry-run", "PAGE"}, args_ok, "true", 10, ""},
        {{"--exec-timeout", "007", "--exec", "true", "PAGE"}, args_ok, "true", 7, ""},
        // The value is the next argument, even one that looks like an option or a base name.
        {{"--exec", "--new", "PAGE"}, args_ok, "--new", 10, ""},
        {{"--exec", "--", "PAGE"}, args_ok, "--", 10, ""},
        {{"--", "--exec", "true"}, args_ok, "(none)", 0, ""},
        {{"--exec", "true", "--mark", "PAGE"}, args_bad, nullptr, 0, "--exec does not go with"},
        {{"--exec-timeout", "5", "PAGE"}, args_bad, nullptr, 0, "--exec-timeout goes with --exec"},
        {{"PAGE", "--exec"}, args_bad, nullptr, 0, "--exec is missing its COMMAND"},
        {{"PAGE", "--exec", "true", "--exec-timeout"},
         args_bad,
         nullptr,
         0,
         "--exec-timeout is missing its SECONDS"},
        {{"PAGE", "--exec", ""}, args_bad, nullptr, 0, "--exec needs a command"},
        {{"PAGE", "--exec", "a", "--exec", "b"}, args_bad, nullptr, 0, "--exec is given twice"},
        {{"P", "--exec-timeout", "2", "--exec-timeout", "3"},
         args_bad,
         nullptr,
         0,
         "--exec-timeout is given twice"},
        {{"--exec=true", "PAGE"}, args_bad, nullptr, 0, "unknown option --exec=true"},
    };
    for (auto &c : cases) {
        parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result) << p.name;
        if (c.result != args_ok) {
            EXPECT_TRUE(causeis(p, c.why)) << p.name << p.err;
            // The row must be left here. Refused rows hold nullptr for exec, and comparing a
            // std::string with a null pointer is undefined.
            continue;
        }
        EXPECT_EQ(p.exec, c.exec) << p.name;
        EXPECT_EQ(p.o.exectimeout, c.timeout) << p.name;
    }
}

// Every timeout that is not a whole number of seconds from 1 to 3600 is a usage error that
// says so.
TEST(options, exec_timeout_refused)
{
    // 0 and 3601 lie just outside the range, and the twenty nines do not fit 64 bits. strtol would
    // take "+5" and " 5" as 5, and would stop quietly after the first digit of "1.5", "5s" and
    // "1e3", so a bare library conversion is not enough: the whole argument must be digits.
    for (const char *t : {"0", "3601", "99999999999999999999", "-1", "+5", " 5", "5 ", "1.5", "5s",
                          "", "0x10", "1e3"}) {
        parsed p = parse({"--exec", "true", "--exec-timeout", t, "PAGE"});
        EXPECT_EQ(p.result, args_bad) << "[" << t << "]";
        // rfind with position 0 can match at the very start and nowhere else, so comparing its
        // result with 0 tests a prefix. The newline in the text makes sure the cause ends there.
        EXPECT_EQ(p.err.rfind("quillon: --exec-timeout takes a whole number of seconds from 1 to "
                              "3600\n",
                              0),
                  0u)
            << "[" << t << "] " << p.err;
    }
}

TEST(options, error_names_the_option_and_shows_the_usage)
{
    // The strings are named variables because argv points into them and parseargs takes pointers
    // to writable characters. They have to live through the call.
    std::string a0 = "quillon", a1 = "PAGE", a2 = "--nwe";
    char *argv[] = {a0.data(), a1.data(), a2.data()};
    Options o;
    testing::internal::CaptureStderr();
    EXPECT_EQ(parseargs(3, argv, o), args_bad);
    std::string err = testing::internal::GetCapturedStderr();
    // Besides the cause, this pins the first line of the usage text and that it follows directly,
    // with no blank line between.
    EXPECT_EQ(err.rfind("quillon: unknown option --nwe\nusage: quillon [BASE]\n", 0), 0u) << err;
}

// What the usage prints.
static std::string helptext()
{
    // open_memstream allocates the buffer and sets buf and len when the stream is flushed or
    // closed, so the string is built after fclose and not before. The buffer then belongs to the
    // caller, who must free it.
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    usage(f);
    std::fclose(f);
    std::string help(buf, len);
    std::free(buf);
    return help;
}

TEST(options, help_lists_every_option)
{
    std::string help = helptext();
    // Options that take a value are looked up with the value's name. A search for "--exec" alone
    // would also be satisfied by "--exec-timeout".
    for (const char *opt : {"--new", "--mark", "--follow", "--poll", "--from-start", "--quiet",
                            "--dry-run", "--missed", "--exec COMMAND", "--exec-timeout SECONDS",
                            "--drives-from CONF", "--help", "-h", "--version", "-- ends"})
        EXPECT_NE(help.find(opt), std::string::npos) << opt << "\n" << help;
}

// The man page documents every option the help lists.
TEST(options, man_page_has_every_option)
{
    std::string help = helptext(), man;
    // The macro is a string literal set by the build and joined to the path at compile time, so
    // the test finds the man page whatever directory it is started in.
    FILE *m = std::fopen(QUILLON_SOURCE_DIR "/doc/quillon.1", "r");
    ASSERT_NE(m, nullptr);
    // A line longer than the buffer arrives in several pieces. They are appended in order, so man
    // still holds the text unbroken.
    char line[4096];
    while (std::fgets(line, sizeof line, m)) man += line;
    std::fclose(m);
    size_t at = 0, options = 0;
    // An option line in the help starts with two blanks and a dash. The match begins at the
    // newline before it, so adding 3 puts at on the first dash of the name.
    while ((at = help.find("\n  -", at)) != std::string::npos) {
        at += 3;
        // The names: "-h, --help" or "--exec COMMAND", each up to its comma or blank.
        for (bool more = true; more;) {
            // The name ends at a comma, a blank or a newline. For "-h, --help" the first name
            // stops at the comma; as ", " follows, more stays true and at moves two characters on,
            // to the first dash of "--help". For "--exec COMMAND" the blank ends the name and the
            // loop.
            size_t e = help.find_first_of(" ,\n", at);
            std::string roff;
            // In the man page's source a dash in an option is written as a backslash and a dash,
            // so "--dry-run" is searched for as "\-\-dry\-run".
            for (char c : help.substr(at, e - at)) roff += c == '-' ? "\\-" : std::string(1, c);
            EXPECT_TRUE(man.find(".B " + roff) != std::string::npos ||
                        man.find(".BR " + roff) != std::string::npos ||
                        man.find(".BI " + roff) != std::string::npos)
                << roff;
            options++;
            more = help.compare(e, 2, ", ") == 0;
            at = e + 2;
        }
    }
    // Without this count the test would pass with nothing compared if the help's layout changed
    // and the search found no option lines. It counts names, not lines: "-h, --help" adds two. An
    // option added to the help has to raise it.
    EXPECT_EQ(options, 15u) << help;
}

// --drives-from takes the DOSBox configuration and stands alone: with a base name or an
// option of a run it is a usage error.
TEST(options, drives_from)
{
    // Here the parse succeeds without a base name, unlike that of a run. The value is the next
    // argument whatever it looks like, so {"--drives-from", "--new"} names a file called "--new"
    // and does not combine two options.
    struct {
        std::vector<std::string> args;
        int result;
        const char *conf; // what drivesfrom names, for a parse that succeeds
        const char *why;  // the start of the cause printed, for a usage error
    } cases[] = {
        {{"--drives-from", "dosbox.conf"}, args_ok, "dosbox.conf", ""},
        {{"--drives-from", "--new"}, args_ok, "--new", ""},
        {{"--drives-from", "dosbox.conf", "PAGE"},
         args_bad,
         nullptr,
         "--drives-from goes with neither a base name nor another option"},
        {{"PAGE", "--drives-from", "dosbox.conf"},
         args_bad,
         nullptr,
         "--drives-from goes with neither a base name nor another option"},
        {{"--drives-from", "dosbox.conf", "--follow"},
         args_bad,
         nullptr,
         "--drives-from goes with neither"},
        {{"--drives-from"}, args_bad, nullptr, "--drives-from is missing its CONF"},
        {{"--drives-from", ""}, args_bad, nullptr, "--drives-from needs a DOSBox configuration"},
        {{"--drives-from", "a", "--drives-from", "b"},
         args_bad,
         nullptr,
         "--drives-from is given twice"},
    };
    for (auto &c : cases) {
        parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result) << p.name;
        if (c.result != args_ok) {
            EXPECT_TRUE(causeis(p, c.why)) << p.name << p.err;
            // conf is nullptr in the refused rows, so they must not reach the comparison below.
            continue;
        }
        EXPECT_EQ(p.conf, c.conf) << p.name;
    }
}

// --rotated names a directory for --new or --follow; elsewhere, empty or twice it is a usage
// error.
TEST(options, rotated)
{
    // The table has no column for the result: an empty why stands for args_ok and a non-empty one
    // for args_bad. A refused row without its cause would thus be expected to parse.
    struct {
        std::vector<std::string> args;
        const char *why; // the start of the cause printed; "" when it parses
    } cases[] = {
        {{"--new", "--rotated", "/var/log/bbs/old", "PAGE"}, ""},
        {{"PAGE", "--follow", "--rotated", "old"}, ""},
        {{"--rotated", "old", "PAGE"}, "--rotated goes with --new or --follow"},
        {{"--mark", "--rotated", "old", "PAGE"}, "--rotated goes with --new or --follow"},
        {{"--new", "--rotated", "", "PAGE"}, "--rotated needs a directory"},
        {{"--new", "--rotated", "a", "--rotated", "b", "PAGE"}, "--rotated is given twice"},
        {{"--new", "PAGE", "--rotated"}, "--rotated is missing its DIR"},
    };
    for (auto &c : cases) {
        parsed p = parse(c.args);
        EXPECT_EQ(p.result, *c.why ? args_bad : args_ok) << p.name;
        // The directory expected is worked out from the row. {"PAGE", "--follow", "--rotated",
        // "old"} ends in "old", so that is the value. The first row ends in PAGE, so its value is
        // args[2], "/var/log/bbs/old". Another row that parses has to fit one of these two shapes.
        if (*c.why)
            EXPECT_TRUE(causeis(p, c.why)) << p.name << p.err;
        else
            EXPECT_EQ(p.rotated, c.args[c.args.size() - 1] == "old" ? "old" : c.args[2]) << p.name;
    }
}
