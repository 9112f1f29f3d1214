// benchgen: seeded test data for the benchmarks.
//   benchgen log FILE BYTES SEED MATCHEVERY CALLERS [ENDS [LINES]]
//     a BBS log of about BYTES bytes: sections each opened by a separator and a naming line
//     of one of the first CALLERS callers, of LINES lines each (at least 3), or of 6 to 31
//     when LINES is 0 or not given; about one line in MATCHEVERY downloads QUILLON.ZIP, the
//     benchmarks' search. ENDS are the line ends: CRLF (the default), LF, CR (carriage
//     returns alone), NONE (the lines run together without any line end) or LONG (CR LF,
//     but the middle half of the log is one line: its lines are joined by blanks). Each
//     line is written with a write of its own, as a BBS writes its log (a file written in
//     large blocks sits in the page cache in larger pieces and reads faster than a log does).
//   benchgen users FILE RECORDS CALLERS
//     USERS.BBS of RECORDS records: filler users, then the CALLERS callers as the last records.
//   benchgen area HDR TXT FAST COUNT
//     a message area holding COUNT messages: header file, text file and index.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

static uint64_t rngstate;

// splitmix64: the same numbers for the same seed on every machine.
static uint64_t rnd()
{
    uint64_t z = (rngstate += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

static unsigned pick(unsigned n)
{
    return (unsigned)(rnd() % n);
}

static const char *const firsts[] = {"John",  "Rosa",   "Anna",  "Peter", "Yuki",  "Oliver",
                                     "Priya", "Hamish", "Chloe", "Ivan",  "Julia", "Kenji",
                                     "Laura", "Niall",  "Olga",  "Sophie"};
static const char *const lasts[] = {"Smith",  "Delgado",  "Berg",    "Okafor",  "Tanaka",
                                    "Brandt", "Raman",    "MacLeod", "Bernard", "Petrov",
                                    "Moreau", "Watanabe", "Bianchi", "Brennan", "Ivanova"};
static const char *const files[] = {"QMODEM.ZIP",  "PKZ204G.EXE", "LORDUTIL.ZIP", "QWKMAIL.ZIP",
                                    "FROGGER.ZIP", "GAMES.ZIP",   "TELIX351.ZIP", "DOOM19S.ZIP"};
static const char *const cities[] = {"Leeds, England", "Bremen, Germany", "Lyon, France",
                                     "Osaka, Japan", "Austin, Texas"};
static const char *const doors[] = {"Legend of the Red Dragon", "TradeWars 2002", "Usurper",
                                    "Barren Realms Elite"};

// Caller k: a name of two parts, or of three for every seventh caller.
static std::string caller(unsigned k)
{
    std::string s = std::string(firsts[k % 16]) + " " + lasts[(k / 16) % 15];
    if (k % 7 == 6) s += " " + std::string(lasts[(k / 3) % 15]);
    return s;
}

static std::string stamp(unsigned secs)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02u:%02u:%02u", secs / 3600 % 24, secs / 60 % 60, secs % 60);
    return b;
}

// The line end of the line that ends at byte written of bytes.
static const char *lineend(const char *ends, uint64_t written, uint64_t bytes)
{
    if (!std::strcmp(ends, "LF")) return "\n";
    if (!std::strcmp(ends, "CR")) return "\r";
    if (!std::strcmp(ends, "NONE")) return "";
    if (!std::strcmp(ends, "LONG") && written > bytes / 4 && written < bytes / 4 * 3) return " ";
    return "\r\n";
}

// The log's lines, each handed to the file with a write of its own.
struct logout {
    int fd;
    uint64_t written;
    bool ok;
};

static void put(logout &o, const std::string &line, const char *eol)
{
    std::string s = line + eol;
    for (size_t i = 0; i < s.size() && o.ok;) {
        ssize_t n = write(o.fd, s.data() + i, s.size() - i);
        if (n < 0 && errno == EINTR) continue;
        o.ok = n > 0;
        i += n > 0 ? (size_t)n : 0;
    }
    o.written += s.size();
}

static int genlog(const char *file, uint64_t bytes, uint64_t seed, unsigned every, unsigned callers,
                  const char *ends, unsigned section)
{
    logout o = {open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644), 0, true};
    if (o.fd < 0) {
        std::perror(file);
        return 1;
    }
    rngstate = seed;
    unsigned day = 1, secs = 8 * 3600;
    while (o.written < bytes && o.ok) {
        char date[16];
        std::snprintf(date, sizeof date, "%02u-Dec-26", day % 28 + 1);
        if (secs > 23 * 3600) secs = 8 * 3600, day++;
        put(o,
            std::string("----------  ") + date + "  Harbour Lights BBS, node " +
                std::to_string(1 + pick(4)),
            lineend(ends, o.written, bytes));
        put(o,
            "+ " + stamp(secs) + (pick(10) ? " User: " : " NewUser: ") + caller(pick(callers)) +
                " at " + std::to_string(2400 << pick(3)) + " baud",
            lineend(ends, o.written, bytes));
        unsigned body = section >= 3 ? section - 3 : 3 + pick(26);
        for (unsigned i = 0; i < body; i++) {
            secs += 1 + pick(300);
            std::string t = stamp(secs), line;
            if (every && pick(every) == 0) {
                put(o, "> " + t + " Downloaded: QUILLON.ZIP (" + std::to_string(pick(900)) + " KB)",
                    lineend(ends, o.written, bytes));
                continue;
            }
            switch (pick(8)) {
            case 0:
                line = "> " + t + " Read mail: " + std::to_string(pick(9)) + " new messages";
                break;
            case 1:
                line = "> " + t + " Downloaded: " + files[pick(8)] + " (" +
                       std::to_string(pick(900)) + " KB)";
                break;
            case 2: line = "> " + t + " Uploaded: " + files[pick(8)]; break;
            case 3: line = "> " + t + " Door: " + doors[pick(4)]; break;
            case 4: line = "> " + t + " Paged Sysop (no answer)"; break;
            case 5:
                line = "> " + t + " Entered message area " + std::to_string(pick(20)) +
                       " (General Chat)";
                break;
            case 6: line = ": " + t + " Calling from " + cities[pick(5)]; break;
            default: line = "> " + t + " Bulletin " + std::to_string(pick(12)) + " read"; break;
            }
            put(o, line, lineend(ends, o.written, bytes));
        }
        put(o,
            "- " + stamp(secs) + " User logged off (" + std::to_string(1 + pick(60)) + " minutes)",
            lineend(ends, o.written, bytes));
    }
    if (close(o.fd) != 0) o.ok = false;
    if (!o.ok) std::perror(file);
    return o.ok ? 0 : 1;
}

