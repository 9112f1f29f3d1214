// The caller lookup's index against a plain walk of USERS.BBS, with the file changing
// between the looks of a follow as the BBS changes it, and taken once a look.
#include "base/seams.h"
#include "bbsfiles.h"

#include "dos/dfile.h"
#include "lookup/userindex.h"

#include <fcntl.h>
#include <sys/stat.h>

static const char *const parts[] = {"John", "Smith", "Jo",  "J",   "n S",   "Anna", "Maria",
                                    "Berg", "A",     "B",   "C",   "at",    "JOHN", "\xe9t\xe9",
                                    " ",    "h",     "Jo ", " Sm", "Johnny"};

static std::string somename(rng &r, size_t words)
{
    std::string s;
    for (size_t i = 0; i < words; i++)
        s += (i ? " " : "") + std::string(parts[r.below(std::size(parts))]);
    return s;
}

// One record: usually a name of a few parts; now and then an empty or blank name, a length
// byte past the field (the name runs on into the alias and beyond), a line feed or a zero byte.
static std::string somerecord(rng &r)
{
    std::string rec = userrec(somename(r, 1 + r.below(3)), somename(r, r.below(3)));
    switch (r.below(12)) {
    case 0: rec[0] = 0; break;
    case 1: rec[0] = (char)(36 + r.below(220)); break;
    case 2: rec[1 + r.below(3)] = '\n'; break;
    case 3: rec[1 + r.below(3)] = '\0'; break;
    case 4: rec = userrec(std::string(1 + r.below(3), ' '), somename(r, 1)); break;
    default: break;
    }
    return rec;
}

static std::string somefile(rng &r, size_t records)
{
    std::string f;
    for (size_t i = 0; i < records; i++) f += somerecord(r);
    if (r.below(3) == 0) f += somerecord(r).substr(0, 1 + r.below(127)); // a short last record
    return f;
}

// Writes the file's bytes in place (the stream open on it stays valid) and sets its
// modification time.
static void rewrite(const std::string &path, const std::string &bytes, struct timespec mtime)
{
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    ASSERT_EQ(ftruncate(fd, (off_t)bytes.size()), 0);
    struct timespec t[2] = {mtime, mtime};
    ASSERT_EQ(futimens(fd, t), 0);
    close(fd);
}

struct lookupfix : ::testing::Test {
    tmpdir d;
    std::string path = d / "USERS.BBS";
    std::string bytes;
    dfile *f = nullptr;
    UserIndex ix = {};

    void open(const std::string &b, struct timespec mtime)
    {
        if (f) dclose(f);
        f = nullptr;
        putfile(path, "");
        rewrite(path, b, mtime);
        bytes = b;
        f = dopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
    }
    // A change between two looks, which the follow's watch saw.
    void change(const std::string &b, struct timespec mtime)
    {
        rewrite(path, b, mtime);
        bytes = b;
        newlook(ix, false);
    }
    // The lookup, the program's walk of a file too large for the index and the plain walk
    // agree on uname.
    void same(const std::string &uname, const std::string &why)
    {
        std::string name, alias;
        bool want = plainwalk(bytes, uname, name, alias);
        for (bool walk : {false, true}) {
            char tname[usercap], ualias[usercap];
            int got = walk ? walkusers(uname.c_str(), f, tname, ualias)
                           : findcaller(uname.c_str(), f, "USERS.BBS", ix, tname, ualias);
            std::string what = why + (walk ? " walked" : " indexed") + " uname \"" + uname + "\"";
            ASSERT_EQ(got, int(want ? caller_found : caller_none)) << what;
            if (!want) continue;
            EXPECT_EQ(std::string(tname), name) << what;
            EXPECT_EQ(std::string(ualias), alias) << what;
        }
    }
    ~lookupfix() override
    {
        if (f) dclose(f);
    }
};

static const struct timespec longago = {1000000000, 0};

static struct timespec later(long ns)
{
    return {longago.tv_sec, longago.tv_nsec + ns};
}

