// How the set-up editors save: the file replaced through a temporary beside it, keeping its
// permission bits, owner and group; written in place where a rename would lose what the
// sysop set up; a crash or a failure leaving the old file.
#include "replacefail.h"
#include "screenrun.h"
#include "setup/setup.h"

#include <cerrno>
#include <grp.h>

using savet = screenrun;

static const std::string full = "c:\\bbs\\ezy.log\nc:\\bbs\\\n12\nY\n@\nN\nY\nFound   a file\n";
static const std::string changed = "x:\\new.log\nc:\\bbs\\\n12\nY\n@\nN\nY\nFound   a file\n";
static const std::string change = "a.cfg\ry1x:\\new.log\rq"; // item 1 retyped, then saved

static struct stat statof(const std::string &path)
{
    struct stat st = {};
    lstat(path.c_str(), &st);
    return st;
}

// A save replaces the file by a rename (a new inode) with the old one's permission bits, and
// as root its owner and group; the text editor's saves too.
TEST_F(savet, replaced_keeping_mode_owner_and_group)
{
    bool root = geteuid() == 0;
    for (mode_t m : {0640, 0604, 0600}) {
        putfile(dir / "a.cfg", full);
        ASSERT_EQ(chmod((dir / "a.cfg").c_str(), m), 0);
        if (root) {
            ASSERT_EQ(chown((dir / "a.cfg").c_str(), 4321, 8765), 0);
        }
        struct stat before = statof(dir / "a.cfg");
        EXPECT_TRUE(run(edconfig, change));
        EXPECT_BYTES(changed, file("a.cfg"));
        struct stat after = statof(dir / "a.cfg");
        EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a rename";
        EXPECT_EQ(after.st_mode & 07777, m) << std::oct << m;
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_FALSE(temporaryleft(dir));
    }
    putfile(dir / "m.txt", "");
    ASSERT_EQ(chmod((dir / "m.txt").c_str(), 0640), 0);
    ino_t ino = statof(dir / "m.txt").st_ino;
    EXPECT_TRUE(run(edit, "m.txt\ryHi\x1by"));
    EXPECT_BYTES("Hi" + std::string(11, '\r') + std::string(1, '\0'), file("m.txt"));
    EXPECT_EQ(statof(dir / "m.txt").st_mode & 07777, 0640u);
    EXPECT_NE(statof(dir / "m.txt").st_ino, ino);
}

// A file with another hard link is written in place: both names see the new bytes. A name
// that is a symbolic link is refused as before, and another name asked for.
TEST_F(savet, hard_link_written_in_place_and_symbolic_link_refused)
{
    putfile(dir / "a.cfg", full);
    ASSERT_EQ(link((dir / "a.cfg").c_str(), (dir / "other.cfg").c_str()), 0);
    ino_t ino = statof(dir / "a.cfg").st_ino;
    EXPECT_TRUE(run(edconfig, change));
    EXPECT_BYTES(changed, file("a.cfg"));
    EXPECT_BYTES(changed, file("other.cfg"));
    EXPECT_EQ(statof(dir / "a.cfg").st_ino, ino);
    EXPECT_EQ(statof(dir / "a.cfg").st_nlink, 2u);

    ASSERT_EQ(unlink((dir / "a.cfg").c_str()), 0);
    ASSERT_EQ(symlink("other.cfg", (dir / "a.cfg").c_str()), 0);
    EXPECT_TRUE(run(edconfig, "a.cfg\ry1y:\\l\rqb.cfg\r"));
    EXPECT_EQ(scrrow(14).substr(39, 31), "Error Opening a.cfg for output ");
    EXPECT_EQ(scrrow(15).substr(9, 34), "Too many levels of symbolic links ");
    EXPECT_EQ(scrrow(16).substr(9, 47), "Save under another name (Enter discards): b.cfg");
    EXPECT_BYTES(changed, file("other.cfg")) << "nothing written through the link";
    EXPECT_TRUE(S_ISLNK(statof(dir / "a.cfg").st_mode));
    EXPECT_EQ(file("b.cfg").substr(0, 5), "y:\\l\n");
}

