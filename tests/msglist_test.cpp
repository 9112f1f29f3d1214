// The message lister run on areas written with the record encoders: one that agrees,
// and one with each kind of disagreement.
#include "bbs/records.h"

#include "bbsfiles.h"
#include "fileutil.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Builds the three files of a message area in memory, writes them to a temporary directory and
// runs the message lister on them as a separate program. build makes an area whose records agree;
// a test may then change bytes in it through header and entry, put writes the files, and list runs
// the program. The exit status separates the outcomes: 0 when the records agree, even with traces
// of interrupted posts, 1 for a disagreement, 2 for wrong arguments or files that cannot be
// opened. The last test takes its area from a posting run of quillon instead.
static const std::string msglist = MSGLIST_SH;

// One message as build takes it; posted is a packed DOS date and time that goes into both time
// fields of the header. msgarea.h has another struct msg, so one source cannot include that header
// and keep this type.
struct msg {
    const char *to, *from, *subject, *text;
    uint8_t attr;
    uint32_t posted;
};

struct areafiles {
    bytevec hdr, txt, fst;
};

// With their zero bytes the texts are 20, 9 and 12 bytes long, so their records start at 0, 20 and
// 29 and the text file ends at 41. The messages expected in the cases below are built on these
// numbers, so a change to a text here means changing them too.
static const std::vector<msg> three = {
    {"Dana Whitlock", "John Smith", "Paged Sysop 14-Dec-26 19:42:10", "Hello,\rsecond line\r", 72,
     0x1A2573CA},
    {"John Smith", "Dana Whitlock", "Paged Sysop 14-Dec-26 19:42:10", "Hi\r\rbye\r", 64, 0},
    {"anna maria berg", "Dana Whitlock", "", "no line end", 64, 0x00210000},
};

// The area's three files as a posting run writes them, with an entry of area 7 among
// the index entries that the lister must pass over.
static areafiles build(const std::vector<msg> &msgs)
{
    areafiles f;
    unsigned char other[idxsize];
    putindex(other, {0x12345678u, 7, 1});
    f.fst.insert(f.fst.end(), other, other + idxsize);
    for (size_t k = 1; k <= msgs.size(); k++) {
        const msg &m = msgs[k - 1];
        MessageHeader h{};
        // The start is the size of the text file before this text is added, so it has to be taken
        // ahead of the insert below.
        h.startpos = static_cast<uint32_t>(f.txt.size());
        // The length counts the closing zero byte, which the insert below copies along with the
        // text.
        h.mlength = static_cast<uint32_t>(std::strlen(m.text) + 1);
        h.dzone = h.ozone = 2, h.dnet = h.onet = 250, h.dnode = h.onode = 412;
        h.msgattr = m.attr;
        h.posttimedate = h.recvtimedate = m.posted;
        h.whoto = m.to, h.whofrom = m.from, h.subject = m.subject;
        unsigned char hb[hdrsize], ib[idxsize];
        putheader(hb, h);
        f.hdr.insert(f.hdr.end(), hb, hb + hdrsize);
        f.txt.insert(f.txt.end(), m.text, m.text + h.mlength);
        putindex(ib, {namecrc(m.to), 42, static_cast<uint16_t>(k)});
        f.fst.insert(f.fst.end(), ib, ib + idxsize);
    }
    return f;
}

// Header k's bytes, counted from 1.
static unsigned char *header(areafiles &f, size_t k)
{
    // The cases add field offsets to this pointer: 4 for the start of the text, 8 for its length,
    // 41 for the length byte of the To name, 113 for that of the subject.
    return f.hdr.data() + (k - 1) * hdrsize;
}
// Index entry k of this area (entry 0 is the other area's).
static unsigned char *entry(areafiles &f, size_t k)
{
    // Within an entry the checksum is at 0, the area at 4 and the number at 6. The lister counts
    // entries from 1 with the foreign one included, so entry(f, 1) is "index entry 2" in its
    // output.
    return f.fst.data() + k * idxsize;
}

class msglisttest : public testing::Test
{
  protected:
    tmpdir dir;
    std::string hdr = dir / "MSGH042.BBS", fst = dir / "MSGFAST.BBS";

