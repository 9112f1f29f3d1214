// The exit status of each kind of ending in each kind of run, as a service manager or cron
// sees it: 2 for a usage error; for a failure that no restart can mend, 3 in a --new or
// --follow run and 1 in a plain run, as ever; 1 for a failure that may pass (a partial
// header at the area's end may be the BBS writing it; the same one at the next run is not).
#include "bbs/records.h"
#include "calls.h"
#include "msgarea.h"

#include <functional>

static void nothing(minibbs &) {}

static void area(const minibbs &b, const std::string &hdr, const std::string &fst = "")
{
    emptyarea(b);
    putfile(b.d / hdrpath, hdr);
    putfile(b.d / fstpath, fst);
}

TEST(status, each_ending_in_each_kind_of_run)
{
    const std::string h = "BBS\\MSG\\AREA1\\MSGH042.BBS", t = "BBS\\MSG\\AREA1\\MSGT042.BBS";
    std::string textpast(hdrsize, '\0');
    set16(textpast, hdr_mlength, 100);
    struct {
        const char *name;
        std::function<void(minibbs &)> setup;
        const char *pre, *extra;    // shell words before the run; arguments after its own
        int plain, onlynew, follow; // the statuses; -1: not run (a follow would wait)
        std::string said;           // what standard output ends with, on a failure
    } cases[] = {
        {"an unknown option", nothing, "", "--nwe", 2, 2, 2, ""},
        {"options that do not go together", nothing, "", "--mark --dry-run", 2, 2, 2, ""},
        {"an option's value missing", nothing, "", "--exec", 2, 2, 2, ""},
        {"a settings item refused",
         [](minibbs &b) {
             b.settings({"BBS\\BBS.LOG", "BBS\\", "abc", "Y", "@", "N", "N", "Paged Sysop"});
         },
         "", "", 1, 3, 3,
         "Error in q.cfg: the message area \"abc\" is not a number from 1 to 1024\n\r"},
        {"a guard rail that refuses the settings",
         [](minibbs &b) {
             b.settings({"Q.LOG", "BBS\\", "42", "Y", "@", "N", "N", "Paged Sysop"});
         },
         "", "", 1, 3, 3, "Error in q.cfg: q.log would be written into Q.LOG\n\r"},
        {"BASE.cfg missing", [](minibbs &b) { std::remove((b.d / "q.cfg").c_str()); }, "", "", 1, 1,
         1, "Error opening q.cfg\n\r"},
        {"BASE.pos damaged", [](minibbs &b) { putfile(b.d / "q.pos", "damaged"); }, "", "", 0, 3, 3,
         "Error in q.pos: not a Quillon position file\n\r"},
        {"the log missing", [](minibbs &b) { std::remove((b.d / "bbs/bbs.log").c_str()); }, "", "",
         1, 1, -1, "Error Opening BBS\\BBS.LOG\n\r"},
        {"the log a directory",
         [](minibbs &b) {
             std::remove((b.d / "bbs/bbs.log").c_str());
             mkdir((b.d / "bbs/bbs.log").c_str(), 0777);
         },
         "", "", 1, 1, 1, "Error Opening BBS\\BBS.LOG\n\r"},
        {"an index entry past the headers",
         [](minibbs &b) {
             area(b, std::string(hdrsize, '\0'), std::string("\0\0\0\0\x2a\0\x02\0", 8));
         },
         "", "", 1, 3, 3, "Error Writing BBS\\MSG\\MSGFAST.BBS\n"},
        {"the last header's text past the text file", [&](minibbs &b) { area(b, textpast); }, "",
         "", 1, 3, 3, "Error Writing " + t + "\n"},
        {"an area full",
         [](minibbs &b) {
             area(b, "");
             ASSERT_EQ(truncate((b.d / hdrpath).c_str(), 65535 * hdrsize), 0);
         },
         "", "", 1, 3, 3, "Error Writing " + h + "\n"},
        {"a partial header at the area's end",
         [](minibbs &b) { area(b, std::string(hdrsize + 14, '\0')); }, "", "", 1, 1, 1,
         "Error Writing " + h + "\n"},
        {"the same partial header as at the run before",
         [](minibbs &b) {
             area(b, std::string(hdrsize + 14, '\0'));
             ASSERT_EQ(b.run().status, 1);
         },
         "", "", 1, 3, 3, "Error Writing " + h + "\n"},
        {"a write past the file-size limit",
         [](minibbs &b) { putfile(b.d / "q.log", std::string(20000, 'x')); }, "ulimit -f 16;", "",
         1, 1, 1, "Error Writing q.log\n\r"},
    };
    for (auto &c : cases) {
        const struct {
            const char *args;
            int status;
        } runs[] = {{"q", c.plain},
                    {"--new --from-start q", c.onlynew},
                    {"--follow --from-start q", c.follow}};
        for (auto &r : runs) {
            if (r.status < 0) continue;
            std::string name = std::string(c.name) + ", " + r.args;
            minibbs b(call1, "Paged Sysop", "@", callers);
            c.setup(b);
            runresult got =
                runcmd(b.d.path, std::string("{ ") + c.pre + " XDG_CONFIG_HOME=cfg timeout 20 " +
                                     QUILLON_SH " " + r.args + " " + c.extra + "; }");
            EXPECT_EQ(got.status, r.status) << name << "\n" << got.out;
            if (r.status == 1 || r.status == 3) {
                EXPECT_TRUE(got.out.ends_with(c.said)) << name << "\n" << got.out;
            }
        }
    }
}
