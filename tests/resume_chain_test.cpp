// The rule of --new as a differential test: a log written in random pieces, cut anywhere
// (mid-line, between CR and LF), with a --new run after each piece, gives the reports and
// messages of one full run over the final log, byte for byte apart from posting times. The
// same across rotations (also of logs that all begin with one banner line), and with runs
// killed at random moments.
#include "calls.h"
#include "genlog.h"
#include "longrun.h"

#include "bbs/records.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <memory>
#include <spawn.h>
#include <time.h>

extern char **environ;

static const char *hdrpath = "bbs/msg/area1/MSGH042.BBS";
static const char *txtpath = "bbs/msg/area1/MSGT042.BBS";
static const char *fstpath = "bbs/msg/MSGFAST.BBS";

enum { postoff = 33, postlen = 8 }; // the two posting times in a header

static std::string users()
{
    return usersbbs({{"Smithson", "S1"},
                     {"Anna Maria Berg", "Annie"},
                     {"John", "J"},
                     {"John Smith", "Jo"},
                     {"A B", "ab"},
                     {"D E C", "dec"}});
}

// What a chain or a full run leaves: the reports on the screen, BASE.log and the three area
// files, the headers without their posting times.
struct outcome {
    std::string screen, blog, hdr, txt, fst;
};

static outcome collect(const minibbs &b, const std::string &screen)
{
    outcome o{reports(screen), getfile(b.d / "q.log"), getfile(b.d / hdrpath),
              getfile(b.d / txtpath), getfile(b.d / fstpath)};
    for (size_t h = 0; h + hdrsize <= o.hdr.size(); h += hdrsize)
        o.hdr.replace(h + postoff, postlen, postlen, '\0');
    return o;
}

static void expectsame(const outcome &want, const outcome &got, const std::string &what)
{
    EXPECT_EQ(want.screen, got.screen) << what;
    EXPECT_BYTES(want.blog, got.blog) << what;
    EXPECT_BYTES(want.hdr, got.hdr) << what;
    EXPECT_BYTES(want.txt, got.txt) << what;
    EXPECT_BYTES(want.fst, got.fst) << what;
}

static minibbs *newbbs(const std::string &tt)
{
    minibbs *b = new minibbs("", tt, "@");
    putfile(b->d / "bbs/users.bbs", users());
    return b;
}

// One full run over each log in turn, into one message base.
static outcome fullruns(const std::vector<std::string> &logs, const std::string &tt)
{
    std::unique_ptr<minibbs> b(newbbs(tt));
    std::string screen;
    for (const std::string &log : logs) {
        putfile(b->d / "bbs/bbs.log", log);
        runresult r = b->run();
        EXPECT_EQ(r.status, 0);
        screen += r.out;
    }
    return collect(*b, screen);
}

// Cut points for writing log in about n pieces: anywhere, and between CR and LF now and then.
static std::vector<size_t> cuts(rng &r, const std::string &log, size_t n)
{
    std::vector<size_t> at;
    for (size_t k = 0; k < n; k++) {
        size_t c = r.below(log.size());
        if (r.one_in(3)) {
            size_t cr = log.find("\r\n", c);
            if (cr != std::string::npos) c = cr + 1;
        }
        at.push_back(c);
    }
    at.push_back(log.size());
    std::sort(at.begin(), at.end());
    return at;
}

