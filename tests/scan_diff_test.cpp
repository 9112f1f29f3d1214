// The scan against a plain line-by-line rendering of its rules written here: generated logs
// with every kind of line the scan knows, compared match by match, and through the binary
// report by report and byte by byte of what it posts.
#include "bbsfiles.h"
#include "found.h"
#include "genlog.h"
#include "longrun.h"
#include "plainscan.h"

#include "base/seams.h"
#include "dos/dfile.h"
#include "scan/scanlog.h"

#include <cstring>
#include <string>
#include <vector>

static std::vector<found> plainmatches(const std::vector<plainpiece> &pieces, const std::string &tt)
{
    std::vector<found> out;
    for (const plainpiece &p : pieces)
        if (p.inside && p.sscan.find(tt) != std::string::npos)
            out.push_back({p.uname, p.date, p.time, p.sscan});
    return out;
}

// ---- The real scan ----------------------------------------------------------------------

// Opens the log; when grow is given, appends it after the size has been taken. Narrow: the
// searches go sixteen bytes at a time even where the processor could take 32.
static std::vector<found> realscan(const std::string &path, const std::string &tt,
                                   const std::string &grow = "", bool narrow = false)
{
    std::vector<found> out;
    dfile *f = dopen(path.c_str(), "rt");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return out;
    LogScan ls;
    startscan(ls, f, tt.c_str(), 0, {});
    if (narrow) ls.sp.wide = false;
    if (!grow.empty()) {
        FILE *g = std::fopen(path.c_str(), "ab");
        std::fwrite(grow.data(), 1, grow.size(), g);
        std::fclose(g);
    }
    Match m;
    while (nextmatch(ls, m))
        out.push_back({m.uname, m.date, m.time, std::string(m.sscan, m.sscanlen)});
    dclose(f);
    return out;
}

// A pass from offset from with state st over the log as it is, and where it ended; the log
// then grows by grow (at path) after the pass has taken its size.
static std::vector<found> resumed(dfile *f, const std::string &tt, off_t from, ScanState &st,
                                  off_t &at, const std::string &path = "",
                                  const std::string &grow = "")
{
    static LogScan ls;
    std::vector<found> out;
    startscan(ls, f, tt.c_str(), from, st);
    if (!grow.empty()) {
        FILE *g = std::fopen(path.c_str(), "ab");
        std::fwrite(grow.data(), 1, grow.size(), g);
        std::fclose(g);
    }
    Match m;
    while (nextmatch(ls, m))
        out.push_back({m.uname, m.date, m.time, std::string(m.sscan, m.sscanlen)});
    at = scanat(ls, st);
    return out;
}

// ---- Through the library -----------------------------------------------------------------

TEST(scandiff, generated_logs_match_the_plain_rules)
{
    tmpdir d;
    // By default the first two logs: a byte 26 near the end, no last line end, half the
    // searches each; the long run takes all six.
    const uint64_t logs = longrun() ? 6 : 2;
    for (uint64_t seed = 1; seed <= logs; seed++) {
        std::string log = genlog(seed, 15000);
        // Two of the logs get a very long line at a buffer boundary.
        rng r{seed * 77};
        if (seed == 3 || seed == 4) log.insert(dviewmax - 40, longline(r, 300000));
        std::string path = d / "bbs.log";
        putfile(path, log);
        std::vector<plainpiece> pieces = plainscan(log, log.size());
        size_t total = 0;
        for (size_t k = seed % 2; k < searches.size(); k += 2) {
            const std::string &tt = searches[k];
            std::vector<found> want = plainmatches(pieces, tt), got = realscan(path, tt);
            total += want.size();
            ASSERT_EQ(got.size(), want.size()) << "seed " << seed << " search \"" << tt << "\"";
            for (size_t i = 0; i < want.size(); i++)
                ASSERT_EQ(got[i], want[i])
                    << "seed " << seed << " search \"" << tt << "\" match " << i;
        }
        EXPECT_GT(total, 50u) << "seed " << seed << ": the log must give matches";
    }
}

