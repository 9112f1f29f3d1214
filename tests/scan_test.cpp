// The section rules of the log scan, piece by piece.
#include "found.h"
#include "scan/rules.h"
#include "scan/scan.h"
#include "scan/spot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The log read as DOS text in pieces of at most 79 characters, each through the rules.
static std::vector<found> scan(const std::string &log, const std::string &ttscan)
{
    std::vector<found> out;
    // One state serves the whole log: the date and the name parts set by earlier pieces are what a
    // later match reports, so it must not be reset between pieces. Zeroed, it stands for a log in
    // which no separator and no naming line has been seen.
    ScanState st = {};
    Match m;
    std::string text;
    for (char c : log) {
        // Byte 26 ends the text, so neither it nor a byte after it reaches the rules, even in the
        // middle of a line.
        if (c == 26) break;
        // Carriage returns go before the text is cut, so they don't count towards the 79
        // characters, and a lone one joins its neighbours: "h\rit" is searched as "hit".
        if (c != '\r') text += c;
    }
    size_t i = 0;
    while (i < text.size()) {
        // A piece ends after its line feed or at 79 characters, whichever comes first. The test
        // for n == 0 keeps the look at the previous byte inside the piece, and since it takes at
        // least one byte, the outer loop moves on. A line of 79 characters and its line feed gives
        // two pieces, the second holding the line feed alone.
        size_t n = 0;
        while (i + n < text.size() && n < 79 && (n == 0 || text[i + n - 1] != '\n')) n++;
        // The piece is not zero-terminated; its length goes to scanpiece separately. inscancap has
        // to be at least 79, or the copy below would overrun the buffer.
        char inscan[inscancap];
        std::memset(inscan, 'x', sizeof inscan); // what lies past the piece must not count
        std::memcpy(inscan, text.data() + i, n);
        // The same Match is filled again for the next hit, so its contents are copied into strings
        // at once. The matched line is copied by length, which keeps the trailing blanks that the
        // expectations count.
        if (scanpiece(st, inscan, n, ttscan.data(), ttscan.size(), m))
            out.push_back({m.uname, m.date, m.time, std::string(m.sscan, m.sscanlen)});
        i += n;
    }
    return out;
}

// The second word, 14-Dec-26, is what matches in the section report as their date. The closing
// line feed lets a case append its next line directly.
static const std::string sep = "----------  14-Dec-26  Node 1\n";

// A reported line is its words, at most ten, with nine blanks among or after them, as if ten slots
// were joined by single blanks. A line of n words thus ends in 10 - n blanks: "x 10:01 hit" has
// three and takes 7, a line of four takes 6. A line without words is nine blanks, the same count
// as for one word.
static std::string pad(const std::string &words, int blanks)
{
    return words + std::string(blanks, ' ');
}

// One log with the text searched for in it, and the matches expected in log order. An empty list
// means that nothing may be reported.
struct scancase {
    const char *name;
    std::string log, ttscan;
    std::vector<found> matches;
};

