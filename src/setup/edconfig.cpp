#include "setup/setup.h"

#include "bbs/cfgformat.h"
#include "console/conio.h"
#include "dos/dfile.h"
#include "setup/ask.h"
#include "setup/layout.h"

#include <cstring>
#include <string>

// The eight items of a run settings file, in the file's order.
struct cfgitems {
    char bbslog[pathlen + 1];
    char bbscfg[pathlen + 1];
    char msgboard[arealen + 1];
    char logf[flaglen + 1];
    char mode[flaglen + 1];
    char priv[flaglen + 1];
    char alias[flaglen + 1];
    char search[searchlen + 1];
};

// One item as the editor shows and asks for it.
struct itemform {
    const char *line;   // its line in the item box
    const char *prompt; // the question above the answer
    int limit;          // longest answer
    bool upper;         // the answer is stored upper-cased
};

static const itemform forms[itemcount] = {
    {"1> BBS log        : %s\n\r",
     "\n\rDrive:\\path\\name.ext of BBS Log file [c:\\bbs\\ezy.log]\n\r", pathlen, false},
    {"2> BBS config     : %s\n\r", "\n\rDrive:\\path\\  of BBS config file [c:\\bbs\\]\n\r",
     pathlen, false},
    {"3> Message board  : %s\n\r", "\n\rMessage area number to post message on [1-1024]\n\r",
     arealen, false},
    {"4> Log file [Y/N] : %s\n\r", "\n\rOutput to log file [Y/N]\n\r", 1, true},
    {"5> Mode [!,@,%%,&] : %s\n\r",
     "\n\rOutput Mode [! Logfile only @ to sysop % to user & to both]\n\r", 1, false},
    {"6> Private [Y/N]  : %s\n\r", "\n\rMake message Private [Y/N]\n\r", 1, true},
    {"7> Aliases [Y/N]  : %s\n\r", "\n\rUse Aliases in To: and From: fields [Y/N]\n\r", 1, true},
    {"8> Search String  : %s\n\r", "\n\rString to look for in log [must match exactly]\n\r",
     searchlen, false},
};

struct field {
    char *text;
    size_t cap;
};

static void fields(cfgitems &c, field *f)
{
    f[item_log] = {c.bbslog, sizeof c.bbslog};
    f[item_config] = {c.bbscfg, sizeof c.bbscfg};
    f[item_area] = {c.msgboard, sizeof c.msgboard};
    f[item_report] = {c.logf, sizeof c.logf};
    f[item_mode] = {c.mode, sizeof c.mode};
    f[item_private] = {c.priv, sizeof c.priv};
    f[item_aliases] = {c.alias, sizeof c.alias};
    f[item_search] = {c.search, sizeof c.search};
}

// Skips the line end after item 7: a line feed, or a carriage return and its line feed.
static void skiplineend(dfile *f)
{
    if (dgetc(f) != '\r') return;
    int64_t at = dtell(f);
    if (dgetc(f) != '\n') dseek(f, at, dseek_set);
}

// Reads the search line: up to its line feed, at most 80 characters kept, without the line
// feed or a carriage return before it.
static void readsearch(dfile *f, char *search, size_t cap)
{
    char line[searchlen + 3]; // the search string, a carriage return, the line feed, the NUL
    size_t n = dgets(line, sizeof line, f);
    if (n > 0 && line[n - 1] == '\n') {
        line[--n] = '\0';
        if (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
    }
    if (n > cap - 1) n = cap - 1;
    std::memcpy(search, line, n);
    search[n] = '\0';
}

// Reads the items; 0, or the number of the first item whose word does not fit its field.
static int readitems(dfile *f, cfgitems &c)
{
    field fl[itemcount];
    fields(c, fl);
    for (int i = 0; i < item_search; i++) {
        long len = dword(f, fl[i].text, fl[i].cap);
        if (len > static_cast<long>(fl[i].cap) - 1) return i + 1;
        if (len < 0) fl[i].text[0] = '\0';
    }
    skiplineend(f);
    readsearch(f, c.search, sizeof c.search);
    return 0;
}

// Loads the file into the items. False when it holds an item too long to edit, which is
// said on the screen; the file is then left as it is.
static bool loaditems(dfile *f, const char *name, cfgitems &c)
{
    int toolong = readitems(f, c);
    dclose(f);
    if (toolong == 0) return true;
    gotoxy(10, 13);
    cprintf("Item %d of %s is too long to edit. Press a key ", toolong, name);
    askkey();
    return false;
}

static void showitems(cfgitems &c)
{
    field fl[itemcount];
    fields(c, fl);
    for (int i = 0; i < itemcount; i++) cprintf(forms[i].line, fl[i].text);
}

static const char whichline[] = " Edit which line <Q to quit>: ";

// Asks for item i again. Enter with nothing typed and Esc keep the item as it was. An answer
// with a blank is refused for items 1 to 7, which are read back as one word each: the refusal
// takes the question's row, and the answer is asked for again.
static void askitem(cfgitems &c, int i)
{
    field fl[itemcount];
    fields(c, fl);
    char instr[searchlen + 1]; // the longest answer
    cputs(forms[i].prompt);
    for (;;) {
        if (cgets(instr, sizeof instr, forms[i].limit, true) <= 0) return;
        if (i == item_search || !std::strchr(instr, ' ')) break;
        clrscr();
        cputs(whichline);
        cprintf("\n\rItem %d is one word: type it without blanks\n\r", i + 1);
    }
    if (forms[i].upper)
        for (char *p = instr; *p; p++)
            *p = static_cast<char>(upkey(static_cast<unsigned char>(*p)));
    size_t n = std::strlen(instr);
    if (n > fl[i].cap - 1) n = fl[i].cap - 1;
    std::memcpy(fl[i].text, instr, n);
    fl[i].text[n] = '\0';
}

// The number of an empty item among 1 to 7 that a later item follows, or 0. Items 1 to 7 are
// read back as words, so the later items would move up into it.
static int emptybefore(cfgitems &c)
{
    field fl[itemcount];
    fields(c, fl);
    int empty = 0;
    for (int i = 0; i < itemcount; i++) {
        if (!fl[i].text[0] && i < item_search && !empty) empty = i + 1;
        if (fl[i].text[0] && empty) return empty;
    }
    return 0;
}

static std::string filetext(cfgitems &c)
{
    field fl[itemcount];
    fields(c, fl);
    std::string t;
    for (const field &f : fl) {
        t += f.text;
        t += '\n';
    }
    return t;
}

void edconfig()
{
    cfgitems c{};
    char conffile[15] = "";
    askname("Enter Config file to edit: ", conffile, sizeof conffile);
    dfile *f = dopen(conffile, "rb");
    if (f && !loaditems(f, conffile, c)) return;
    if (!f && !askcreate(conffile)) return;
    clrscr();
    int gap = 0; // an empty item that Q was refused for, said under the question
    for (;;) {
        textattr(boxattr);
        openbox(textbox);
        clrscr();
        showitems(c);
        openbox(promptbox);
        clrscr();
        if (gap) cprintf("\n\rItem %d is empty: fill it in, or the items after it move up", gap);
        gotoxy(1, 1);
        cputs(whichline);
        int inchr = askkey();
        gap = inchr == 'Q' ? emptybefore(c) : 0;
        if (inchr == 'Q' && !gap) break;
        if (inchr >= '1' && inchr <= '8') askitem(c, inchr - '1');
    }
    std::string t = filetext(c);
    savefile(conffile, sizeof conffile, t.data(), t.size());
    leavebox();
}