    void put(const areafiles &f, const std::string &hname = "MSGH042.BBS",
             const std::string &tname = "MSGT042.BBS")
    {
        writefile(dir / hname, f.hdr);
        writefile(dir / tname, f.txt);
        writefile(fst, f.fst);
    }
    runresult list(const std::string &args)
    {
        // Standard error goes to a file of its own, so r.out holds standard output alone and the
        // tests can look at the error messages separately.
        return run(msglist + " " + args + " 2>" + quote(dir / "stderr"));
    }
};

TEST_F(msglisttest, agreeing_area_lists_every_message)
{
    // The three messages show three kinds of date. 0x1A2573CA has the date word 1A25, which is
    // year 13 after 1980, month 1, day 5, and the time word 73CA, which is 14:30 and 10 steps of
    // two seconds; 0 prints as none; 0x00210000 is the first day the format can hold. In the texts
    // a carriage return prints as a line end, and the third text gets the one it lacks.
    put(build(three));
    // No -a is given, so area 42 has to come from the name of the header file.
    runresult r = list("-f " + quote(fst) + " " + quote(hdr));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("=== Message 1 ===\n"
                         "Posted:  1993-01-05 14:30:20\n"
                         "From:    John Smith\n"
                         "To:      Dana Whitlock\n"
                         "Subject: Paged Sysop 14-Dec-26 19:42:10\n"
                         "Private: yes (attribute 72)\n"
                         "\n"
                         "Hello,\n"
                         "second line\n"
                         "\n"
                         "=== Message 2 ===\n"
                         "Posted:  none (0)\n"
                         "From:    Dana Whitlock\n"
                         "To:      John Smith\n"
                         "Subject: Paged Sysop 14-Dec-26 19:42:10\n"
                         "Private: no (attribute 64)\n"
                         "\n"
                         "Hi\n"
                         "\n"
                         "bye\n"
                         "\n"
                         "=== Message 3 ===\n"
                         "Posted:  1980-01-01 00:00:00\n"
                         "From:    Dana Whitlock\n"
                         "To:      anna maria berg\n"
                         "Subject: \n"
                         "Private: no (attribute 64)\n"
                         "\n"
                         "no line end\n"
                         "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("3 of 4 entries are for area 42"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 messages in " + hdr + "; all records agree\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("mismatch"), std::string::npos) << r.out;
}

TEST_F(msglisttest, empty_area_agrees)
{
    put(areafiles{});
    runresult r = list("-a 42 -f " + quote(fst) + " " + quote(hdr));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("0 messages in"), std::string::npos) << r.out;
}

TEST_F(msglisttest, text_file_found_in_the_header_files_case)
{
    struct Case {
        const char *hname, *tname;
    } cases[] = {{"msgh042.bbs", "msgt042.bbs"}, {"MsgH042.Bbs", "MsgT042.Bbs"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hname);
        // The lister is given only the header file's name and has to find the text file by turning
        // the H into a T of the same case; on a case-sensitive file system another spelling would
        // not be found.
        put(build(three), c.hname, c.tname);
        runresult r = list("-f " + quote(fst) + " " + quote(dir / c.hname));
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("all records agree"), std::string::npos) << r.out;
    }
}

