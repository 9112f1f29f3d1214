// Part of a header at the header file's end. What Quillon's own post left, cut short by a
// power cut inside its header with its note in BASE.hdr, is cut off by the next run of the
// base. A header that the BBS is still writing is never cut, wherever it ends: the run
// refuses the area, the same bytes refused again make a --new run's failure last (status 3),
// and the run after the BBS finished posts after the BBS's message.
#include "calls.h"
#include "msgarea.h"

#include <filesystem>
#include <unistd.h>

static const std::string hdrdos = "BBS\\MSG\\AREA1\\MSGH042.BBS";

struct outs {
    std::string out, err;
    int status;
};

// A run of the base q (or another) in the BBS's directory, both output streams kept.
static outs runq(const minibbs &b, const std::string &args)
{
    runresult r =
        runcmd(b.d.path, "{ XDG_CONFIG_HOME=cfg " QUILLON_SH " " + args + " 2>err.txt; }");
    return {r.out, getfile(b.d / "err.txt"), r.status};
}

static void set32(std::string &f, size_t off, uint32_t v)
{
    set16(f, off, (uint16_t)(v & 0xffff));
    set16(f, off + 2, (uint16_t)(v >> 16));
}

// A CountedString of the header, padded with blanks to its width.
static void padcstr(std::string &h, size_t off, const std::string &s, size_t width)
{
    h.replace(off + 1, width, std::string(width, ' '));
    setcstr(h, off, s);
}

// The stand-in BBS: posts into area 42 as the BBS does, text record, header, index entry,
// with no lock; a header it writes in two pieces is begun and finished apart.
struct standin {
    const minibbs &b;
    std::string header; // the header begun and not yet finished
    size_t written = 0; // how much of it is in the file

    // A whole message to the name.
    void post(const std::string &to)
    {
        begin(to, 186);
        finish();
    }
    // The text record, then the first n bytes of the header.
    void begin(const std::string &to, size_t n)
    {
        std::string text = "A message of the BBS to " + to + "\r";
        text += '\0';
        header.assign(186, '\0');
        set32(header, 4, (uint32_t)std::filesystem::file_size(b.d / txtpath));
        set32(header, 8, (uint32_t)text.size());
        for (size_t at : {12, 20}) {
            set16(header, at, 2), set16(header, at + 2, 250), set16(header, at + 4, 17);
        }
        header[30] = 64;
        set32(header, 33, 0x5D8E9A40), set32(header, 37, 0x5D8E9A40);
        padcstr(header, 41, to, 35);
        padcstr(header, 77, "Sam Sysop", 35);
        padcstr(header, 113, "Hello from the BBS", 72);
        append(b, text, txtpath);
        append(b, header.substr(0, n), hdrpath);
        written = n;
    }
    // The rest of the header and its index entry.
    void finish()
    {
        append(b, header.substr(written), hdrpath);
        std::string e(8, '\0');
        set32(e, 0, crc(cstr(header.substr(42, (unsigned char)header[41]))));
        set16(e, 4, 42);
        set16(e, 6, (uint16_t)(std::filesystem::file_size(b.d / hdrpath) / 186));
        append(b, e, fstpath);
    }
};

static void truncateto(const minibbs &b, const char *path, size_t n)
{
    ASSERT_EQ(truncate((b.d / path).c_str(), (off_t)n), 0) << path;
}