// Which record the rule takes, through the index and the walk: a name counts only where it
// cuts no word of the caller's name, the longest wins, of equal lengths the first. Each
// record's alias is its number, so the record found is told apart from one of the same name.
TEST_F(lookupfix, whole_words_and_the_longest_name)
{
    struct {
        const char *why;
        std::vector<std::string> names; // records 0, 1, ...
        std::string uname;
        int record; // -1: none
    } cases[] = {
        {"the Tom Lee case",
         {"A", "B", "C", "D", "E", "F", "Tom Lee", "G", "Tom Leeds"},
         "Tom Leeds",
         8},
        {"ending inside a word", {"Tom Lee"}, "Tom Leeds", -1},
        {"beginning inside a word", {"Lee"}, "Tom McLee", -1},
        {"across a word at both ends", {"n S"}, "John Smith", -1},
        {"cut where it occurs first, whole later", {"Lee"}, "Tom Leeds Lee", 0},
        {"a whole-word part", {"Smith"}, "John Smith", 0},
        {"a middle word", {"Maria"}, "Anna Maria Berg", 0},
        {"the equal name later than a part", {"Smith", "John", "John Smith"}, "John Smith", 2},
        {"a longer part later than a shorter", {"Smith", "John Smith"}, "John Smith Jr", 1},
        {"two parts of equal length", {"Anna", "Berg"}, "Anna Maria Berg", 0},
        {"the same, the other order", {"Berg", "Anna"}, "Anna Maria Berg", 0},
        {"the same name twice", {"Jo", "John", "John"}, "John Smith", 1},
        {"an edge blank at the end", {"Tom "}, "Tom Leeds", 0},
        {"an edge blank at the start", {" Lee"}, "Tom Lee", 0},
        {"an edge blank makes it longer", {"Tom", "Tom "}, "Tom Leeds", 1},
        {"a blank is a word's edge, a cut byte is not", {"om "}, "Tom Leeds", -1},
        {"two blanks in the caller's name", {"C", "A B"}, "A B  C", 1},
        {"letter case counts", {"JOHN SMITH"}, "John Smith", -1},
        {"letter case, then a part", {"JOHN SMITH", "Smith"}, "John Smith", 1},
        {"empty and blank names never match", {"", "   ", "John"}, "John Smith", 2},
        {"one byte", {"x", "J"}, "J Smith", 1},
        {"one byte inside a word", {"h"}, "John Smith", -1},
    };
    for (auto &c : cases) {
        std::vector<std::pair<std::string, std::string>> users;
        for (size_t i = 0; i < c.names.size(); i++)
            users.push_back({c.names[i], "#" + std::to_string(i)});
        open(usersbbs(users), longago);
        ix = UserIndex{};
        for (bool walk : {false, true}) {
            char tname[usercap], ualias[usercap];
            int got = walk ? walkusers(c.uname.c_str(), f, tname, ualias)
                           : findcaller(c.uname.c_str(), f, "USERS.BBS", ix, tname, ualias);
            std::string what = std::string(c.why) + (walk ? ", walked" : ", indexed");
            ASSERT_EQ(got, int(c.record < 0 ? caller_none : caller_found)) << what;
            if (c.record < 0) continue;
            EXPECT_EQ(std::string(tname), c.names[c.record]) << what;
            EXPECT_EQ(std::string(ualias), "#" + std::to_string(c.record)) << what;
        }
        same(c.uname, c.why);
    }
}

TEST_F(lookupfix, generated_files_and_names)
{
    rng r{7};
    open(somefile(r, 3000), longago);
    for (int i = 0; i < 3000; i++) same(somename(r, 1 + r.below(5)), "lookup " + std::to_string(i));
}