// A run of --new, with --from-start, which takes the first piece whole and changes nothing
// once there is a position; with killus, SIGKILL comes after a random wait of up to killus
// microseconds. Gives what it printed; false when it was killed.
static bool newrun(const minibbs &b, rng &r, size_t killus, std::string &screen,
                   const std::vector<std::string> &more = {})
{
    std::string out = b.d / "out", err = b.d / "err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_addchdir_np(&fa, b.d.path.c_str()); // the settings name relative paths
    std::string cfg = "XDG_CONFIG_HOME=cfg";
    std::vector<std::string> args = {"--new", "--from-start", "q"};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<std::string> words = builtargv(QUILLON_BIN, args);
    std::vector<char *> argv;
    for (auto &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<char *> env;
    env.push_back(cfg.data());
    env.push_back(nullptr);
    pid_t pid;
    EXPECT_EQ(posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    bool killed = false;
    if (killus) {
        struct timespec ts = {0, (long)r.below(killus) * 1000};
        nanosleep(&ts, nullptr);
        killed = ::kill(pid, SIGKILL) == 0;
    }
    int st;
    waitpid(pid, &st, 0);
    killed = killed && WIFSIGNALED(st);
    if (!killed) {
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
            << st << ": " << getfile(out) << getfile(err);
    }
    screen += getfile(out);
    return !killed;
}

// The line every log of a banner chain begins with, as some BBSes start each log, and the
// call that comes after it in the log k, at a time of its own so that the messages of two
// logs can be told apart.
static const std::string bannerline = "----------  14-Dec-26  Harbour Lights BBS, node 1\r\n";
static std::string firstcall(size_t k)
{
    return "+ 18:" + std::to_string(10 + k) + ":11 User: John Smith at 2400\r\n";
}

// Writes the logs one after another in pieces, a --new run after each piece; between two
// logs the first is rotated (renamed, a new log started). With banner, each log begins with
// the banner and is written in one of three ways: in random pieces with a run right after
// the banner; a run right after the banner, then all the rest; or a run on the new log still
// empty, then all of it. So positions lie at 0 and where the next log begins with the same
// bytes. Runs are killed one in killone, never two in a row.
static outcome chain(const std::vector<std::string> &logs, const std::string &tt, uint64_t seed,
                     size_t pieces, bool banner, size_t killone, int &kills, int &runs)
{
    std::unique_ptr<minibbs> b(newbbs(tt));
    rng r{seed};
    std::string screen;
    kills = runs = 0;
    bool killed = false, missed = false;
    // Never two kills in a row: each killed run may repeat the match it was handling, and
    // the run after it takes that match up again. A kill that came after its run had ended
    // is tried again on the next run.
    auto step = [&](bool maykill) {
        bool kill = maykill && killone && !killed && (missed || r.one_in(killone));
        // The short logs of a banner chain are taken in a millisecond or two.
        killed = !newrun(*b, r, kill ? (banner ? 1500 : 4000) : 0, screen);
        missed = kill && !killed;
        kills += killed;
        runs++;
    };
    for (size_t l = 0; l < logs.size(); l++) {
        const std::string &log = logs[l];
        std::string path = b->d / "bbs/bbs.log";
        if (l > 0) {
            // A log rotated away before any run kept a position in it is found by nothing:
            // a run killed just before a rotation is followed by one that is not.
            if (killed) step(false);
            std::rename(path.c_str(), (b->d / ("bbs/bbs." + std::to_string(l))).c_str());
        }
        putfile(path, "");
        std::vector<size_t> at = cuts(r, log, pieces);
        size_t shape = banner ? r.below(3) : 0;
        if (shape == 0 && banner) {
            at.push_back(bannerline.size());
            std::sort(at.begin(), at.end());
        }
        if (shape == 1) at = {bannerline.size(), log.size()};
        if (shape == 2) {
            step(true);
            at = {log.size()};
        }
        size_t done = 0;
        for (size_t c : at) {
            FILE *f = std::fopen(path.c_str(), "ab");
            std::fwrite(log.data() + done, 1, c - done, f);
            std::fclose(f);
            done = c;
            // The last piece of a log before a rotation is sometimes left for the run
            // after it.
            if (c == log.size() && l + 1 < logs.size() && r.one_in(2)) continue;
            step(true);
        }
    }
    newrun(*b, r, 0, screen);
    runs++;
    return collect(*b, screen);
}

// The subjects of the headers, one per message, in the area's order.
static std::vector<std::string> subjects(const std::string &hdr)
{
    std::vector<std::string> s;
    for (size_t h = 0; h + hdrsize <= hdr.size(); h += hdrsize)
        s.push_back(hdr.substr(h + hdrsize - 73, 73));
    return s;
}

// With runs killed, every match is posted at least once and at most twice, and a repeat
// is the match that was being handled: it follows its first posting at once.
static void expectrepeats(const outcome &want, const outcome &got, int kills,
                          const std::string &what)
{
    std::vector<std::string> w = subjects(want.hdr), g = subjects(got.hdr);
    size_t i = 0, repeats = 0;
    bool repeated = false;
    for (size_t j = 0; j < g.size(); j++) {
        if (i < w.size() && g[j] == w[i]) {
            i++;
            repeated = false;
        } else if (i > 0 && g[j] == w[i - 1] && !repeated) {
            repeats++;
            repeated = true;
        } else {
            ADD_FAILURE() << what << ": message " << j << " is neither the next match nor a repeat";
            return;
        }
    }
    EXPECT_EQ(i, w.size()) << what << ": matches never posted";
    EXPECT_LE(repeats, (size_t)kills) << what << ": a repeat without a kill";
}

struct chaincase {
    uint64_t seed;
    size_t lines, pieces;
    const char *tt;
};

// How the chains go: how many logs one after another, each rotated away for the next;
// whether they all begin with the banner; one run in killone killed (0: none).
struct chainway {
    size_t logs;
    bool banner;
    size_t killone;
};

static void runchains(const std::vector<chaincase> &cases, const chainway &way)
{
    int allruns = 0, allkills = 0;
    for (const chaincase &c : cases) {
        std::vector<std::string> logs;
        for (size_t k = 0; k < way.logs; k++) {
            std::string log = genlog(c.seed + 1000 * k, k && !way.banner ? c.lines / 2 : c.lines);
            if (log.back() != '\n') log += "\r\n"; // every log ends in a line feed
            logs.push_back(way.banner ? bannerline + firstcall(k) + log : log);
        }
        std::string what = "seed " + std::to_string(c.seed) + " search \"" + c.tt + "\"";
        outcome want = fullruns(logs, c.tt);
        ASSERT_GT(want.hdr.size(), 10 * hdrsize) << what << ": the log must give matches";
        int kills, runs;
        outcome got = chain(logs, c.tt, c.seed * 7, c.pieces, way.banner, way.killone, kills, runs);
        allruns += runs;
        allkills += kills;
        if (way.killone) {
            EXPECT_GT(kills, 0) << what << ": no run was killed";
            expectrepeats(want, got, kills, what);
        } else
            expectsame(want, got, what);
    }
    std::cout << cases.size() << " chains of " << way.logs << " logs: " << allruns
              << " runs of --new, " << allkills << " killed\n";
}

// A few chains by default; in the long run forty, longer, with other search strings.
static std::vector<chaincase> allchains()
{
    if (!longrun())
        return {{1, 3000, 12, "GAMES.ZIP"},
                {2, 3000, 12, "at"},
                {3, 2000, 20, "Smith"},
                {5, 2000, 8, "x"}};
    // Search strings that find callers of the user file often enough to post.
    static const char *const tts[] = {"GAMES.ZIP", "at", "Smith", "x", "User: John"};
    std::vector<chaincase> v;
    for (size_t seed = 100; seed < 140; seed++)
        v.push_back({seed, 4000 + seed * 10, 5 + seed % 30, tts[seed % 5]});
    return v;
}

// The first n chains; all of them in the long run.
static std::vector<chaincase> firstof(size_t n)
{
    std::vector<chaincase> v = allchains();
    if (!longrun() && n < v.size()) v.resize(n);
    return v;
}

// Short logs for the banner chains, so that many positions lie in the first 4 KiB.
static std::vector<chaincase> shortchains()
{
    static const char *const tts[] = {"Smith", "at"};
    std::vector<chaincase> v;
    for (size_t seed = 200; seed < (longrun() ? 260u : 204u); seed++)
        v.push_back({seed, 20 + seed % 15, 2 + seed % 4, tts[seed % 2]});
    return v;
}

TEST(chain, pieces_give_what_one_full_run_gives)
{
    runchains(allchains(), {1, false, 0});
}

TEST(chain, across_a_rotation)
{
    runchains(firstof(3), {2, false, 0});
}

TEST(chain, runs_killed_at_random)
{
    runchains(firstof(2), {1, false, 3});
    runchains(firstof(1), {2, false, 3});
}

// Rotations whose new log begins with the bytes the old one held before the position: the
// same banner line, nothing at all (a position at 0), positions within the first 4 KiB.
TEST(chain, rotations_whose_new_log_begins_as_the_old_one_did)
{
    std::vector<chaincase> v = shortchains();
    runchains(v, {10, true, 0});
    v.resize(longrun() ? v.size() : 2);
    runchains(v, {10, true, 3});
}

// ---- Rotations by logrotate ------------------------------------------------------------

// How logrotate rotates the chain's log: its directives, and how many times between two runs.
struct rotateway {
    const char *name;
    const char *directives; // the lines of the log's block; OLD stands for the olddir
    bool olddir;            // the rotated logs go to bbs/old, which --rotated names
    size_t most;            // rotations in a row without a run between: 1 to most
    bool late; // the BBS writes each log's last lines to it after the rotation and a run
};

// Rotates the log of b as way says, by the real logrotate.
static void logrotate(const minibbs &b, const rotateway &way)
{
    std::string conf = b.d / "logrotate.conf", log = b.d / "bbs/bbs.log";
    std::string d = way.directives;
    for (size_t at; (at = d.find("OLD")) != std::string::npos;) d.replace(at, 3, b.d / "bbs/old");
    putfile(conf, log + " {\n" + d + "\n}\n");
    chmod(conf.c_str(), 0644);
    runresult r = run("logrotate -f -s " + quote(b.d / "logrotate.state") + " " + quote(conf));
    ASSERT_EQ(r.status, 0) << r.out;
}

// The logs written one after another in pieces, a --new run after each piece, and rotated by
// logrotate between two logs; now and then a log is written whole with no run before the next
// rotation, so that up to way.most rotations come between two runs. Runs are killed one in
// killone, never two in a row.
static outcome rotatechain(const std::vector<std::string> &logs, const std::string &tt,
                           uint64_t seed, size_t pieces, const rotateway &way, size_t killone,
                           int &kills, int &runs, int &rotations)
{
    std::unique_ptr<minibbs> b(newbbs(tt));
    if (way.olddir) mkdir((b->d / "bbs/old").c_str(), 0777);
    std::vector<std::string> more;
    if (way.olddir) more = {"--rotated", b->d / "bbs/old"};
    rng r{seed};
    std::string screen;
    kills = runs = rotations = 0;
    bool killed = false, missed = false;
    auto step = [&](bool maykill) {
        bool kill = maykill && killone && !killed && (missed || r.one_in(killone));
        killed = !newrun(*b, r, kill ? 4000 : 0, screen, more);
        missed = kill && !killed;
        kills += killed;
        runs++;
    };
    // The first run marks the empty log, so that every position has a file to be found by.
    step(false);
    std::string path = b->d / "bbs/bbs.log";
    size_t inarow = 0; // rotations since the last run
    std::string late;  // the last lines of the log rotated last, written to it after a run
    for (size_t l = 0; l < logs.size(); l++) {
        const std::string &log = logs[l];
        if (l > 0) {
            // A log rotated away before any run kept a position in it is found by nothing:
            // a run killed just before a rotation is followed by one that is not.
            if (killed) step(false);
            logrotate(*b, way);
            rotations++;
            inarow++;
        }
        // Written whole, with no run: the next rotation comes before the next run.
        if (!way.late && l + 1 < logs.size() && inarow < way.most && r.one_in(2)) {
            append(*b, log);
            continue;
        }
        // A BBS that keeps its log open: the last lines of each log but the last go to the
        // rotated file after the rotation and a run on the new log.
        size_t hold = log.size();
        if (way.late && l + 1 < logs.size()) hold = log.find('\n', log.size() * 3 / 4) + 1;
        std::vector<size_t> at = cuts(r, log.substr(0, hold), pieces);
        size_t done = 0;
        for (size_t c : at) {
            append(*b, log.substr(done, c - done));
            done = c;
            step(true);
            inarow = 0;
            if (late.empty()) continue;
            append(*b, late, "bbs/bbs.log.1");
            late.clear();
        }
        late = log.substr(hold);
    }
    newrun(*b, r, 0, screen, more);
    runs++;
    return collect(*b, screen);
}

// Lines a BBS wrote late come after others: every match is posted, once or, after a kill,
// twice, in any order.
static void expectcalls(const outcome &want, const outcome &got, int kills, const std::string &what)
{
    std::map<std::string, int> w, g;
    for (const std::string &m : subjects(want.hdr)) w[m]++;
    for (const std::string &m : subjects(got.hdr)) g[m]++;
    int repeats = 0;
    for (auto &[m, n] : g) {
        EXPECT_GE(n, w[m]) << what << ": posted less often than matched: " << m;
        repeats += n > w[m] ? n - w[m] : 0;
    }
    for (auto &[m, n] : w) EXPECT_GE(g[m], n) << what << ": matches never posted: " << m;
    EXPECT_LE(repeats, kills) << what << ": a repeat without a kill";
}

static void runrotations(const std::vector<chaincase> &cases, size_t nlogs, const rotateway &way,
                         size_t killone)
{
    int allruns = 0, allkills = 0, allrot = 0;
    size_t matches = 0;
    for (const chaincase &c : cases) {
        std::vector<std::string> logs;
        for (size_t k = 0; k < nlogs; k++) {
            std::string log = genlog(c.seed + 1000 * k, c.lines / 2);
            if (log.back() != '\n') log += "\r\n"; // every log ends in a line feed
            logs.push_back(log);
        }
        std::string what =
            std::string(way.name) + ", seed " + std::to_string(c.seed) + " search \"" + c.tt + "\"";
        outcome want = fullruns(logs, c.tt);
        ASSERT_GT(want.hdr.size(), 10 * hdrsize) << what << ": the logs must give matches";
        matches += want.hdr.size() / hdrsize;
        int kills, runs, rot;
        outcome got = rotatechain(logs, c.tt, c.seed * 7, c.pieces, way, killone, kills, runs, rot);
        allruns += runs;
        allkills += kills;
        allrot += rot;
        if (way.late)
            expectcalls(want, got, kills, what);
        else if (killone)
            expectrepeats(want, got, kills, what);
        else
            expectsame(want, got, what);
    }
    std::cout << way.name << ": " << cases.size() << " chains of " << nlogs << " logs, " << matches
              << " matches, " << allrot << " rotations by logrotate, " << allruns
              << " runs of --new, " << allkills << " killed\n";
}

static const rotateway rotateways[] = {
    {"create", "rotate 20\ncreate", false, 1, false},
    {"create, olddir", "rotate 20\ncreate\nolddir OLD", true, 1, false},
    {"create, delaycompress", "rotate 20\ncreate\ncompress\ndelaycompress", false, 1, false},
    {"copytruncate", "rotate 20\ncopytruncate", false, 1, false},
    {"create, several between two runs", "rotate 20\ncreate", false, 3, false},
    {"copytruncate, several between two runs", "rotate 20\ncopytruncate", false, 3, false},
    {"create, olddir, several between two runs", "rotate 20\ncreate\nolddir OLD", true, 3, false},
    {"create, the BBS writing late to the rotated log", "rotate 20\ncreate", false, 1, true},
};

// Each way of rotating, without and with kills: what one full run over each log gives.
TEST(chain, rotations_by_logrotate)
{
    // Twenty chains in the long run: it goes on beside the sanitizer run in CI.
    std::vector<chaincase> v = firstof(2);
    if (v.size() > 20) v.resize(20);
    std::vector<chaincase> killed(v.begin(), v.begin() + (longrun() ? 5 : 1));
    for (const rotateway &way : rotateways) {
        runrotations(v, longrun() ? 6 : 4, way, 0);
        runrotations(killed, longrun() ? 6 : 4, way, 3);
    }
}