TEST(scanpiece, sections_names_and_matches)
{
    // In these logs word 2 of a line is its time, word 3 may be the naming word, and words 4 to 7
    // are the parts of the name. An "at" as word 6 or 7 stops the name there and leaves the later
    // parts as they were: after "A B C at", the line "D E at" replaces two parts and gives "D E
    // C". A naming line that simply ends after two parts empties the other two, giving "E F".
    std::vector<scancase> cases = {
        {"before any naming line",
         "+ 10:00 Downloaded GAMES.ZIP\n" + sep + "+ 10:01 GAMES.ZIP\n",
         "GAMES.ZIP",
         {}},
        {"naming line without separator has no date",
         "+ 10:00 User: John Smith at 2400\n+ 10:01 Downloaded GAMES.ZIP\n",
         "GAMES.ZIP",
         {{"John Smith", "", "10:01", pad("+ 10:01 Downloaded GAMES.ZIP", 6)}}},
        {"at ends the name",
         sep + "+ 10:00 User: John Smith at 2400\n+ 10:01 Downloaded GAMES.ZIP\n",
         "GAMES.ZIP",
         {{"John Smith", "14-Dec-26", "10:01", pad("+ 10:01 Downloaded GAMES.ZIP", 6)}}},
        {"three parts",
         sep + "+ 10:00 User: Anna Maria Berg at 2400\nx 10:01 hit\n",
         "hit",
         {{"Anna Maria Berg", "14-Dec-26", "10:01", pad("x 10:01 hit", 7)}}},
        {"four parts",
         sep + "+ 10:00 User: A B C D at\nx 10:01 hit\n",
         "hit",
         {{"A B C D", "14-Dec-26", "10:01", pad("x 10:01 hit", 7)}}},
        {"never a fifth part",
         sep + "+ 10:00 User: A B C D E at\nx 10:01 hit\n",
         "hit",
         {{"A B C D", "14-Dec-26", "10:01", pad("x 10:01 hit", 7)}}},
        {"at only in words 6 and 7",
         sep + "+ 10:00 User: John at 2400 baud\nx 10:01 hit\n",
         "hit",
         {{"John at 2400 baud", "14-Dec-26", "10:01", pad("x 10:01 hit", 7)}}},
        {"naming line of five words empties the third and fourth name",
         sep + "+ 10:00 User: A B C D at\n+ 10:05 User: E F\nx 10:06 hit\n",
         "hit",
         {{"E F", "14-Dec-26", "10:06", pad("x 10:06 hit", 7)}}},
        {"a second naming line keeps what it does not replace",
         sep + "+ 10:00 User: A B C at\n+ 10:05 User: D E at\nx 10:06 hit\n",
         "hit",
         {{"D E C", "14-Dec-26", "10:06", pad("x 10:06 hit", 7)}}},
        {"empty third part, fourth present",
         sep + "+ 10:00 User: A B C D\n+ 10:01 NewUser: E F at\nx 10:02 hit\n",
         "hit",
         {{"E F C D", "14-Dec-26", "10:02", pad("x 10:02 hit", 7)}}},
        {"NewUser: names a caller",
         sep + "+ 10:00 NewUser: Jane Doe\nx 10:01 hit\n",
         "hit",
         {{"Jane Doe", "14-Dec-26", "10:01", pad("x 10:01 hit", 7)}}},
        {"other spellings do not",
         sep + "+ 10:00 user: Jane Doe\nx 10:01 hit\n+ 10:02 User Jane Doe\nhit\n",
         "hit",
         {}},
        {"naming word not third", sep + "User: Jane Doe\nx 10:01 hit\n", "hit", {}},
        {"the naming line itself matches",
         sep + "+ 10:00 User: Jane Doe hit\n",
         "hit",
         {{"Jane Doe hit", "14-Dec-26", "10:00", pad("+ 10:00 User: Jane Doe hit", 4)}}},
        {"a separator ends the section",
         sep + "+ 10:00 User: Jane Doe\n" + sep + "x 10:01 hit\n",
         "hit",
         {}},
        {"eleven hyphens and hyphens inside a word",
         "----------- 15-Dec-26\n+ 10:00 User: J D\nx 10:01 hit\nab----------cd 16-Dec-26\nx 10:02 "
         "hit\n",
         "hit",
         {{"J D", "15-Dec-26", "10:01", pad("x 10:01 hit", 7)}}},
        {"nine hyphens are no separator",
         sep + "+ 10:00 User: J D\n--------- 10:01 hit\n",
         "hit",
         {{"J D", "14-Dec-26", "10:01", pad("--------- 10:01 hit", 7)}}},
        {"a separator that names a caller",
         "---------- 10:00 User: J D hit\n",
         "hit",
         {{"J D hit", "10:00", "10:00", pad("---------- 10:00 User: J D hit", 4)}}},
        {"separator date word missing",
         "----------\n+ 10:00 User: J D\nx 10:01 hit\n",
         "hit",
         {{"J D", "", "10:01", pad("x 10:01 hit", 7)}}},
        {"blanks and tabs normalise",
         sep + "+ 10:00 User: J D\n  one \t\t two  \t three \n",
         "two three",
         {{"J D", "14-Dec-26", "two", pad("one two three", 7)}}},
        {"search across the word boundary",
         sep + "+ 10:00 User: J D\nx 10:01 foo  bar\n",
         "oo ba",
         {{"J D", "14-Dec-26", "10:01", pad("x 10:01 foo bar", 6)}}},
        {"case counts", sep + "+ 10:00 User: J D\nx 10:01 HIT\n", "hit", {}},
        {"after the tenth word nothing is searched",
         sep + "+ 10:00 User: J D\n1 2 3 4 5 6 7 8 9 10 hit\n",
         "hit",
         {}},
        {"but the separator test sees it",
         sep + "+ 10:00 User: J D\n1 2 3 4 5 6 7 8 9 10 ---------- x\nx 10:01 hit\n",
         "hit",
         {}},
        {"empty search matches every line of the section",
         "x\n" + sep + "+ 10:00 User: J D\n\nlast\n",
         "",
         {{"J D", "14-Dec-26", "10:00", pad("+ 10:00 User: J D", 5)},
          {"J D", "14-Dec-26", "", std::string(9, ' ')},
          {"J D", "14-Dec-26", "", pad("last", 9)}}},
        {"crlf and lone cr",
         sep + "+ 10:00 User: J D\r\nx 10:01 h\rit\r\n",
         "hit",
         {{"J D", "14-Dec-26", "10:01", pad("x 10:01 hit", 7)}}},
        {"byte 26 ends the log",
         sep + "+ 10:00 User: J D\nx 10:01 hit\n\x1ax 10:02 hit\n",
         "hit",
         {{"J D", "14-Dec-26", "10:01", pad("x 10:01 hit", 7)}}},
        {"a 100-character line is two pieces",
         sep + "+ 10:00 User: J D\n" + std::string(76, 'a') + " hi" + "t " + std::string(20, 'b') +
             "\n",
         "hit",
         {}},
        {"the second piece is a line of its own",
         sep + "+ 10:00 User: J D\n" + std::string(79, 'a') + "x hit\n",
         "hit",
         {{"J D", "14-Dec-26", "hit", pad("x hit", 8)}}},
        {"79 characters and then a line of only its line feed",
         sep + "+ 10:00 User: J D\n" + std::string(79, 'a') + "\n",
         "",
         {{"J D", "14-Dec-26", "10:00", pad("+ 10:00 User: J D", 5)},
          {"J D", "14-Dec-26", "", pad(std::string(79, 'a'), 9)},
          {"J D", "14-Dec-26", "", std::string(9, ' ')}}},
        {"ten hyphens split over two pieces",
         sep + "+ 10:00 User: J D\n" + std::string(74, 'a') + "----- -----" + "\nx 10:01 hit\n",
         "hit",
         {{"J D", "14-Dec-26", "10:01", pad("x 10:01 hit", 7)}}},
        {"several matches in a section",
         sep + "+ 10:00 User: J D\nx 10:01 hit\ny 10:02 hit\nz 10:03 hit\n",
         "hit",
         {{"J D", "14-Dec-26", "10:01", pad("x 10:01 hit", 7)},
          {"J D", "14-Dec-26", "10:02", pad("y 10:02 hit", 7)},
          {"J D", "14-Dec-26", "10:03", pad("z 10:03 hit", 7)}}},
    };
    // Each case is scanned from a fresh state, so their order doesn't matter, and a failure names
    // its case and lets the rest run.
    for (const scancase &c : cases) EXPECT_EQ(scan(c.log, c.ttscan), c.matches) << c.name;
}