static void putname(unsigned char *p, const std::string &s)
{
    size_t n = s.size() > 35 ? 35 : s.size();
    p[0] = (unsigned char)n;
    std::memcpy(p + 1, s.data(), n);
}

static int genusers(const char *file, unsigned records, unsigned callers)
{
    FILE *f = std::fopen(file, "wb");
    if (!f) {
        std::perror(file);
        return 1;
    }
    bool ok = true;
    for (unsigned r = 0; r < records && ok; r++) {
        unsigned char rec[128] = {};
        unsigned k = r + callers >= records ? r + callers - records : records;
        // Fillers carry a number, so that no filler name is inside a caller's name.
        std::string name =
            k < callers ? caller(k) : std::string(lasts[r % 15]) + " Member " + std::to_string(r);
        putname(rec, name);
        putname(rec + 36, "Alias " + std::to_string(r));
        ok = std::fwrite(rec, 1, sizeof rec, f) == sizeof rec;
    }
    if (std::fclose(f) != 0) ok = false;
    if (!ok) std::perror(file);
    return ok ? 0 : 1;
}

static void put16(unsigned char *p, unsigned v)
{
    p[0] = (unsigned char)(v & 0xff);
    p[1] = (unsigned char)(v >> 8 & 0xff);
}
static void put32(unsigned char *p, uint32_t v)
{
    put16(p, v & 0xffff);
    put16(p + 2, v >> 16);
}

// Header, text and index records of COUNT messages to the sysop, written in large blocks.
static int genarea(const char *hdr, const char *txt, const char *fast, unsigned count)
{
    FILE *h = std::fopen(hdr, "wb"), *t = std::fopen(txt, "wb"), *x = std::fopen(fast, "wb");
    if (!h || !t || !x) {
        std::perror("benchgen area");
        return 1;
    }
    static const char text[] = "Thanks for calling Harbour Lights!\r*** Generated\r";
    uint32_t startpos = 0;
    bool ok = true;
    for (unsigned n = 1; n <= count && ok; n++) {
        unsigned char rec[186] = {};
        put32(rec + 4, startpos);
        put32(rec + 8, sizeof text);
        put16(rec + 12, 2), put16(rec + 14, 250), put16(rec + 16, 412);
        put16(rec + 20, 2), put16(rec + 22, 250), put16(rec + 24, 412);
        rec[30] = 64;
        putname(rec + 41, "Dana Whitlock");
        putname(rec + 77, caller(n % 100));
        putname(rec + 113, "QUILLON.ZIP 14-Dec-26 18:05:47");
        unsigned char idx[8] = {};
        put32(idx, 0x12345678u);
        put16(idx + 4, 42);
        put16(idx + 6, n & 0xffff);
        ok = std::fwrite(rec, 1, sizeof rec, h) == sizeof rec &&
             std::fwrite(text, 1, sizeof text, t) == sizeof text &&
             std::fwrite(idx, 1, sizeof idx, x) == sizeof idx;
        startpos += sizeof text;
    }
    ok = std::fclose(h) == 0 && ok;
    ok = std::fclose(t) == 0 && ok;
    ok = std::fclose(x) == 0 && ok;
    if (!ok) std::perror("benchgen area");
    return ok ? 0 : 1;
}

int main(int argc, char **argv)
{
    static const char *const endings[] = {"CRLF", "LF", "CR", "NONE", "LONG"};
    bool known = argc <= 7;
    for (const char *e : endings) known = known || !std::strcmp(argv[7], e);
    if (argc >= 7 && argc <= 9 && known && !std::strcmp(argv[1], "log"))
        return genlog(argv[2], std::strtoull(argv[3], nullptr, 10),
                      std::strtoull(argv[4], nullptr, 10), (unsigned)std::atoi(argv[5]),
                      (unsigned)std::atoi(argv[6]), argc > 7 ? argv[7] : "CRLF",
                      argc > 8 ? (unsigned)std::atoi(argv[8]) : 0);
    if (argc == 5 && !std::strcmp(argv[1], "users"))
        return genusers(argv[2], (unsigned)std::atoi(argv[3]), (unsigned)std::atoi(argv[4]));
    if (argc == 6 && !std::strcmp(argv[1], "area"))
        return genarea(argv[2], argv[3], argv[4], (unsigned)std::atoi(argv[5]));
    std::fprintf(stderr, "usage: benchgen log FILE BYTES SEED MATCHEVERY CALLERS [ENDS [LINES]]\n"
                         "       benchgen users FILE RECORDS CALLERS\n"
                         "       benchgen area HDR TXT FAST COUNT\n");
    return 2;
}
