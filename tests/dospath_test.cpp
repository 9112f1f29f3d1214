/*
 * Checks how DOS paths become Linux ones: drive letters go through a map file, backslashes become
 * slashes, and names are matched to directory entries whatever their case. The suite builds one
 * tree and one map before its first test, and the tests share them, so whatever a test creates
 * stays for the next unless removed. Some tests call dospath directly, others go through dopen to
 * show that opening a file uses the same rules.
 */
#include "dos/dfile.h"
#include "dos/dospath.h"
#include "fileutil.h"

#include <cerrno>

// One tree for the whole suite, since the drive map is read once per process.
class dospath_test : public ::testing::Test
{
  protected:
    // Shared by the tests and filled once; it must outlive them all, as the drive map holds paths
    // inside it.
    static tmpdir *d;
    static void SetUpTestSuite()
    {
        d = new tmpdir;
        mkdir((*d / "cfg").c_str(), 0777);
        mkdir((*d / "cfg/quillon").c_str(), 0777);
        // Shows what the map accepts: a comment, an upper- and a lower-case letter, blanks around
        // the parts, a trailing slash, an empty line, and a line that maps nothing.
        putfile(*d / "cfg/quillon/drives", "# drives of the BBS box\n"
                                           "C: " +
                                               d->path +
                                               "/c\n"
                                               "\n"
                                               "  e:   " +
                                               d->path +
                                               "/e/  \n"
                                               "this is no mapping\n");
        // Must be set before the first path is resolved, because the map is not read again
        // afterwards.
        setenv("XDG_CONFIG_HOME", (*d / "cfg").c_str(), 1);
        // "x" and "X", and "Ab" and "aB", differ only in case, so the tree needs a file system
        // that tells them apart.
        for (const char *dir :
             {"c", "c/Bbs", "c/Bbs/MsgBase", "e", "a", "a/Bb", "x", "X", "m", "m/Ab", "m/aB"})
            mkdir((*d / dir).c_str(), 0777);
        putfile(*d / "c/Bbs/MsgBase/msgh042.bbs", "");
        putfile(*d / "a/Bb/cC.txt", "");
        putfile(*d / "e/Users.Bbs", "");
        putfile(*d / "secret", "outside the drive");
    }
    static void TearDownTestSuite() { delete d; }
    // The relative paths in the tests are resolved from the tree's root.
    void SetUp() override { ASSERT_EQ(chdir(d->path.c_str()), 0); }
};
tmpdir *dospath_test::d;

TEST_F(dospath_test, resolves)
{
    std::string p = d->path;
    struct {
        std::string dos;
        std::string linux;
    } cases[] = {
        {"A\\BB\\CC.TXT", "a/Bb/cC.txt"},
        {"a/bB\\Cc.TxT", "a/Bb/cC.txt"},
        {"a\\\\bb//cc.txt", "a/Bb/cC.txt"},
        {"A\\BB\\NEW.TXT", "a/Bb/NEW.TXT"},
        {"A\\NOPE\\NEW.TXT", "a/NOPE/NEW.TXT"},
        {"x", "x"},
        {"X", "X"},
        {"M\\AB", "m/Ab"},
        {"C:\\BBS\\MSGBASE\\MSGH042.BBS", p + "/c/Bbs/MsgBase/msgh042.bbs"},
        {"c:/bbs/msgbase/", p + "/c/Bbs/MsgBase"},
        {"C:BBS", p + "/c/Bbs"},
        {"E:\\USERS.BBS", p + "/e/Users.Bbs"},
        {p + "/A/bb", p + "/a/Bb"},
        {"", "."},
    };
    for (auto &c : cases) {
        std::string out;
        ASSERT_TRUE(dospath(c.dos.c_str(), out)) << c.dos;
        EXPECT_EQ(out, c.linux) << c.dos;
    }
}

TEST_F(dospath_test, unmapped_drive_fails_once_loudly)
{
    std::string out;
    testing::internal::CaptureStderr();
    errno = 0;
    EXPECT_FALSE(dospath("D:\\BBS\\CONFIG.EZY", out));
    EXPECT_EQ(errno, ENOENT);
    // Asks for the same drive in lower case and by way of dopen; neither may bring the message a
    // second time.
    EXPECT_EQ(dopen("d:\\other", "rb"), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    std::string msg =
        "quillon: drive D: is not mapped; map it in " + d->path + "/cfg/quillon/drives\n";
    size_t at = err.find(msg);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(msg, at + 1), std::string::npos) << "said once: " << err;
}

TEST_F(dospath_test, creates_in_directory_found_case_insensitively)
{
    dfile *f = dopen("C:\\BBS\\MSGBASE\\MSGT042.BBS", "ab");
    ASSERT_NE(f, nullptr);
    dclose(f);
    EXPECT_TRUE(fileexists(d->path + "/c/Bbs/MsgBase/MSGT042.BBS"));
}

// A name matched once is taken again while it exists; once it is gone, the entries are
// matched anew.
TEST_F(dospath_test, remembered_match_while_it_exists)
{
    mkdir((d->path + "/r").c_str(), 0777);
    putfile(*d / "r/area.bbs", "");
    std::string out;
    ASSERT_TRUE(dospath("R\\AREA.BBS", out));
    EXPECT_EQ(out, "r/area.bbs");
    // The name remembered from the first call no longer exists, so the next call has to search the
    // directory again.
    ASSERT_EQ(rename((*d / "r/area.bbs").c_str(), (*d / "r/Area.Bbs").c_str()), 0);
    ASSERT_TRUE(dospath("R\\AREA.BBS", out));
    EXPECT_EQ(out, "r/Area.Bbs");
    ASSERT_TRUE(dospath("R\\AREA.BBS", out));
    EXPECT_EQ(out, "r/Area.Bbs");
}

// A ".." at a drive's root stays at the root, as under DOS: the file beside the mapped
// directory is never reached.
TEST_F(dospath_test, no_climbing_above_a_drive)
{
    std::string p = d->path;
    struct {
        std::string dos;
        std::string linux;
    } cases[] = {
        {"C:\\..\\SECRET", p + "/c/SECRET"},
        {"C:\\..\\..\\..\\..\\SECRET", p + "/c/SECRET"},
        {"C:..\\SECRET", p + "/c/SECRET"},
        {"c:/bbs/../../secret", p + "/c/secret"},
        {"C:\\BBS\\..\\..\\BBS\\.\\MSGBASE\\MSGH042.BBS", p + "/c/Bbs/MsgBase/msgh042.bbs"},
        {"C:\\BBS\\MSGBASE\\..\\..\\..", p + "/c"},
        {"C:\\..\\BBS\\", p + "/c/Bbs"},
        {"E:..\\..\\USERS.BBS", p + "/e/Users.Bbs"},
    };
    for (auto &c : cases) {
        std::string out;
        ASSERT_TRUE(dospath(c.dos.c_str(), out)) << c.dos;
        EXPECT_EQ(out, c.linux) << c.dos;
    }
    // Must come before the append below, which creates c/SECRET and would let this open succeed.
    dfile *f = dopen("C:\\..\\..\\SECRET", "rb");
    EXPECT_EQ(f, nullptr) << "the file beside the drive was opened";
    f = dopen("C:\\..\\..\\SECRET", "ab");
    ASSERT_NE(f, nullptr);
    dclose(f);
    EXPECT_EQ(getfile(d->path + "/secret"), "outside the drive");
    EXPECT_TRUE(fileexists(d->path + "/c/SECRET")) << "created under the drive";
    // The tree is shared, so the file would otherwise be there for later tests.
    std::remove((d->path + "/c/SECRET").c_str());
}