TEST(scandiff, sixteen_bytes_at_a_time)
{
    tmpdir d;
    std::string path = d / "bbs.log";
    for (uint64_t seed = 40; seed < 42; seed++) {
        std::string log = genlog(seed, 8000);
        putfile(path, log);
        std::vector<plainpiece> pieces = plainscan(log, log.size());
        for (const std::string &tt : {searches[0], searches[3], searches[6]})
            EXPECT_EQ(realscan(path, tt, "", true), plainmatches(pieces, tt))
                << "seed " << seed << " search \"" << tt << "\"";
    }
}

TEST(scandiff, empty_search_and_every_line_end)
{
    tmpdir d;
    std::string path = d / "bbs.log";
    for (uint64_t seed = 20; seed < 23; seed++) {
        std::string log = genlog(seed, 2000);
        putfile(path, log);
        std::vector<found> want = plainmatches(plainscan(log, log.size()), "");
        EXPECT_EQ(realscan(path, ""), want) << "seed " << seed;
        EXPECT_EQ(realscan(path, "   "), plainmatches(plainscan(log, log.size()), "   "));
    }
}

// Lines appended after the size was taken: a piece that starts before it is read whole.
TEST(scandiff, growing_log_reads_up_to_the_size_taken)
{
    tmpdir d;
    std::string path = d / "bbs.log";
    const std::string start = "---------- d1\n+ 1 User: John Smith\nx GAMES.ZIP one\nx GAMES";
    const std::string more = ".ZIP two\nx GAMES.ZIP three\n";
    for (const std::string &head :
         {start, start.substr(0, start.size() - 5), start + std::string(200000, 'y')}) {
        putfile(path, head);
        std::vector<found> want = plainmatches(plainscan(head + more, head.size()), "GAMES.ZIP");
        EXPECT_EQ(realscan(path, "GAMES.ZIP", more), want);
    }
}

// Every length of a line around the piece length, each line end, the search string at
// every place across the boundary.
TEST(scandiff, lines_around_the_piece_length)
{
    tmpdir d;
    std::string path = d / "bbs.log";
    std::string log = "---------- 1-Jan\n+ t User: A B\n";
    for (size_t n = 70; n < 170; n++)
        for (const char *end : {"\n", "\r\n", "\r\r\n"})
            for (size_t at = 0; at + 9 <= n; at += 7) {
                std::string s(n, 'q');
                s.replace(at, 9, "GAMES.ZIP");
                log += s + end;
            }
    putfile(path, log);
    EXPECT_EQ(realscan(path, "GAMES.ZIP"), plainmatches(plainscan(log, log.size()), "GAMES.ZIP"));
}

// ---- Dense sections and logs without line feeds -----------------------------------------

// A separator line or a naming line, with the variations the rules allow.
static std::string sectionline(rng &r)
{
    if (r.one_in(2)) {
        std::string s = r.one_in(6) ? sep + sep[0] : sep;
        s += blanks(r) + (r.one_in(4) ? stamp(r) : "14-Dec-26");
        if (r.one_in(3)) s += blanks(r) + noise(r, r.below(6));
        return s;
    }
    size_t word = r.one_in(8) ? r.below(std::size(namingwords)) : 0;
    std::string s = "+ " + stamp(r) + blanks(r) + std::string(namingwords[word]);
    for (size_t k = r.below(8); k > 0; k--) s += blanks(r) + namewords[r.below(16)];
    if (r.one_in(5)) s += " " + searches[r.below(searches.size())];
    return s;
}

// Every second line a separator or a naming line.
static std::string denselog(uint64_t seed, size_t lines)
{
    rng r{seed};
    std::string log;
    for (size_t i = 0; i < lines; i++) log += (i % 2 ? oneline(r) : sectionline(r)) + lineend(r);
    return log;
}

// The log with every line feed and carriage return taken out: one line of pieces.
static std::string noends(std::string log)
{
    std::erase_if(log, [](char c) { return c == '\n' || c == '\r'; });
    return log;
}

// The log whose middle half is one line: its line ends there turned into blanks.
static std::string onelong(std::string log)
{
    for (size_t i = log.size() / 4; i < log.size() / 4 * 3; i++)
        if (log[i] == '\n' || log[i] == '\r') log[i] = ' ';
    return log;
}