// Runs fn in a child as a user other than root, since root may write in any directory; the
// test's directory is given to that user first. The child's exit status.
static int asuser(const tmpdir &d, int (*fn)())
{
    if (geteuid() == 0 && std::system(("chown -R 65534:65534 '" + d.path + "'").c_str()) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        _exit(fn());
    }
    int st;
    if (pid < 0 || waitpid(pid, &st, 0) != pid) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

static script *keys; // the fixture's script, for the child

// In a directory the user may not write, the writable file is written in place; a new file
// cannot be made there ("Error Opening" as before).
static int savesinreadonlydir()
{
    try {
        scriptopen(*keys, change);
        edconfig();
        scriptopen(*keys, "b.cfg\ryyq\r ");
        edconfig();
    } catch (const scriptend &) {
        return 2;
    }
    bool said = scrtext(10, 14, 70, 17) ==
                " Edit which line <Q to quit>: Error Opening b.cfg for output \n"
                "Permission denied                                            \n"
                "Save under another name (Enter discards):                    \n"
                "Nothing saved. Press a key                                   ";
    return said ? 0 : 3;
}

TEST_F(savet, read_only_directory_written_in_place)
{
    putfile(dir / "a.cfg", full);
    putfile(dir / "a.cfg.tmp.stale1", "a stale temporary");
    ino_t ino = statof(dir / "a.cfg").st_ino;
    keys = &s;
    ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
    // The directory is given away in the child's test only when running as root.
    int rc = asuser(dir, savesinreadonlydir);
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    EXPECT_EQ(rc, 0);
    EXPECT_BYTES(changed, file("a.cfg"));
    EXPECT_EQ(statof(dir / "a.cfg").st_ino, ino);
    EXPECT_FALSE(fileexists(dir / "b.cfg"));
    EXPECT_EQ(file("a.cfg.tmp.stale1"), "a stale temporary");
}

// The editor killed after each step of its save: the file holds the old bytes or the new
// ones, never others; the next save goes on beside the stale temporary.
TEST_F(savet, killed_after_each_step)
{
    for (int step : {tmpwritten, tmpsynced, tmprenamed}) {
        SCOPED_TRACE("step " + std::to_string(step));
        putfile(dir / "a.cfg", full);
        pid_t pid = fork();
        if (pid == 0) {
            stepat = step;
            replacedone = die;
            _exit(run(edconfig, change) ? 0 : 2);
        }
        int st;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 9) << st;
        EXPECT_BYTES(step == tmprenamed ? changed : full, file("a.cfg"));
        EXPECT_EQ(temporaryleft(dir), step != tmprenamed);
        EXPECT_TRUE(run(edconfig, "a.cfg\ry1z:\\z\rq"));
        EXPECT_EQ(file("a.cfg").substr(0, 5), "z:\\z\n");
        std::system(("rm -f '" + dir.path + "'/a.cfg.tmp.*").c_str());
    }
}

// A save that fails leaves the old file and no temporary, says "Error Writing" as before
// and asks for another name, where the save then goes.
TEST_F(savet, failed_save_keeps_the_old_file)
{
    for (int call : {1, 2, 3}) {
        SCOPED_TRACE("call " + std::to_string(call));
        putfile(dir / "a.cfg", full);
        failreplace({call, call == 1 ? ENOSPC : EIO});
        bool ended = run(edconfig, change + "b.cfg\r");
        osreset();
        EXPECT_FALSE(ended) << "the seam fails every save";
        EXPECT_BYTES(full, file("a.cfg"));
        EXPECT_FALSE(temporaryleft(dir));
        // the box has scrolled "Error Writing a.cfg" away under the causes
        EXPECT_EQ(scrrow(14).substr(9, 47), "Save under another name (Enter discards): b.cfg");
        EXPECT_EQ(scrrow(15).substr(9, 20), "Error Writing b.cfg ");
        EXPECT_EQ(scrrow(16).substr(9, 24),
                  call == 1 ? "No space left on device " : "Input/output error      ");
        EXPECT_FALSE(fileexists(dir / "b.cfg"));
    }
}