TEST_F(msglisttest, area_number_given_overrides_the_name)
{
    put(build(three));
    // With -a 7 the foreign entry becomes the one that counts. It names message 1 but has the
    // checksum 12345678, which is a disagreement, while messages 2 and 3 are left without an entry
    // and pass as interrupted posts.
    runresult r = list("-a 7 -f " + quote(fst) + " " + quote(hdr));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("1 of 4 entries are for area 7"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mismatch: index entry 1: checksum 12345678"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("interrupted: message 2 has no index entry"), std::string::npos) << r.out;
}

TEST_F(msglisttest, without_the_index_only_header_and_text_are_checked)
{
    areafiles f = build(three);
    f.fst.clear();
    put(f);
    runresult r = list(quote(hdr));
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(msglisttest, each_disagreement_is_named)
{
    // Each case damages a fresh copy of the agreeing area and gives the words the lister must use
    // for it. The figures follow from the layout: 3 headers of 186 bytes plus 14 make 572, 4
    // entries of 8 plus 3 make 35, a 9-byte record moved to 100000 ends at 100009, and byte 19 is
    // the zero that ends the first text.
    struct Case {
        const char *name;
        std::function<void(areafiles &)> mutate;
        const char *says;
    } cases[] = {
        {"text file cut short", [](areafiles &f) { f.txt.pop_back(); },
         "message 3: its text record (12 bytes at 29) ends at 41, past the end of"},
        {"entry in another area, the area's own entry twice",
         [](areafiles &f) {
             // With message 1's entry moved to area 43 and message 2's added again there are still
             // three entries for area 42, so a count alone would look right; the lister has to
             // notice that one message is named twice.
             put16(entry(f, 1) + 4, 43);
             f.fst.insert(f.fst.end(), entry(f, 2), entry(f, 2) + idxsize);
         },
         "message 2 has 2 index entries"},
        {"record beyond the text file", [](areafiles &f) { put32(header(f, 2) + 4, 100000); },
         "message 2: its text record (9 bytes at 100000) ends at 100009, past the end of"},
        {"records overlap", [](areafiles &f) { put32(header(f, 2) + 4, 0); },
         "message 2: its text record starts at 0, but the previous one ends at 20"},
        {"record without its zero byte", [](areafiles &f) { f.txt[19] = '!'; },
         "message 1: its text record does not end with a zero byte"},
        {"zero byte inside a record", [](areafiles &f) { f.txt[3] = 0; },
         "message 1: its text record holds a zero byte at 3 of 20 bytes"},
        {"record of length 0", [](areafiles &f) { put32(header(f, 2) + 8, 0); },
         "message 2: its text record has the length 0"},
        {"header file not whole headers", [](areafiles &f) { f.hdr.insert(f.hdr.end(), 14, 0); },
         "572 bytes are not a whole number of 186-byte headers (14 bytes left over)"},
        {"name longer than its field", [](areafiles &f) { header(f, 1)[41] = 40; },
         "message 1: the To name has the length byte 40, more than its 35 characters"},
        {"subject longer than its field", [](areafiles &f) { header(f, 3)[113] = 73; },
         "message 3: the subject has the length byte 73, more than its 72 characters"},
        {"index number 0", [](areafiles &f) { put16(entry(f, 1) + 6, 0); },
         "index entry 2: message number 0 is not in this area's 1..3"},
        {"index number past the last", [](areafiles &f) { put16(entry(f, 3) + 6, 4); },
         "index entry 4: message number 4 is not in this area's 1..3"},
        {"wrong checksum", [](areafiles &f) { put32(entry(f, 2), namecrc("JOHN SMITH") ^ 1); },
         "index entry 3: checksum B270CC3B, but the To name \"John Smith\" of message 2 gives "
         "B270CC3A"},
        {"checksum of the name not upper-cased",
         [](areafiles &f) { put32(entry(f, 3), 0xD90E6E2Fu); },
         "index entry 4: checksum D90E6E2F, but the To name \"anna maria berg\" of message 3 gives "
         "FDBE8A5F"},
        {"message indexed twice",
         [](areafiles &f) { f.fst.insert(f.fst.end(), entry(f, 2), entry(f, 2) + idxsize); },
         "message 2 has 2 index entries"},
        {"index not whole entries", [](areafiles &f) { f.fst.insert(f.fst.end(), 3, 0); },
         "35 bytes are not a whole number of 8-byte entries"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        areafiles f = build(three);
        c.mutate(f);
        put(f);
        runresult r = list("-f " + quote(fst) + " " + quote(hdr));
        EXPECT_EQ(r.status, 1) << r.out;
        size_t at = r.out.find(c.says);
        ASSERT_NE(at, std::string::npos) << r.out;
        // Goes back to the start of the line that holds the words, so the check below ties
        // "mismatch: " to this very complaint and not to another one.
        size_t line = r.out.rfind('\n', at) + 1; // npos + 1 is 0 for the first line
        EXPECT_EQ(r.out.compare(line, 10, "mismatch: "), 0) << r.out;
        EXPECT_EQ(r.out.find("all records agree"), std::string::npos) << r.out;
    }
}

// Text that no header points at (before, between or after the records) and headers
// without an index entry are what a post stopped between its records leaves: reported
// with their count, and no disagreement.
TEST_F(msglisttest, traces_of_interrupted_posts_agree)
{
    // Puts n stray bytes before message k's text (k = 4: after the last).
    auto strayat = [](areafiles &f, size_t k, size_t n) {
        // Read before the insert moves anything; for k = 4 there is no header to ask, so the end
        // of the file is used.
        size_t at = k <= 3 ? get32(header(f, k) + 4) : f.txt.size();
        f.txt.insert(f.txt.begin() + (long)at, n, 's');
        // The records from k on have moved up by n, so their headers must follow, or they would
        // point at the wrong bytes and count as disagreements. strayat(f, 3, 62) puts the bytes at
        // 29 and moves message 3 to 91.
        for (size_t j = k; j <= 3; j++)
            put32(header(f, j) + 4, get32(header(f, j) + 4) + (uint32_t)n);
    };
    struct Case {
        const char *name;
        std::function<void(areafiles &)> mutate;
        // Strings rather than literals, since some hold the path of the temporary directory.
        std::vector<std::string> says;
        const char *summary;
    } cases[] = {
        {"text before the first record",
         [&](areafiles &f) { strayat(f, 1, 7); },
         {"interrupted: " + dir / "MSGT042.BBS" + ": 7 bytes at 0 belong to no message"},
         "all records agree; left by interrupted posts: 7 bytes of text in 1 place that no header "
         "points at\n"},
        {"text between records",
         [&](areafiles &f) { strayat(f, 3, 62); },
         {"interrupted: " + dir / "MSGT042.BBS" + ": 62 bytes at 29 belong to no message"},
         "all records agree; left by interrupted posts: 62 bytes of text in 1 place that no header "
         "points at\n"},
        {"text after the last record",
         [&](areafiles &f) { strayat(f, 4, 5); },
         {"interrupted: " + dir / "MSGT042.BBS" + ": 5 bytes at 41 belong to no message"},
         "all records agree; left by interrupted posts: 5 bytes of text in 1 place that no header "
         "points at\n"},
        {"the last message not indexed",
         [](areafiles &f) { f.fst.resize(f.fst.size() - idxsize); },
         {"interrupted: message 3 has no index entry"},
         "all records agree; left by interrupted posts: 1 header without an index entry\n"},
        {"an entry in another area",
         [](areafiles &f) { put16(entry(f, 1) + 4, 43); },
         {"interrupted: message 1 has no index entry"},
         "all records agree; left by interrupted posts: 1 header without an index entry\n"},
        {"all of them",
         [&](areafiles &f) {
             // This call puts 3 bytes at 20 and the next one 4 at the new end, 44, which makes 7
             // bytes in 2 places. Erasing bytes 16 to 31 of the index then takes out the entries
             // of messages 2 and 3.
             strayat(f, 2, 3);
             strayat(f, 4, 4);
             f.fst.erase(f.fst.begin() + 2 * idxsize, f.fst.begin() + 4 * idxsize);
         },
         {"interrupted: message 2 has no index entry", "interrupted: message 3 has no index entry"},
         "all records agree; left by interrupted posts: 7 bytes of text in 2 places that no header "
         "points at, 2 headers without an index entry\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        areafiles f = build(three);
        c.mutate(f);
        put(f);
        runresult r = list("-f " + quote(fst) + " " + quote(hdr));
        EXPECT_EQ(r.status, 0) << r.out;
        // Each line is matched whole, from the line feed before it to the remark and line feed
        // after it, so it cannot be part of a longer one.
        for (const std::string &line : c.says)
            EXPECT_NE(r.out.find("\n" + line + " (left by an interrupted post)\n"),
                      std::string::npos)
                << r.out;
        EXPECT_TRUE(r.out.ends_with("3 messages in " + hdr + "; " + c.summary)) << r.out;
        EXPECT_EQ(r.out.find("mismatch"), std::string::npos) << r.out;
    }
}

// A trace of an interrupted post beside a real disagreement: the disagreement decides.
TEST_F(msglisttest, a_disagreement_beside_an_interrupted_post)
{
    areafiles f = build(three);
    // Dropping message 3's entry is the trace of a stopped post; the zero checksum in message 2's
    // entry is the one disagreement.
    f.fst.resize(f.fst.size() - idxsize);
    put32(entry(f, 2), 0);
    put(f);
    runresult r = list("-f " + quote(fst) + " " + quote(hdr));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(r.out.ends_with("; 1 disagreements; left by interrupted posts: 1 header without "
                                "an index entry\n"))
        << r.out;
}

TEST_F(msglisttest, help_goes_to_standard_output)
{
    for (const char *opt : {"--help", "-h"}) {
        runresult r = list(opt);
        EXPECT_EQ(r.status, 0) << opt;
        EXPECT_TRUE(
            r.out.starts_with("usage: msglist [-f MSGFAST.BBS] [-a AREA] [-n N] MSGHnnn.BBS\n"))
            << r.out;
        // Help that was asked for is no error, so nothing may go to standard error.
        EXPECT_TRUE(readfile(dir / "stderr").empty()) << opt;
    }
}

TEST_F(msglisttest, usage_and_open_errors_exit_2)
{
    put(build(three));
    // Each of these files sets up one obstacle: MSGHxyz has its text file but no area number in
    // its name, MSGH043 has no text file, MSGH044 is a directory with a text file beside it, and
    // MSGH045 has a directory in the place of its text file. MSGH041 is never made.
    writefile(dir / "area.dat", {});
    writefile(dir / "MSGHxyz.BBS", {});
    writefile(dir / "MSGTxyz.BBS", {});
    writefile(dir / "MSGH043.BBS", {});
    std::filesystem::create_directory(dir / "MSGH044.BBS");
    writefile(dir / "MSGT044.BBS", {});
    writefile(dir / "MSGH045.BBS", {});
    std::filesystem::create_directory(dir / "MSGT045.BBS");
    struct Case {
        const char *name;
        std::string args;
    } cases[] = {
        {"no header file named", ""},
        {"two header files", quote(hdr) + " " + quote(hdr)},
        {"unknown option", "-x " + quote(hdr)},
        {"-f without its file", quote(hdr) + " -f"},
        {"area not a number", "-a 4x2 " + quote(hdr)},
        {"area out of range", "-a 40000 " + quote(hdr)},
        {"header file missing", quote(dir / "MSGH041.BBS")},
        {"text file missing", quote(dir / "MSGH043.BBS")},
        {"name without MSGH", quote(dir / "area.dat")},
        {"index file missing", "-f " + quote(dir / "nofast.bbs") + " " + quote(hdr)},
        {"index given, no area known", "-f " + quote(fst) + " " + quote(dir / "MSGHxyz.BBS")},
        {"header file is a directory", quote(dir / "MSGH044.BBS")},
        {"text file is a directory", quote(dir / "MSGH045.BBS")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runresult r = list(c.args);
        // The 2 keeps these apart from the 1 of a disagreement between records.
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_FALSE(readfile(dir / "stderr").empty());
    }
}

// msglist BASE lists the area that quillon BASE posted into, found from BASE.cfg and the host
// set-up as the run found it, with its index checked; the header file as the summary names it,
// a DOS path in other letters, is the same area; -n lists only the last messages.
TEST(msglistbase, lists_what_quillon_base_posted)
{
    std::string log;
    // Each section holds one caller and one page at a minute of its own, so the run posts three
    // messages whose subjects differ in the time.
    for (const char *t : {"18:05", "18:06", "18:07"})
        log += "---------- 14-Dec-26\n+ 18:00 User: John Smith at 2400\n+ " + std::string(t) +
               " Paged Sysop\n";
    minibbs b(log, "Paged Sysop", "@");
    ASSERT_EQ(b.run().status, 0);
    // mkdir makes one level at a time, so the parent comes first. The drive map goes below cfg
    // because list sets XDG_CONFIG_HOME to that directory, as a path relative to b.d.path, where
    // the command runs.
    mkdir((b.d / "cfg").c_str(), 0777);
    mkdir((b.d / "cfg/quillon").c_str(), 0777);
    putfile(b.d / "cfg/quillon/drives", "C: " + b.d.path + "\n");
    auto list = [&](const std::string &args) {
        // Each run starts err.txt afresh, so it holds the messages of the latest run only.
        return runcmd(b.d.path, "{ XDG_CONFIG_HOME=cfg " + msglist + " " + args + " 2>err.txt; }");
    };
    runresult plain = list("-f bbs/msg/MSGFAST.BBS bbs/msg/area1/MSGH042.BBS");
    ASSERT_EQ(plain.status, 0) << plain.out;
    for (const char *k : {"=== Message 1 ===", "=== Message 2 ===", "=== Message 3 ===",
                          "Subject: Paged Sysop 14-Dec-26 18:07\n"})
        EXPECT_NE(plain.out.find(k), std::string::npos) << k << "\n" << plain.out;
    EXPECT_TRUE(plain.out.ends_with("bbs/msg/MSGFAST.BBS: 3 of 3 entries are for area 42\n3 "
                                    "messages in bbs/msg/area1/MSGH042.BBS; all records agree\n"))
        << plain.out;

    // The base name has to give the same output as the plain file names did, down to the paths in
    // the closing lines.
    runresult base = list("q");
    EXPECT_EQ(base.status, 0) << getfile(b.d / "err.txt");
    EXPECT_EQ(base.out, plain.out);
    runresult dos = list("-f 'C:\\BBS\\MSG\\MSGFAST.BBS' 'c:\\bbs\\MSG\\Area1\\msgh042.bbs'");
    EXPECT_EQ(dos.status, 0) << getfile(b.d / "err.txt");
    // The files as the drive map gives them.
    std::string tail = "bbs/msg/MSGFAST.BBS: 3 of 3 entries are for area 42\n3 messages in "
                       "bbs/msg/area1/MSGH042.BBS; all records agree\n";
    // Reached through the drive map, the files are named by absolute paths, so the closing lines
    // differ and are cut off before the rest is compared.
    std::string dostail = b.d.path +
                          "/bbs/msg/MSGFAST.BBS: 3 of 3 entries are for area 42\n3 "
                          "messages in " +
                          b.d.path + "/bbs/msg/area1/MSGH042.BBS; all records agree\n";
    // An ASSERT, because the subtraction below would wrap around if the output were shorter than
    // its tail.
    ASSERT_TRUE(dos.out.ends_with(dostail)) << dos.out;
    EXPECT_EQ(dos.out.substr(0, dos.out.size() - dostail.size()),
              plain.out.substr(0, plain.out.size() - tail.size()));

    // -n limits what is listed, while the summary still counts all three messages.
    for (const char *args : {"-n 1 q", "-n 1 -f bbs/msg/MSGFAST.BBS bbs/msg/area1/MSGH042.BBS"}) {
        runresult last = list(args);
        EXPECT_EQ(last.status, 0) << args;
        EXPECT_EQ(last.out.find("=== Message 2 ==="), std::string::npos) << args;
        EXPECT_TRUE(last.out.starts_with("=== Message 3 ===\n")) << args << "\n" << last.out;
        EXPECT_TRUE(last.out.ends_with("3 messages in bbs/msg/area1/MSGH042.BBS; the last 1 "
                                       "listed; all records agree\n"))
            << args << "\n"
            << last.out;
    }
    runresult none = list("-n 0 q");
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(none.out.starts_with("bbs/msg/MSGFAST.BBS: 3 of 3 entries")) << none.out;

    // A base name brings its own index and area; one that names nothing is an error.
    for (const char *args :
         {"-f bbs/msg/MSGFAST.BBS q", "-a 42 q", "-n x q", "-n -1 q", "nobase"}) {
        EXPECT_EQ(list(args).status, 2) << args;
        EXPECT_NE(getfile(b.d / "err.txt"), "") << args;
    }
    // err.txt is from the last run of the loop above, so "nobase" has to stay the last of its
    // arguments.
    EXPECT_EQ(getfile(b.d / "err.txt"), "msglist: nobase: no such header file, nor a base name "
                                        "(nobase.cfg)\n");
}