// Every line feed turned into a carriage return: the whole log one line with lone ones.
static std::string cronly(std::string log)
{
    std::erase_if(log, [](char c) { return c == '\r'; });
    for (char &c : log)
        if (c == '\n') c = '\r';
    return log;
}

TEST(scandiff, dense_sections_and_logs_without_line_feeds)
{
    tmpdir d;
    std::string path = d / "bbs.log";
    const uint64_t seeds = longrun() ? 10 : 2;
    for (uint64_t seed = 60; seed < 60 + seeds; seed++) {
        std::string dense = denselog(seed, longrun() ? 40000 : 6000);
        std::string plain = genlog(seed, longrun() ? 20000 : 5000);
        const std::vector<std::pair<std::string, std::string>> logs = {
            {"dense sections", dense},       {"dense sections, CR only", cronly(dense)},
            {"no line ends", noends(plain)}, {"one long line", onelong(plain)},
            {"CR only", cronly(plain)},
        };
        for (const auto &[name, log] : logs) {
            putfile(path, log);
            std::vector<plainpiece> pieces = plainscan(log, log.size());
            size_t total = 0;
            for (size_t k = (size_t)(seed % 3); k <= searches.size(); k += 3) {
                const std::string tt = k < searches.size() ? searches[k] : "";
                std::vector<found> want = plainmatches(pieces, tt);
                total += want.size();
                ASSERT_EQ(realscan(path, tt), want)
                    << name << ", seed " << seed << " search \"" << tt << "\"";
                ASSERT_EQ(realscan(path, tt, "", true), want)
                    << name << ", seed " << seed << " search \"" << tt << "\", narrow";
            }
            EXPECT_GT(total, 5u) << name << ", seed " << seed << ": the log must give matches";
        }
    }
}

// The vector body chosen at run time (AVX2 on x86-64, NEON on 32-bit ARM) and the path
// without it, each chosen through the processor query, as on a processor that lacks it and
// (where this one has it) one that has it: both give the plain rendering's matches, on dense
// sections, on lone carriage returns and on a log without line ends.
TEST(scandiff, with_and_without_the_vector_body_chosen_at_run_time)
{
    tmpdir d;
    std::string path = d / "bbs.log";
    bool (*const system)() = cpuio.wide;
    std::vector<bool> choices = {false};
    if (system()) choices.push_back(true);
    const std::string dense = denselog(70, 4000), plain = genlog(71, 4000);
    for (bool has : choices) {
        cpuio.wide = has ? +[] { return true; } : +[] { return false; };
        Spotter sp;
        makespotter(sp, "GAMES.ZIP");
        EXPECT_TRUE(has || !sp.wide) << "the query says there is none";
        for (const std::string &log : {dense, cronly(dense), noends(plain), plain}) {
            putfile(path, log);
            std::vector<plainpiece> pieces = plainscan(log, log.size());
            for (const std::string &tt : {searches[0], searches[3], searches[7]})
                EXPECT_EQ(realscan(path, tt), plainmatches(pieces, tt))
                    << (has ? "with" : "without") << " the body, search \"" << tt << "\"";
        }
    }
    cpuio.wide = system;
}

// The section state as the plain rendering has it after piece k (before the first: empty).
static std::vector<std::string> plainstate(const std::vector<plainpiece> &pieces, size_t k)
{
    if (k == 0) return {"0", "", "", "", "", ""};
    const plainpiece &p = pieces[k - 1];
    return {p.inside ? "1" : "0", p.date, p.f, p.l, p.l2, p.l3};
}

static std::vector<std::string> state(const ScanState &st)
{
    return {std::to_string(st.uflag), st.date, st.ufname, st.ulname, st.ulname2, st.ulname3};
}