// The stand-in BBS writes a header in two pieces around runs of Quillon that end in the
// middle of it: torn after 2, 4, 24 and 162 bytes, where the file's pages meet and elsewhere,
// with Quillon's own message just before it (its note then names the header before). None of
// its bytes is cut: the run refuses the area with status 1, the same bytes refused again give
// status 3 to --new (a plain run keeps 1), and once the BBS has finished the next run posts.
TEST(torn, a_bbs_header_in_two_pieces_around_runs)
{
    const std::string refused = " bytes that are not a whole header";
    for (size_t k : {2, 4, 24, 162})
        for (bool page : {true, false})
            for (bool isnew : {false, true}) {
                std::string name = std::to_string(k) + " bytes, " +
                                   (page ? "at a page boundary" : "elsewhere") +
                                   (isnew ? ", --new" : ", plain runs");
                minibbs b(call1, "Paged Sysop", "@", callers);
                emptyarea(b);
                // The headers before the torn one: the BBS's, then one Quillon posted.
                size_t n = 3;
                if (page)
                    while ((n * 186 + k) % 4096 != 0) n++;
                ASSERT_NE((n * 186 + k) % 512 == 0, !page) << name;
                standin bbs{b, "", 0};
                for (size_t i = 0; i + 1 < n; i++) bbs.post("Sam Sysop");
                if (isnew) {
                    ASSERT_EQ(runq(b, "--mark q").status, 0) << name;
                    append(b, call2);
                }
                std::string args = isnew ? "--new q" : "q";
                outs r = runq(b, args);
                ASSERT_EQ(r.status, 0) << name << "\n" << r.err;
                ASSERT_EQ(messages(b), n) << name;

                bbs.begin("Anna Maria Berg", k);
                const std::string torn = getfile(b.d / hdrpath);
                if (isnew) append(b, call2); // a call that the run would post
                outs dry = runq(b, "--dry-run " + args);
                EXPECT_EQ(dry.status, 1) << name << "\n" << dry.err;
                EXPECT_EQ(dry.err.find("cuts them off"), std::string::npos) << name << dry.err;
                for (int again : {0, 1}) {
                    r = runq(b, args);
                    EXPECT_EQ(r.status, again && isnew ? 3 : 1) << name << " " << again;
                    EXPECT_TRUE(r.out.ends_with("Error Writing " + hdrdos + "\n")) << name << "\n"
                                                                                   << r.out;
                    EXPECT_NE(r.err.find("quillon: " + hdrdos + " ends in " + std::to_string(k) +
                                         refused + (again ? ", as it did at the run before" : "") +
                                         "; nothing was posted\n"),
                              std::string::npos)
                        << name << "\n"
                        << r.err;
                    EXPECT_EQ(getfile(b.d / hdrpath), torn) << name << ": nothing cut or posted";
                }

                bbs.finish();
                r = runq(b, args);
                EXPECT_EQ(r.status, 0) << name << "\n" << r.err;
                EXPECT_EQ(r.err.find("cut off"), std::string::npos) << name << r.err;
                ASSERT_EQ(messages(b), n + 2) << name;
                EXPECT_EQ(getfile(b.d / hdrpath).substr(0, torn.size() - k),
                          torn.substr(0, torn.size() - k))
                    << name;
                EXPECT_EQ(getfile(b.d / hdrpath).substr(n * 186, 186), bbs.header) << name;
                EXPECT_EQ(breach(b), "") << name;
                std::string list;
                EXPECT_EQ(listarea(b, &list), 0) << name << "\n" << list;
                EXPECT_EQ(count(list, "=== Message"), n + 2) << name << "\n" << list;
            }
}

// A power cut inside the header that Quillon was writing, its note in BASE.hdr kept: the
// header file ends at a 512-byte boundary inside it, its index entry was never written. The
// next run of the base cuts exactly that part off and posts (a dry run says it would); a
// run of another base, which has no note of it, refuses it.
TEST(torn, a_power_cut_inside_quillons_header)
{
    for (size_t k : {2, 4, 24, 100}) {
        std::string name = std::to_string(k) + " bytes";
        minibbs b(call1, "Paged Sysop", "@");
        emptyarea(b);
        size_t w = 1;
        while ((w * 186 + k) % 512 != 0) w++;
        standin bbs{b, "", 0};
        for (size_t i = 0; i < w; i++) bbs.post("Sam Sysop");
        ASSERT_EQ(runq(b, "q").status, 0) << name;
        const std::string whole = getfile(b.d / hdrpath);
        ASSERT_EQ(whole.size(), (w + 1) * 186) << name;
        truncateto(b, hdrpath, w * 186 + k);
        truncateto(b, fstpath, w * 8);
        const std::string torn = getfile(b.d / hdrpath);

        // Another base has no note of the header: it refuses.
        putfile(b.d / "r.cfg", getfile(b.d / "q.cfg"));
        putfile(b.d / "r.lgc", getfile(b.d / "q.lgc"));
        outs other = runq(b, "r");
        EXPECT_EQ(other.status, 1) << name << "\n" << other.err;
        EXPECT_NE(other.err.find(" ends in " + std::to_string(k) + " bytes that are not a whole"),
                  std::string::npos)
            << name << "\n"
            << other.err;
        EXPECT_EQ(getfile(b.d / hdrpath), torn) << name;

        const std::string left = "quillon: " + hdrdos + " end" + "%s in " + std::to_string(k) +
                                 " bytes of a header that an interrupted post left; ";
        auto said = [&](const char *tense) {
            std::string s = left;
            return s.replace(s.find("%s"), 2, tense);
        };
        outs dry = runq(b, "--dry-run q");
        EXPECT_EQ(dry.status, 0) << name << "\n" << dry.err;
        EXPECT_NE(dry.err.find(said("s") + "a run that posts cuts them off\n"), std::string::npos)
            << name << "\n"
            << dry.err;
        EXPECT_EQ(getfile(b.d / hdrpath), torn) << name << ": the dry run writes nothing";

        outs r = runq(b, "q");
        EXPECT_EQ(r.status, 0) << name << "\n" << r.err;
        EXPECT_NE(r.err.find(said("ed") + "they were cut off\n"), std::string::npos) << name << "\n"
                                                                                     << r.err;
        std::string now = getfile(b.d / hdrpath);
        ASSERT_EQ(now.size(), (w + 1) * 186) << name;
        EXPECT_EQ(now.substr(0, w * 186), whole.substr(0, w * 186)) << name << ": the rest kept";
        std::vector<idx> ix = readindex(b.d);
        ASSERT_EQ(ix.size(), w + 1) << name;
        EXPECT_EQ(ix.back().number, w + 1) << name;
        EXPECT_EQ(breach(b), "") << name;
        EXPECT_EQ(listarea(b), 0) << name;
    }
}