TEST(scanpiece, long_words_and_names_are_kept_whole)
{
    // Sixty characters make a word far longer than usual, yet each line below still fits into one
    // piece. The longest, "+ 3 User: A B C " with the word and a line feed, has 16 + 60 + 1 = 77
    // of the 79 characters.
    std::string w(60, 'n');
    std::string log = "---------- " + w + "\n+ 1 User: " + w + "\n+ 2 User: A B " + w + "\n" +
                      "+ 3 User: A B C " + w + "\n" + "x " + w + " hit\n";
    std::vector<found> got = scan(log, "hit");
    // The long word is expected in three roles: as the fourth part of the name from the last
    // naming line, as the date from the separator, and as the time, being the second word of the
    // matching line.
    std::vector<found> want = {{"A B C " + w, w, w, pad("x " + w + " hit", 7)}};
    EXPECT_EQ(got, want);
}

TEST(scanpiece, binary_garbage)
{
    std::string junk;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The arithmetic
    // is unsigned because it is meant to wrap around.
    unsigned v = 12345;
    for (int i = 0; i < 200000; i++) {
        v = v * 1103515245 + 12345;
        unsigned char b = (unsigned char)(v >> 16);
        // A byte 26 would make scan stop there and leave the remaining junk untested, so 27 takes
        // its place.
        junk += (char)(b == 26 ? 27 : b);
    }
    // The leading line feed ends whatever line the junk left open, so the separator and the naming
    // line are pieces of their own and open a section for certain.
    junk += "\n---------- d\n+ t User: a b c d\n";
    // Without line feeds these 1000 characters are cut at every 79. A blank at each seventh
    // position makes words of six letters, so a full piece has more than the ten words that are
    // kept.
    for (int i = 0; i < 1000; i++) junk += (char)(i % 7 == 0 ? ' ' : 'A' + i % 26);
    // An empty search matches each piece of a section, which brings as many reported lines as
    // possible under the length check.
    std::vector<found> got = scan(junk, "");
    // The loop after this would pass without checking anything if there were no matches, so the
    // test stops here in that case.
    ASSERT_FALSE(got.empty());
    // 88 is the 79 characters of a full piece plus the nine blanks that can be added between and
    // after its words.
    for (const found &f : got) EXPECT_LE(f.sscan.size(), 88u);
}

