// A BBS inside DOSBox reads what Quillon posts: a real DOS program (PROBE.COM, assembled from
// tests/dos/probe.asm) waits inside a running DOSBox, headless, while quillon posts into the
// demo's area on the host; then it reads the index and the header file through DOS calls
// (through files it opened before the post, where they existed) and writes what it counted,
// which must be what msglist lists.
#include "fileutil.h"

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/types.h>

static const std::string probe = QUILLON_PROBE;

// DOSBox run headless in dir, with the demo's dosbox.conf and T.BAT called after its
// autoexec; its output in dir/dosbox.log. Ended by its pid when the test is done with it.
struct dosbox {
    pid_t pid = -1;

    explicit dosbox(const std::string &dir)
    {
        pid = fork();
        if (pid != 0) return;
        int log = open((dir + "/dosbox.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (log < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(log, 1);
        dup2(log, 2);
        // No screen, no sound, and its own set-up file in the test's directory, not in ~.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("HOME", dir.c_str(), 1);
        execl(QUILLON_DOSBOX, "dosbox", "-conf", "dosbox.conf", "-c", "call T.BAT", "-c", "exit",
              (char *)nullptr);
        _exit(127);
    }
    dosbox(const dosbox &) = delete;
    dosbox &operator=(const dosbox &) = delete;
    ~dosbox() { end(); }

    // Waits up to ms for it to end; ends it when it has not. Whether it ended by itself.
    bool ended(int ms)
    {
        int st;
        bool done = waitfor([&] { return waitpid(pid, &st, WNOHANG) == pid; }, ms);
        if (done) pid = -1;
        return done;
    }
    void end()
    {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// What the probe would write for the area as msglist lists it: the messages counted twice
// (each indexed, which msglist checks) and the last one's subject.
static std::string listed(const std::string &dir, const std::string &hdr)
{
    runresult r = runcmd(dir, MSGLIST_SH " -f drive_c/bbs/msg/msgfast.bbs " + hdr);
    EXPECT_EQ(r.status, 0) << r.out;
    size_t n = count(r.out, "=== Message ");
    std::string subject = "-";
    size_t at = r.out.rfind("\nSubject: ");
    if (at != std::string::npos) {
        at += 10;
        subject = r.out.substr(at, r.out.find('\n', at) - at);
    }
    std::ostringstream s;
    s << "entries " << n << "\r\nheaders " << n << "\r\nsubject " << subject << "\r\n";
    return s.str();
}

// The demo's own area, read through files the probe opened before the post, and an area
// mode "@" creates while DOSBox runs: a file created on the host is found by a DOS program
// by its upper-case name.
TEST(dosbox, a_dos_program_reads_what_quillon_posts_meanwhile)
{
    if (probe.empty()) GTEST_SKIP() << "nasm or dosbox is not installed: no DOS program to run";
    struct {
        const char *name, *area, *mode;
        const char *hdr, *host; // the header file's DOS name, its name on the host
        size_t posted;
        int before; // the files the probe opens before the post: those that exist
    } cases[] = {
        {"into the demo's area", "42", "&", "MSGH042.BBS", "msgh042.bbs", 10, 2},
        {"into an area mode @ creates", "43", "@", "MSGH043.BBS", "MSGH043.BBS", 5, 1},
    };
    for (auto &c : cases) {
        tmpdir d;
        ASSERT_EQ(runcmd(d.path, MKDEMO_SH " .").status, 0) << c.name;
        std::string cfg = getfile(d / "demo.cfg");
        cfg.replace(cfg.find("\n42\n"), 4, std::string("\n") + c.area + "\n");
        cfg.replace(cfg.find("\n&\n"), 3, std::string("\n") + c.mode + "\n");
        putfile(d / "demo.cfg", cfg);
        putfile(d / "drive_c/PROBE.COM", getfile(probe));
        std::string hdr = std::string("BBS\\MSG\\AREA1\\") + c.hdr;
        putfile(d / "drive_c/T.BAT",
                std::string("PROBE ") + c.area + " BBS\\MSG\\MSGFAST.BBS " + hdr + "\r\n");

        dosbox box(d.path);
        ASSERT_TRUE(waitfor([&] { return fileexists(d / "drive_c/READY.OUT"); }, 20000))
            << c.name << ": the probe did not start\n"
            << getfile(d / "dosbox.log");
        runresult q = runcmd(d.path, "XDG_CONFIG_HOME=. " QUILLON_SH " demo", true);
        ASSERT_EQ(q.status, 0) << c.name << q.out;
        ASSERT_EQ(count(q.out, " messages posted into area " + std::string(c.area)), 1u)
            << c.name << q.out;
        putfile(d / "drive_c/GO.FLG", "");
        ASSERT_TRUE(box.ended(20000)) << c.name << ": DOSBox did not end\n"
                                      << getfile(d / "dosbox.log");

        std::string seen = getfile(d / "drive_c/PROBE.OUT");
        std::string host = "drive_c/bbs/msg/area1/" + std::string(c.host);
        ASSERT_TRUE(fileexists(d / host)) << c.name << ": " << host << "; the probe saw:\n" << seen;
        std::string want = "before " + std::to_string(c.before) + "\r\n" + listed(d.path, host);
        EXPECT_EQ(seen, want) << c.name;
        EXPECT_NE(want.find("headers " + std::to_string(c.posted) + "\r\n"), std::string::npos)
            << c.name << want;
    }
}

// The drive map from a DOSBox configuration: the mount lines of its [autoexec] section, a
// quoted folder with blanks, -t options, a relative folder taken from the configuration's
// folder; an imgmount, an unmount and a drive mounted again are said and left out, comments
// and other sections ignored. Nothing is written.
TEST(dosbox, the_drive_map_from_its_configuration)
{
    tmpdir d;
    mkdir((d / "emu").c_str(), 0777);
    putfile(d / "emu/dosbox.conf", "[sdl]\n"
                                   "fullscreen=false\n"
                                   "# mount x /not/this\n"
                                   "[autoexec]\n"
                                   "# the BBS's drives\n"
                                   "mount c \"/srv/dos box/drive_c\"\n"
                                   "MOUNT D files -t dir\r\n"
                                   "@mount e /srv/cd -t cdrom -label BBSCD\n"
                                   "imgmount f /srv/floppy.img -t floppy\n"
                                   "mount c /srv/again\n"
                                   "mount -u d\n"
                                   "c:\n"
                                   "[serial]\n"
                                   "mount g /srv/nor/this\n");
    std::string before = getfile(d / "emu/dosbox.conf");
    runresult r = runcmd(d.path, "{ " QUILLON_SH " --drives-from emu/dosbox.conf 2>err; }");
    std::string err = getfile(d / "err");
    EXPECT_EQ(r.status, 0) << err;
    EXPECT_EQ(r.out, "C: /srv/dos box/drive_c\nD: " + d.path + "/emu/files\nE: /srv/cd\n") << err;
    EXPECT_EQ(err, "quillon: emu/dosbox.conf:7: the folder files is taken from the "
                   "configuration's folder: " +
                       d.path +
                       "/emu/files\n"
                       "quillon: emu/dosbox.conf:9: imgmount mounts a disk image, which "
                       "Quillon cannot reach into (skipped)\n"
                       "quillon: emu/dosbox.conf:10: C: is mounted already, as DOSBox "
                       "keeps it (skipped)\n"
                       "quillon: emu/dosbox.conf:11: not a mount of a folder as a drive "
                       "(skipped)\n");
    EXPECT_EQ(getfile(d / "emu/dosbox.conf"), before);
    EXPECT_FALSE(fileexists(d / "cfg")) << "no drive map written";

    // A configuration that mounts nothing, one that cannot be opened and one that cannot be
    // read (a directory) fail and say why.
    putfile(d / "none.conf", "[autoexec]\nimgmount c /srv/hd.img\n");
    const struct {
        const char *conf, *said;
    } cases[] = {{"none.conf", "quillon: none.conf mounts no folder as a drive"},
                 {"missing.conf", "quillon: missing.conf: No such file or directory\n"},
                 {"emu", "quillon: emu: "}};
    for (const auto &c : cases) {
        r = runcmd(d.path, "{ " QUILLON_SH " --drives-from " + std::string(c.conf) + " 2>err; }");
        EXPECT_EQ(r.status, 1) << c.conf;
        EXPECT_EQ(r.out, "") << c.conf;
        EXPECT_NE(getfile(d / "err").find(c.said), std::string::npos) << getfile(d / "err");
    }
}

// mkdemo's dosbox.conf gives the demo's own drive map.
TEST(dosbox, the_demo_configuration_gives_the_demo_drive_map)
{
    tmpdir d;
    ASSERT_EQ(runcmd(d.path, MKDEMO_SH " 'the demo'").status, 0);
    runresult r = runcmd(d.path, QUILLON_SH " --drives-from 'the demo/dosbox.conf'", true);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, getfile(d / "the demo/quillon/drives"));
}
