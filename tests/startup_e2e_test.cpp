// The scanner run's start-up through the real binary: the summary and every failure.
#include "bbsfiles.h"

// What a run prints once the settings and both .ezy files are read, for the search string "two
// words". Later failures print their message after it, so other tests use it as a prefix. Area 42
// shows up as 042 in the file names.
static const std::string summary =
    "BBS log file: BBS\\BBS.LOG\nBBS config file: BBS\\config.ezy\n"
    "BBS constant file: BBS\\constant.ezy\nBBS user file BBS\\USERS.BBS\n"
    "BBS message header file: BBS\\MSG\\AREA1\\MSGH042.BBS\n"
    "BBS message text file: BBS\\MSG\\AREA1\\MSGT042.BBS\n"
    "BBS message fast file: BBS\\MSG\\MSGFAST.BBS\n"
    "Message Area 42\nLog File: Y\nMode: !\nPrivate: N\nAlias: N\n"
    "Search String: two words\nSysop Name: Sam Sysop\nSysop Alias: Sysie\n"
    "BBS main node number: 2:250/17.0\n";

TEST(startup, summary_byte_for_byte)
{
    minibbs b("", "  two   words ");
    runresult r = b.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES(summary, r.out);
    EXPECT_EQ(getfile(b.d / "q.log"), "") << "BASE.log is created";
}

TEST(startup, failures)
{
    struct {
        const char *name;
        std::vector<std::string>
            remove; // files of the BBS taken away (a trailing / a directory put there)
        std::string out;
        // True only for the user file and the BBS log, which are opened after q.log has been
        // created.
        bool logcreated;
    } cases[] = {
        {"settings file", {"q.cfg"}, "Error opening q.cfg\n\r", false},
        {"config.ezy",
         {"bbs/config.ezy", "bbs/constant.ezy"},
         "Error Opening BBS\\config.ezy\n\r",
         false},
        {"constant.ezy", {"bbs/constant.ezy"}, "Error Opening BBS\\constant.ezy\n\r", false},
        {"message text", {"q.lgc"}, summary + "Error Opening q.lgc\n\r", false},
        {"output log", {"q.log/"}, summary + "Error Opening q.log\n\r", false},
        {"user file", {"bbs/users.bbs"}, summary + "Error Opening BBS\\USERS.BBS\n\r", true},
        {"bbs log", {"bbs/bbs.log"}, summary + "Error Opening BBS\\BBS.LOG\n\r", true},
        {"settings file is a directory", {"q.cfg/"}, "Error opening q.cfg\n\r", false},
        {"config.ezy is a directory",
         {"bbs/config.ezy/"},
         "Error Opening BBS\\config.ezy\n\r",
         false},
        {"constant.ezy is a directory",
         {"bbs/constant.ezy/"},
         "Error Opening BBS\\constant.ezy\n\r",
         false},
        {"message text is a directory", {"q.lgc/"}, summary + "Error Opening q.lgc\n\r", false},
        {"bbs log is a directory",
         {"bbs/bbs.log/"},
         summary + "Error Opening BBS\\BBS.LOG\n\r",
         true},
        {"user file is a directory",
         {"bbs/users.bbs/"},
         summary + "Error Opening BBS\\USERS.BBS\n\r",
         true},
    };
    for (auto &c : cases) {
        // A fresh BBS for each case, so neither a removed file nor a q.log carries over.
        minibbs b("", "two words");
        for (std::string f : c.remove) {
            bool dir = f.back() == '/';
            if (dir) f.pop_back();
            // The file has to go first, because mkdir fails on a name that is taken.
            std::remove((b.d / f).c_str());
            if (dir) mkdir((b.d / f).c_str(), 0777);
        }
        runresult r = b.run();
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_BYTES(c.out, r.out) << c.name;
        // In that case q.log is the directory made above, so its presence would say nothing about
        // the run.
        if (std::string(c.name) != "output log") {
            EXPECT_EQ(fileexists(b.d / "q.log"), c.logcreated) << c.name;
        }
    }
}