// The places the search finds in p[0..n): each candidate that is one, with its kinds.
static std::vector<std::pair<size_t, unsigned>> places(const Spotter &sp, const std::string &buf)
{
    const unsigned char *p = (const unsigned char *)buf.data();
    // spotmarks writes into memory the caller provides, so the vector gets its full size from
    // spotmarkcap beforehand; count tells how many entries were filled.
    std::vector<SpotMark> marks(spotmarkcap(buf.size()));
    size_t lim;
    size_t count = spotmarks(sp, p, buf.size(), true, marks.data(), lim);
    std::vector<std::pair<size_t, unsigned>> out;
    for (size_t i = 0; i < count; i++)
        for (uint32_t b = marks[i].bits; b; b &= b - 1) {
            // Each set bit is one candidate, counted from the mark's own offset: at 64 with bits 3
            // and 5 set, the candidates are 67 and 69. The loop clears the lowest bit each round,
            // so they come out in ascending order.
            size_t c = marks[i].at + (size_t)__builtin_ctz(b);
            // Candidates from lim onwards are not taken as results of this pass.
            if (c >= lim) continue;
            // A mark only says that a place is possible. spotat looks at the bytes themselves and
            // returns 0 for a false candidate, so extra marks do no harm here, but a missing one
            // loses the place.
            if (unsigned k = spotat(sp, p, c, buf.size())) out.push_back({c, k});
        }
    return out;
}

// What the pass marks, at every offset of its blocks and every vector width the build and
// the processor have: the search's word, a carriage return without its line feed and a byte
// 26 are each found as a place of their kind, and nothing in the plain bytes around them; a
// carriage return with its line feed is none, and so is the word cut by the end of the
// stretch.
TEST(spot, the_word_lone_carriage_returns_and_byte_26_at_every_offset)
{
    // Kind 0 means that the text must give no place at all.
    const std::vector<std::pair<std::string, unsigned>> texts = {
        {"QUILLON.ZIP", spot_word}, {"\r", spot_cr}, {"\x1a", spot_end}, {"\r\n", 0}};
    Spotter sp;
    // The search has two words, but the buffers below hold only the second. A place is therefore
    // expected at the start of QUILLON.ZIP, without "Downloaded: " before it.
    ASSERT_TRUE(makespotter(sp, "Downloaded: QUILLON.ZIP"));
    // The narrow pass is always tested, the wide one only where makespotter turned it on. That has
    // to be read here, because the loop overwrites sp.wide.
    std::vector<bool> widths = {false};
    if (sp.wide) widths.push_back(true);
    for (bool wide : widths) {
        sp.wide = wide;
        const char *how = wide ? ", wide" : "";
        for (const auto &[text, kind] : texts)
            for (size_t at = 0; at < 140; at++) {
                std::string buf(400, 'x');
                // The text overwrites as many bytes as it has, so the buffer stays at 400 and
                // plain bytes follow the text at every offset.
                buf.replace(at, text.size(), text);
                std::vector<std::pair<size_t, unsigned>> want;
                if (kind) want.push_back({at, kind});
                EXPECT_EQ(places(sp, buf), want) << text << " at " << at << how;
                // This drops the last byte of the text and all that follows, leaving "QUILLON.ZI"
                // at the end of the stretch. Only the word is checked this way: a single byte
                // would be gone entirely, and "\r\n" would become a carriage return without its
                // line feed.
                buf.resize(at + text.size() - 1);
                if (kind == spot_word) {
                    EXPECT_TRUE(places(sp, buf).empty()) << text << " cut at " << at << how;
                }
            }
    }
}

