// Replacing a file through a temporary beside it: a crash after each step, a failure of each
// call, what the new file is given, and names already taken beside it.
#include "base/replace.h"
#include "fileutil.h"
#include "replacefail.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

static mode_t modeof(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : (mode_t)-1;
}

// A process killed after each step leaves the old bytes until the rename and the new ones
// from then on; the temporary it leaves neither blocks nor changes the next replace.
TEST(replace, killed_after_each_step)
{
    for (bool existed : {true, false}) {
        for (int step : {tmpwritten, tmpsynced, tmprenamed}) {
            tmpdir d;
            std::string name = d / "f.cfg";
            if (existed) putfile(name, "old bytes\n");
            std::string before = getfile(name);
            pid_t pid = fork();
            if (pid == 0) {
                stepat = step;
                replacedone = die;
                std::string at;
                replacefile(name, "new bytes, more of them\n", 24, at);
                _exit(0);
            }
            int st;
            ASSERT_EQ(waitpid(pid, &st, 0), pid);
            ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 9) << st;
            SCOPED_TRACE(std::string(existed ? "existing" : "new") + " file, step " +
                         std::to_string(step));
            EXPECT_EQ(getfile(name), step == tmprenamed ? "new bytes, more of them\n" : before);
            std::vector<std::string> left = temporaries(d);
            ASSERT_EQ(left.size(), step == tmprenamed ? 0u : 1u);
            if (left.empty()) continue;
            EXPECT_EQ(left[0].rfind("f.cfg.tmp.", 0), 0u) << left[0];
            EXPECT_EQ(left[0].size(), std::strlen("f.cfg.tmp.XXXXXX"));
            std::string stale = getfile(d / left[0]);
            EXPECT_EQ(stale, "new bytes, more of them\n");

            std::string at;
            ASSERT_EQ(replacefile(name, "later\n", 6, at), replaced) << at;
            EXPECT_EQ(getfile(name), "later\n");
            EXPECT_EQ(temporaries(d), left) << "the stale temporary is left as it was";
            EXPECT_EQ(getfile(d / left[0]), stale);
        }
    }
}

struct failcase {
    const char *what;
    int call, err;
    bool half;
    int result;
    const char *at; // "tmp" for the temporary, else the name below the directory, "" for it
    bool replacedanyway;
};

// Each call that fails: the old file stays (but after the directory's sync), the temporary
// is gone, and the file at fault is named.
TEST(replace, failures_name_the_file_at_fault)
{
    const failcase cases[] = {
        {"temporary not created", 0, EACCES, false, notcreated, "tmp", false},
        {"no room for the temporary", 0, ENOSPC, false, notcreated, "tmp", false},
        {"write fails", 1, EIO, false, notreplaced, "tmp", false},
        {"write fails half way", 1, ENOSPC, true, notreplaced, "tmp", false},
        {"sync fails", 2, EIO, false, notreplaced, "tmp", false},
        {"rename fails", 3, EBUSY, false, notreplaced, "f.cfg", false},
        {"directory sync fails", 4, EIO, false, notreplaced, "", true},
    };
    for (const failcase &c : cases) {
        SCOPED_TRACE(c.what);
        tmpdir d;
        std::string name = d / "f.cfg";
        putfile(name, "old bytes\n");
        failreplace({c.call, c.err, c.half});
        std::string at;
        errno = 0;
        int r = replacefile(name, "new bytes\n", 10, at);
        int err = errno;
        osreset();
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(err, c.err) << std::strerror(err);
        if (std::string(c.at) == "tmp")
            EXPECT_EQ(at.rfind(name + ".tmp.", 0), 0u) << at;
        else
            EXPECT_EQ(at, *c.at ? d / c.at : d.path);
        EXPECT_EQ(getfile(name), c.replacedanyway ? "new bytes\n" : "old bytes\n");
        EXPECT_TRUE(temporaries(d).empty());
    }
}

// Without a look at the old file the new file gets mode 0666 under the umask; with it, the
// old file's permission bits, and its owner and group where the process may set them.
TEST(replace, what_the_new_file_is_given)
{
    tmpdir d;
    std::string name = d / "f.cfg", at;
    mode_t old = umask(027);
    ASSERT_EQ(replacefile(name, "a", 1, at), replaced) << at;
    EXPECT_EQ(modeof(name), 0640u);
    umask(0);
    ASSERT_EQ(replacefile(name, "b", 1, at), replaced);
    EXPECT_EQ(modeof(name), 0666u);
    umask(022);
    for (mode_t m : {0640, 0604, 0600, 0444, 02660}) {
        ASSERT_EQ(chmod(name.c_str(), m), 0);
        FileInfo fi;
        ASSERT_EQ(os.linkinfo(name.c_str(), fi), 0);
        ASSERT_EQ(replacefile(name, "c", 1, at, &fi), replaced);
        EXPECT_EQ(modeof(name), m) << std::oct << m;
    }
    umask(old);
    if (geteuid() != 0) return; // only root may give a file to another user
    ASSERT_EQ(chown(name.c_str(), 4321, 8765), 0);
    ASSERT_EQ(chmod(name.c_str(), 0640), 0);
    struct stat st, now;
    FileInfo fi;
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    ASSERT_EQ(os.linkinfo(name.c_str(), fi), 0);
    ASSERT_EQ(replacefile(name, "d", 1, at, &fi), replaced);
    ASSERT_EQ(lstat(name.c_str(), &now), 0);
    EXPECT_EQ(now.st_uid, 4321u);
    EXPECT_EQ(now.st_gid, 8765u);
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    EXPECT_NE(now.st_ino, st.st_ino) << "replaced by a rename";
}