TEST_F(lookupfix, every_change_between_looks_is_seen)
{
    rng r{11};
    open(somefile(r, 500), longago);
    for (int round = 0; round < 200; round++) {
        std::string b = bytes;
        switch (r.below(4)) {
        case 0: // one record changed in place, the size kept
            if (b.size() >= 128) b.replace(128 * r.below(b.size() / 128), 128, somerecord(r));
            break;
        case 1: b += somerecord(r); break;                                         // a record added
        case 2: b.resize(b.size() > 200 ? b.size() - 1 - r.below(200) : 0); break; // cut
        default: break; // nothing changed
        }
        change(b, later(round + 1));
        for (int i = 0; i < 5; i++)
            same(somename(r, 1 + r.below(4)), "round " + std::to_string(round));
    }
}

// A file changed within its time stamp's grain: the time stamp cannot tell, so a file
// changed that recently is read anew for every lookup.
TEST_F(lookupfix, change_with_the_same_recent_time_stamp)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    open(usersbbs({{"Nobody", ""}, {"John Smith", "Jo"}}), now);
    same("John Smith", "before");
    change(usersbbs({{"Smith", "S"}, {"John Smith", "Jo"}}), now);
    same("John Smith", "after");
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x05Smith"));
}

static int reads;
static ssize_t countread(int fd, void *buf, size_t n)
{
    reads++;
    return ::read(fd, buf, n);
}

// A run or a look takes the file once, however fresh its time stamp: the lookups after the
// first read nothing and answer from what it read, a change within the look unseen. The
// next look reads it again, and sees the change; a look after which the follow's watch saw
// nothing written keeps the index of a file whose stamp is too fresh to tell.
TEST_F(lookupfix, one_read_a_look_whatever_the_time_stamp)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    open(usersbbs({{"Nobody", ""}, {"John Smith", "Jo"}}), now);
    readio.read = countread;
    char tname[usercap], ualias[usercap];
    auto lookup = [&](const char *uname) {
        reads = 0;
        int got = findcaller(uname, f, "USERS.BBS", ix, tname, ualias);
        return got == caller_found ? std::string(ualias) : std::to_string(got);
    };
    EXPECT_EQ(lookup("John Smith"), "Jo");
    EXPECT_GT(reads, 0);
    rewrite(path, usersbbs({{"John Smith", "New"}}), now);
    for (int i = 0; i < 50; i++) {
        EXPECT_EQ(lookup("John Smith"), "Jo") << "lookup " << i << " of the look";
        EXPECT_EQ(reads, 0) << "lookup " << i << " of the look";
    }
    newlook(ix, false);
    EXPECT_EQ(lookup("John Smith"), "New") << "the next look";
    EXPECT_GT(reads, 0);
    newlook(ix, true);
    EXPECT_EQ(lookup("John Smith"), "New") << "a look after nothing was written";
    EXPECT_EQ(reads, 0);
    newlook(ix, false);
    EXPECT_EQ(lookup("John Smith"), "New") << "a look after a write";
    EXPECT_GT(reads, 0);
    readio.read = ::read;
}

// A rewrite in place that keeps the size and sets the old modification time back, as a
// restore tool does: the status-change time still tells.
TEST_F(lookupfix, change_with_the_old_time_stamp_set_back)
{
    open(usersbbs({{"Nobody", ""}, {"John Smith", "Jo"}}), longago);
    same("John Smith", "before");
    change(usersbbs({{"Smith", "S"}, {"John Smith", "Jo"}}), longago);
    same("John Smith", "after");
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x05Smith"));
}

TEST_F(lookupfix, records_past_the_sixteen_bit_count)
{
    std::string b;
    for (int i = 0; i < 40000; i++) b += userrec("Member " + std::to_string(i), "");
    b += userrec("John Smith", "Jo") + userrec("John", "J");
    open(b, longago);
    same("John Smith", "record 40000");
    same("Member 39999 x", "record 39999");
    same("Member 1", "record 1");
    same("Nobody", "none");
}

TEST_F(lookupfix, empty_and_missing_files)
{
    open("", longago);
    same("John Smith", "empty file");
    change(std::string(1, '\0'), later(1));
    same("John Smith", "a one-byte record with an empty name");
    change(userrec("Jo", "") + std::string(1, '\x09'), later(2));
    same("John Smith", "an alias whose length byte lies past the end");
}