// Each text of the rules at every offset of the key search's blocks: found where it lies,
// forwards and backwards, the key of a naming word that holds another at that one; not
// found once the end of the stretch searched cuts it, nor before the start.
TEST(spot, every_rule_text_is_found_at_every_offset)
{
    std::vector<std::pair<std::string, unsigned>> texts = {{std::string(sepline), spot_sep}};
    for (std::string_view w : namingwords) texts.push_back({std::string(w), spot_user});
    for (const auto &[text, kind] : texts) {
        // The size of the text stands for "no key found". Of the keys of this kind the one
        // starting earliest in the text wins; a key that isn't in it gives npos, which is never
        // below the current value.
        size_t key = text.size(); // where in the text its key starts
        for (const spotkey &k : spotkeys)
            if (k.kind == kind && text.find(k.text) < key) key = text.find(k.text);
        // A text without a key could not be found by the key search at all, and the offsets
        // expected below would be meaningless, so the test ends here.
        ASSERT_LT(key, text.size()) << text;
        for (size_t at = 0; at < 140; at++) {
            std::string buf(300, 'x');
            buf.replace(at, text.size(), text);
            const unsigned char *p = (const unsigned char *)buf.data();
            // The stretch ending here just holds the whole text; the one ending a byte earlier
            // cuts it.
            size_t end = at + text.size();
            EXPECT_EQ(keyafter(p, 0, buf.size(), kind), at + key) << text << " at " << at;
            EXPECT_EQ(keyback(p, 0, buf.size(), kind), at + key) << text << " at " << at;
            EXPECT_EQ(keyafter(p, 0, end, kind), at + key) << text << " at " << at;
            EXPECT_EQ(keyback(p, 0, end, kind), at + key) << text << " at " << at;
            // When nothing is found, the forward search returns the end of the stretch it was
            // given.
            EXPECT_EQ(keyafter(p, 0, end - 1, kind), end - 1) << text << " cut at " << at;
            // The backward search reports a miss as SIZE_MAX, since 0 is a valid place for a key.
            EXPECT_EQ(keyback(p, 0, end - 1, kind), SIZE_MAX) << text << " cut at " << at;
            // Starting one byte past the key's start leaves out the only key there is, in both
            // directions.
            EXPECT_EQ(keyafter(p, at + key + 1, buf.size(), kind), buf.size()) << text << at;
            EXPECT_EQ(keyback(p, at + key + 1, buf.size(), kind), SIZE_MAX) << text << at;
            // Two of it: the first forwards, the last backwards.
            buf.replace(at + text.size() + 7, text.size(), text);
            // Changing a string may invalidate pointers into it, so p is taken again.
            p = (const unsigned char *)buf.data();
            EXPECT_EQ(keyafter(p, 0, buf.size(), kind), at + key) << text << " twice at " << at;
            // The second copy starts seven plain bytes after the first ends. For a text of 8 bytes
            // at 5 whose key starts at 3, the forward search gives 8 and the backward one 8 + 8 +
            // 7 = 23.
            EXPECT_EQ(keyback(p, 0, buf.size(), kind), at + key + text.size() + 7)
                << text << " twice at " << at;
        }
    }
}