// A pass sized at each length of a small log stops at the first piece boundary at or after
// it, with the plain state there; a pass started from that point and state on the whole log
// gives the rest of the matches of one whole pass. Held naming lines end the log, the long
// lines have pieces of their own, and a byte 26 ends the text of the second log.
TEST(scandiff, a_pass_resumed_where_one_stopped)
{
    tmpdir d;
    std::string path = d / "bbs.log";
    std::string base = "x 1 GAMES.ZIP before\n---------- 14-Dec-26\r\n+ 2 User: John Smith\r\n"
                       "x 3 GAMES.ZIP one\r\n" +
                       std::string(150, 'a') + " GAMES.ZIP " + std::string(70, 'b') + "\n" +
                       std::string(79, 'c') + "\r\n" + std::string(78, 'd') +
                       "\r\n+ 4 NewUser: Anna Maria Berg at\nx 5 GAM\rES.ZIP\r\r\n"
                       "----------- 15-Dec-26\n+ 6 User: A B C D\nx 7 GAMES.ZIP two\n"
                       "+ 8 User: E F at\n";
    for (const std::string &log : {base, base + "x 9 GAMES.ZIP\x1ax 10 GAMES.ZIP\n"}) {
        std::vector<plainpiece> pieces = plainscan(log, log.size());
        for (const std::string tt : {"GAMES.ZIP", ""}) {
            std::vector<found> want = plainmatches(pieces, tt);
            ASSERT_GE(want.size(), 3u);
            size_t k = 0; // the pieces that end before the length
            for (size_t len = 0; len <= log.size(); len++) {
                while (k < pieces.size() && pieces[k].end < len) k++;
                size_t boundary =
                    len == 0 || k == pieces.size() ? (k ? pieces[k - 1].end : 0) : pieces[k].end;
                size_t through = len == 0 || k == pieces.size() ? k : k + 1;
                putfile(path, log.substr(0, len));
                dfile *f = dopen(path.c_str(), "rt");
                ASSERT_NE(f, nullptr);
                ScanState st = {};
                off_t at;
                std::vector<found> got = resumed(f, tt, 0, st, at, path, log.substr(len));
                ASSERT_EQ(at, (off_t)boundary) << "length " << len << " search \"" << tt << "\"";
                ASSERT_EQ(state(st), plainstate(pieces, through)) << "length " << len;
                std::vector<found> rest = resumed(f, tt, at, st, at);
                got.insert(got.end(), rest.begin(), rest.end());
                ASSERT_EQ(got, want) << "length " << len << " search \"" << tt << "\"";
                dclose(f);
            }
        }
    }
}

// A pass started again after every match from where scanat says it stands.
TEST(scandiff, a_pass_resumed_after_every_match)
{
    tmpdir d;
    std::string path = d / "bbs.log";
    for (uint64_t seed = 50; seed < 53; seed++) {
        std::string log = genlog(seed, 1500);
        putfile(path, log);
        std::vector<plainpiece> pieces = plainscan(log, log.size());
        const std::string &tt = searches[seed % 4];
        std::vector<found> want = plainmatches(pieces, tt), got;
        dfile *f = dopen(path.c_str(), "rt");
        ASSERT_NE(f, nullptr);
        static LogScan ls;
        ScanState st = {};
        off_t at = 0;
        Match m;
        for (;;) {
            startscan(ls, f, tt.c_str(), at, st);
            bool more = nextmatch(ls, m);
            if (more) got.push_back({m.uname, m.date, m.time, std::string(m.sscan, m.sscanlen)});
            at = scanat(ls, st);
            if (!more) break;
            size_t k = 0;
            while (k < pieces.size() && pieces[k].end < (size_t)at) k++;
            ASSERT_LT(k, pieces.size());
            ASSERT_EQ(pieces[k].end, (size_t)at) << "seed " << seed;
            ASSERT_EQ(state(st), plainstate(pieces, k + 1)) << "seed " << seed;
        }
        dclose(f);
        EXPECT_EQ(got, want) << "seed " << seed;
        EXPECT_GT(want.size(), 5u) << "seed " << seed;
    }
}

// ---- Through the binary ------------------------------------------------------------------