// ".cfg" is added to the name even if it already ends in one, words after the first are ignored,
// and a DOS path is found whatever its case.
TEST(startup, base_name_forms)
{
    minibbs b("", "two words");
    runresult r = b.run("X.CFG");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error opening X.CFG.cfg\n\r");

    r = b.run("q extra arguments");
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES(summary, r.out);

    // Only the base's own files move. The bbs directory stays, so its relative paths must still be
    // found from the working directory, while q.log goes beside q.cfg.
    mkdir((b.d / "Sub").c_str(), 0777);
    std::rename((b.d / "q.cfg").c_str(), (b.d / "Sub/q.cfg").c_str());
    std::rename((b.d / "q.lgc").c_str(), (b.d / "Sub/q.lgc").c_str());
    // The single quotes keep the shell from eating the backslash.
    r = b.run("'SUB\\q'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fileexists(b.d / "Sub/q.log"));
}

TEST(startup, help_and_version)
{
    tmpdir d;
    for (const char *arg : {"--help", "-h"}) {
        runresult r = runcmd(d.path, "XDG_CONFIG_HOME=/x " QUILLON_SH " " + std::string(arg));
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("usage: quillon [BASE]"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("/x/quillon/drives"), std::string::npos) << r.out;
    }
    runresult r = runcmd(d.path, QUILLON_SH " --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Quillon " QUILLON_VERSION "\n");
}

TEST(startup, drive_letters)
{
    minibbs b("", "two words");
    mkdir((b.d / "cfg").c_str(), 0777);
    mkdir((b.d / "cfg/quillon").c_str(), 0777);
    putfile(b.d / "cfg/quillon/drives",
            "# the emulator's drives\nC: " + b.d.path + "\nbogus line\n");
    b.settings({"C:\\BBS\\BBS.LOG", "c:\\bbs\\", "42", "Y", "!", "N", "N", "two words"});
    runresult r = runcmd(b.d.path, "XDG_CONFIG_HOME=cfg " QUILLON_SH " q", true);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("quillon: cfg/quillon/drives:3: not a drive mapping (ignored)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("BBS config file: c:\\bbs\\config.ezy\n"), std::string::npos) << r.out;

    r = runcmd(b.d.path, "cd /; XDG_CONFIG_HOME='" + b.d.path + "/cfg' " QUILLON_SH " 'C:\\Q'");
    EXPECT_NE(r.out.find("BBS log file: C:\\BBS\\BBS.LOG\n"), std::string::npos)
        << "q.cfg is read for a base name C:\\Q: " << r.out;

    b.settings({"C:\\BBS\\BBS.LOG", "Z:\\BBS\\", "42", "Y", "!", "N", "N", "two words"});
    r = runcmd(b.d.path, "XDG_CONFIG_HOME=cfg " QUILLON_SH " q", true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("quillon: drive Z: is not mapped; map it in cfg/quillon/drives\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Error Opening Z:\\BBS\\config.ezy\n\r"), std::string::npos) << r.out;
}

TEST(startup, command_line)
{
    struct {
        const char *args;
        int status;
        bool ran; // the scanner run happened: the summary printed, q.log created
        const char *err;
    } cases[] = {
        {"q --nwe", 2, false, "quillon: unknown option --nwe\nusage: quillon [BASE]\n"},
        {"--nwe q", 2, false, "quillon: unknown option --nwe\n"},
        {"q -x", 2, false, "quillon: unknown option -x\n"},
        {"q --new --mark", 2, false, "quillon: --new and --mark cannot be given together\n"},
        {"q --follow --new", 2, false, "quillon: --follow goes with neither --new nor --mark\n"},
        {"q --poll", 2, false, "quillon: --poll goes with --follow\n"},
        {"--", 2, false, "quillon: no base name given\n"},
        {"q extra", 0, true, ""},
        {"-- q", 0, true, ""},
        {"q --help", 0, false, ""},
    };
    for (auto &c : cases) {
        minibbs b("", "two words");
        std::string err = b.d / "err";
        runresult r = run("cd " + quote(b.d.path) + " && XDG_CONFIG_HOME=cfg " QUILLON_SH " " +
                          c.args + " 2>" + quote(err));
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(fileexists(b.d / "q.log"), c.ran) << c.args;
        EXPECT_EQ(r.out.rfind(summary, 0) == 0, c.ran) << c.args << "\n" << r.out;
        EXPECT_EQ(getfile(err).rfind(c.err, 0), 0u) << c.args << "\n" << getfile(err);
    }

    // A base name that starts with "-" after "--".
    minibbs b("", "two words");
    std::rename((b.d / "q.cfg").c_str(), (b.d / "-q.cfg").c_str());
    std::rename((b.d / "q.lgc").c_str(), (b.d / "-q.lgc").c_str());
    runresult r = b.run("-- -q");
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES(summary, r.out);
    EXPECT_TRUE(fileexists(b.d / "-q.log"));
}