// Only the bytes the note names, at the place it names, are cut: a note of an earlier header
// (the file has grown since), other bytes at the noted place, the reply links alone where no
// 512-byte boundary is, and a missing or torn note leave the tail refused.
TEST(torn, only_the_noted_tail_is_cut)
{
    minibbs b(call1, "Paged Sysop", "@");
    ASSERT_EQ(runq(b, "q").status, 0);
    const std::string first = getfile(b.d / hdrpath); // message 1, noted at offset 0
    std::string changed = first.substr(0, 24);
    changed[20] ^= 1;
    const std::string note = getfile(b.d / "q.hdr"), index = getfile(b.d / fstpath);
    // A note whose checksum does not agree (a power cut tore it), its lines whole.
    std::string torn = note;
    ASSERT_EQ(torn.size(), 1024u);
    ASSERT_EQ(torn[1000], ' ');
    torn[1000] = 'x';
    struct {
        const char *name;
        std::string file, note; // "" for no note
    } cases[] = {
        {"the start of the noted header after it", first + first.substr(0, 24), note},
        {"other bytes at the noted place", changed, note},
        {"the reply links alone, off a 512-byte boundary", first.substr(0, 4), note},
        {"no note", first.substr(0, 24), ""},
        {"a torn note", first.substr(0, 24), torn},
    };
    for (auto &c : cases) {
        putfile(b.d / hdrpath, c.file);
        putfile(b.d / fstpath, c.file.size() >= 186 ? index : "");
        putfile(b.d / "q.hdr", c.note);
        if (c.note.empty()) std::remove((b.d / "q.hdr").c_str());
        outs r = runq(b, "q");
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find("bytes that are not a whole header; nothing was posted"),
                  std::string::npos)
            << c.name << "\n"
            << r.err;
        EXPECT_EQ(getfile(b.d / hdrpath), c.file) << c.name << ": nothing cut, nothing posted";
    }
    // With the note as it was, its own tail is cut.
    putfile(b.d / hdrpath, first.substr(0, 24));
    putfile(b.d / fstpath, "");
    putfile(b.d / "q.hdr", note);
    outs r = runq(b, "q");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(getfile(b.d / hdrpath).size(), 186u);
}

// A note that cannot be written (a directory has its name) is said once, and the run posts
// as before: only a header that a kill then cut short would be refused, and a refused part
// of a header refused again would not last.
TEST(torn, a_note_that_cannot_be_written)
{
    minibbs b(call1 + "+ 18:02 Paged Sysop\n", "Paged Sysop", "@");
    ASSERT_EQ(mkdir((b.d / "q.hdr").c_str(), 0777), 0);
    outs r = runq(b, "q");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(messages(b), 2u);
    EXPECT_EQ(count(r.err, "quillon: q.hdr cannot be written ("), 1u) << r.err;

    // A part of a header refused cannot be noted either: said, and the next run, which cannot
    // tell it was refused before, refuses it with status 1 again.
    append(b, std::string(24, '\0'), hdrpath);
    for (int run = 0; run < 2; run++) {
        r = runq(b, "--new q");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("quillon: q.hdr cannot be written (Is a directory); the next run "
                             "cannot tell that it refused these bytes before\n"),
                  std::string::npos)
            << r.err;
    }
}

// A follow that finds the BBS's part of a header before it starts ends with status 1, so that
// its service starts it again; the same part still there at the next start ends it with 3.
TEST(torn, a_follow_refused_twice_ends_with_3)
{
    minibbs b(call1, "Paged Sysop", "@");
    emptyarea(b);
    standin bbs{b, "", 0};
    bbs.post("Sam Sysop");
    bbs.begin("John Smith", 24);
    const std::string torn = getfile(b.d / hdrpath);
    for (int want : {1, 3}) {
        outs r = runq(b, "--follow q");
        EXPECT_EQ(r.status, want) << r.err;
        EXPECT_TRUE(r.out.ends_with("Error Writing " + hdrdos + "\n")) << r.out;
        EXPECT_EQ(getfile(b.d / hdrpath), torn);
    }
}