static std::string le16(unsigned v)
{
    return std::string{(char)(v & 0xff), (char)(v >> 8 & 0xff)};
}
static std::string le32(uint32_t v)
{
    return le16(v & 0xffff) + le16(v >> 16);
}
static std::string counted(const std::string &s, size_t width)
{
    std::string t = cstr(s).substr(0, width);
    return std::string(1, (char)t.size()) + t + std::string(width - t.size(), ' ');
}
TEST(scandiff, reports_and_postings_through_the_binary)
{
    std::string users = usersbbs({{"Nobody Here", "N"},
                                  {"Smithson", "S1"},
                                  {"Anna Maria Berg", "Annie"},
                                  {"John", "J"},
                                  {"John Smith", "Jo"},
                                  {"A B", "ab"},
                                  {"D E C", "dec"},
                                  {"JOHN SMITH", "shout"}});
    users += userrec(std::string(60, 'z'), "long") + std::string(1, '\x05') + "E";
    for (uint64_t seed : {31, 32, 33}) {
        std::string log = genlog(seed, 4000);
        const std::string tt = seed == 31 ? "GAMES.ZIP" : seed == 32 ? "at" : "Smith";
        minibbs b(log, tt, "@");
        putfile(b.d / "bbs/users.bbs", users);
        putfile(b.d / "q.log", "");
        runresult r = b.run();
        ASSERT_EQ(r.status, 0);

        std::string screen, blog, hdr, txt, fst;
        std::string h = getfile(b.d / "bbs/msg/area1/MSGH042.BBS");
        std::string t = getfile(b.d / "bbs/msg/area1/MSGT042.BBS");
        ASSERT_GE(t.size(), 1u);
        std::string text = t.substr(0, t.find('\0') + 1);
        unsigned number = 0;
        for (const found &m : plainmatches(plainscan(log, log.size()), tt)) {
            std::string name, alias;
            if (!plainwalk(users, m.uname, name, alias)) continue;
            std::string line = name + " matched \"" + tt + "\" on " + m.date + " at " + m.time;
            screen += line + "\n\r";
            blog += line + "\r\n" + m.sscan + "\r\n";
            ASSERT_GE(h.size(), 186 * (number + 1)) << "seed " << seed;
            std::string stamps = h.substr(186 * number + 33, 8);
            EXPECT_EQ(stamps.substr(0, 4), stamps.substr(4, 4));
            hdr += le16(0) + le16(0) + le32((uint32_t)txt.size()) + le32((uint32_t)text.size()) +
                   le16(2) + le16(250) + le16(17) + le16(0) + le16(2) + le16(250) + le16(17) +
                   le16(0) + le16(0) + std::string(1, 64) + std::string(2, '\0') + stamps +
                   counted("Sam Sysop", 35) + counted(name, 35) +
                   counted(tt + " " + m.date + " " + m.time, 72);
            txt += text;
            number++;
            fst += le32(crc("Sam Sysop")) + le16(42) + le16(number);
        }
        EXPECT_GT(number, 10u) << "seed " << seed << ": the run must post";
        size_t at = r.out.find("BBS main node number: ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(r.out.substr(r.out.find('\n', at) + 1), screen) << "seed " << seed;
        EXPECT_BYTES(blog, getfile(b.d / "q.log"));
        EXPECT_BYTES(hdr, h);
        EXPECT_BYTES(txt, t);
        EXPECT_BYTES(fst, getfile(b.d / "bbs/msg/MSGFAST.BBS"));
    }
}

// Many naming lines in one section, each keeping what the one before left, and a match
// after every few of them.
TEST(scandiff, many_naming_lines_in_one_section)
{
    tmpdir d;
    std::string path = d / "bbs.log";
    rng r{99};
    std::string log = "---------- 1-Jan\n";
    for (int i = 0; i < 400; i++) {
        log += "+ t User:";
        for (size_t k = r.below(6); k > 0; k--) log += std::string(" ") + namewords[r.below(16)];
        log += "\n";
        if (r.below(7) == 0) log += "x t GAMES.ZIP\n";
        if (r.below(40) == 0) log += "---------- " + std::to_string(i) + "\n";
    }
    putfile(path, log);
    EXPECT_EQ(realscan(path, "GAMES.ZIP"), plainmatches(plainscan(log, log.size()), "GAMES.ZIP"));
}
