/*
 * Checks, byte by byte, how message headers and index entries are stored, along with the checksum
 * and the packed date that go into them. The expected bytes are written out by hand, through text
 * and knownheader, so a mistake in a put function cannot hide in its own expectation. Buffers for
 * strings and records are made a few bytes too long and filled with 0xAA, so a write past the end
 * shows up as a changed byte. The smaller encodings are tested before the header that is built
 * from them.
 */
#include "base/crc.h"
#include "bbs/records.h"

#include "fileutil.h"

#include <string>

// Bytes of a text followed by n copies of a fill byte.
static bytevec text(const std::string &s, size_t n = 0, unsigned char fill = ' ')
{
    bytevec b(s.begin(), s.end());
    b.insert(b.end(), n, fill);
    return b;
}

// The lowest byte comes first whatever the machine's own order: 0xBF7D is stored as 7D BF.
TEST(records, numbers_are_little_endian)
{
    unsigned char b[6] = {};
    put16(b, 0xBF7D);
    put32(b + 2, 0x1A2573CA);
    EXPECT_BYTES((bytevec{0x7D, 0xBF, 0xCA, 0x73, 0x25, 0x1A}), bytevec(b, b + 6));
    EXPECT_EQ(get16(b), 0xBF7D);
    EXPECT_EQ(get32(b + 2), 0x1A2573CAu);
    // All bits set shows that the bytes are read as unsigned, with no sign spreading into the
    // higher ones.
    const unsigned char hi[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(get16(hi), 0xFFFF);
    EXPECT_EQ(get32(hi), 0xFFFFFFFFu);
}

// A field takes width + 1 bytes: a count, the characters, then spaces up to the width. "abc" in
// width 35 gives 03, three letters and 32 spaces. Longer text is cut and the count is that of the
// cut text, null is stored like an empty string, and width 0 leaves the count byte alone.
TEST(records, counted_strings_fill_their_width_and_no_more)
{
    const std::string longsubject(100, 'S');
    struct Case {
        const char *s;
        size_t width;
        bytevec want;
    } cases[] = {
        {"abc", 35,
         text("\x03"
              "abc",
              32)},
        {"", 35, text(std::string(1, '\0'), 35)},
        {nullptr, 35, text(std::string(1, '\0'), 35)},
        {"Anna Maria Berg-Lindqvist af Uppsal", 35,
         text("\x23"
              "Anna Maria Berg-Lindqvist af Uppsal")},
        {"Anna Maria Berg-Lindqvist af Uppsala", 35,
         text("\x23"
              "Anna Maria Berg-Lindqvist af Uppsal")},
        {"x", 0, text(std::string(1, '\0'))},
        {longsubject.c_str(), 72, text("\x48" + std::string(72, 'S'))},
        {"\x80\xfe\xff", 5, text("\x03\x80\xfe\xff", 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.s ? c.s : "(null)");
        // One count byte, the field's width and two guard bytes.
        bytevec b(c.width + 3, 0xAA);
        putcstr(b.data(), c.s, c.width);
        bytevec want = c.want;
        want.insert(want.end(), 2, 0xAA); // nothing written past the field
        EXPECT_BYTES(want, b);
    }
}

// Entry 128 equals the reflected polynomial itself: seven shifts bring its single bit down to 1,
// and the eighth shifts it out and applies the polynomial.
TEST(records, crc_table_is_the_reflected_crc32_table)
{
    EXPECT_EQ(cr3tab[0], 0u);
    EXPECT_EQ(cr3tab[1], 0x77073096u);
    EXPECT_EQ(cr3tab[128], 0xEDB88320u);
    EXPECT_EQ(cr3tab[255], 0x2D02EF8Du);
}

// The register starts at 0xFFFFFFFF and is not inverted at the end, so the empty name gives the
// start value and "123456789" gives the complement of the usual CRC-32 0xCBF43926.
TEST(records, name_checksum)
{
    struct Case {
        const char *name;
        uint32_t crc;
    } cases[] = {
        {"", 0xFFFFFFFFu},          {"abc", 0x5C7CFCB7u},
        {"Abc", 0x5C7CFCB7u},       {"ABC", 0x5C7CFCB7u},
        {"123456789", 0x340BC6D9u}, {"John Smith", 0xB270CC3Au},
        {"\xe9", 0xF42B4AAEu}, // bytevec from 128 up are not upper-cased
        {"\xc9", 0xCF456A66u},      {"Jos\x82 M\x81ller", 0xC53B0DF4u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(namecrc(c.name), c.crc);
    }
}

// The date word is the high half: (year - 1980) * 512 + month * 32 + day; the time word is hour *
// 2048 + minute * 32 + second / 2. So 1993-01-05 14:30:20 gives 0x1A25 and 0x73CA, and seconds 58
// and 59 pack alike. Years outside 1980 to 2107 give 0 for the whole value.
TEST(records, packed_date_and_time)
{
    struct Case {
        uint16_t year, month, day, hour, min, sec;
        uint32_t want;
    } cases[] = {
        {1993, 1, 5, 14, 30, 20, 0x1A2573CAu},
        {1980, 1, 1, 0, 0, 0, 0x00210000u},
        {2107, 12, 31, 23, 59, 59, 0xFF9FBF7Du},
        {2107, 12, 31, 23, 59, 58, 0xFF9FBF7Du},
        {1979, 12, 31, 23, 59, 59, 0},
        {1979, 1, 1, 0, 0, 0, 0},
        {2108, 1, 1, 0, 0, 0, 0},
        {2108, 12, 31, 23, 59, 59, 0},
        {0, 1, 1, 0, 0, 0, 0},
        {65535, 1, 1, 0, 0, 0, 0},
        // parts beyond their range carry into the next field instead of being masked
        {1980, 1, 1, 0, 0, 64, 0x00210020u},
        {1980, 1, 32, 0, 0, 0, 0x00400000u},
        {1980, 1, 1, 32, 0, 0, 0x00220000u},
        {2107, 15, 31, 0, 0, 0, 0xFFFF0000u},
        {2107, 16, 1, 0, 0, 0, 0x00010000u}, // the date word's carry leaves the 32 bits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                        << ":" << c.min << ":" << c.sec);
        EXPECT_EQ(dat2long(c.year, c.month, c.day, c.hour, c.min, c.sec), c.want);
    }
}

// The header of a known message, laid out field by field at its offsets.
static bytevec knownheader()
{
    bytevec b;
    auto add = [&b](const bytevec &part) { b.insert(b.end(), part.begin(), part.end()); };
    add({0x01, 0x00, 0x02, 0x00});                         // prevrep, nextrep
    add({0x78, 0x56, 0x34, 0x12, 0x65, 0x00, 0x00, 0x00}); // startpos, mlength
    add({0x02, 0x00, 0xFA, 0x00, 0x9C, 0x01, 0x00, 0x00}); // 2:250/412.0
    add({0x03, 0x00, 0xFB, 0x00, 0x9D, 0x01, 0x05, 0x00}); // 3:251/413.5
    // These five bytes, after 28 before them, put the dates at offset 33.
    add({0x07, 0x00, 0x48, 0x11, 0x22});                   // cost, msgattr, netattr, extattr
    add({0xCA, 0x73, 0x25, 0x1A, 0x00, 0x00, 0x21, 0x00}); // posted, received
    add(text("\x03"
             "abc",
             32));
    add(text("\x0a"
             "John Smith",
             25));
    add(text("\x1e"
             "Paged Sysop 14-Dec-26 19:42:10",
             42));
    return b;
}

TEST(records, header_fields_at_their_offsets)
{
    MessageHeader h{};
    h.prevrep = 1;
    h.nextrep = 2;
    h.startpos = 0x12345678;
    h.mlength = 101;
    h.dzone = 2, h.dnet = 250, h.dnode = 412, h.dpoint = 0;
    h.ozone = 3, h.onet = 251, h.onode = 413, h.opoint = 5;
    h.cost = 7;
    h.msgattr = 72, h.netattr = 0x11, h.extattr = 0x22;
    h.posttimedate = 0x1A2573CA;
    h.recvtimedate = 0x00210000;
    h.whoto = "abc";
    h.whofrom = "John Smith";
    h.subject = "Paged Sysop 14-Dec-26 19:42:10";
    bytevec b(hdrsize + 4, 0xAA);
    putheader(b.data(), h);
    bytevec want = knownheader();
    // Stops here if the hand-made layout is not a whole header, as the guard bytes would then be
    // compared at the wrong place.
    ASSERT_EQ(want.size(), size_t(hdrsize));
    want.insert(want.end(), 4, 0xAA);
    EXPECT_BYTES(want, b);
    EXPECT_EQ(b[33], 0xCA); // the dates begin at odd offsets
    EXPECT_EQ(b[37], 0x00);
    EXPECT_EQ(b[41], 3);
}

TEST(records, header_with_overlong_texts_stays_186_bytes)
{
    std::string name(60, 'N'), subject(200, 'S');
    MessageHeader h{};
    h.whoto = name.c_str();
    h.whofrom = name.c_str();
    h.subject = subject.c_str();
    bytevec b(hdrsize + 4, 0xAA);
    putheader(b.data(), h);
    // The count bytes sit at 41, 77 and 113, since each name field takes 36 bytes; the subject's
    // 73 end the header at 186.
    EXPECT_EQ(b[41], 35);
    EXPECT_EQ(b[77], 35);
    EXPECT_EQ(b[113], 72);
    EXPECT_EQ(b[112], 'N'); // whofrom's last character just before the subject
    EXPECT_EQ(b[185], 'S');
    EXPECT_BYTES(bytevec(4, 0xAA), bytevec(b.begin() + hdrsize, b.end()));
}

// The checksum takes four bytes and the two numbers after it two each, so -1 and 65535 are both
// stored as FF FF.
TEST(records, index_entry)
{
    struct Case {
        FastIndexEntry e;
        bytevec want;
    } cases[] = {
        {{0x5C7CFCB7u, 42, 3}, {0xB7, 0xFC, 0x7C, 0x5C, 0x2A, 0x00, 0x03, 0x00}},
        {{0xFFFFFFFFu, -1, 65535}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {{0, 1024, 256}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01}},
    };
    for (const Case &c : cases) {
        bytevec b(idxsize + 2, 0xAA);
        putindex(b.data(), c.e);
        bytevec want = c.want;
        want.insert(want.end(), 2, 0xAA);
        EXPECT_BYTES(want, b);
    }
}
