// The one place Quillon speaks to the operating system: a table of named calls, each a plain
// function pointer. In a run each holds the system's own call (posix.cpp); a test sets one by
// name to a stand-in that fails with a chosen errno, or counts, or stops the run there, and
// osreset() puts every one back. Every call above this folder goes through the table, in
// Quillon's own types, so that a second implementation of it carries Quillon to another
// system. A call that fails gives -1 (or false) with errno the cause, unless it says
// otherwise; errno values are the standard library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a path or a descriptor names.
enum filekind {
    file_regular,
    file_dir,
    file_device, // a character device: a terminal, /dev/null
    file_fifo,
    file_socket,
    file_link, // a symbolic link (only a look at the link itself gives it)
    file_other,
};

// Which file it is: the same identity is the same file, whatever its name.
struct FileId {
    uint64_t dev;
    uint64_t ino;
};

// What a look at a file gives. Times are nanoseconds since 1970.
struct FileInfo {
    filekind kind;
    FileId id;
    int64_t size;
    int64_t mtime; // last written
    int64_t ctime; // last written or changed in its attributes
    unsigned perm; // the permission bits (07777)
    uint32_t uid, gid;
    uint64_t links; // the names it has
};

// How a file is opened: one of the three ways, with any of the rest. Every descriptor is
// closed on exec, takes no controlling terminal, and is opened without waiting (a FIFO
// without a writer does not hold the run), then waits again once open.
enum {
    os_read = 0,
    os_write = 1,
    os_readwrite = 2,
    os_way = 3,       // the bits of the way
    os_create = 4,    // made when missing
    os_truncate = 8,  // emptied
    os_append = 16,   // every write at the end
    os_new = 32,      // with os_create: fails (EEXIST) when the name is taken
    os_nofollow = 64, // a symbolic link as the last component fails (ELOOP)
};

// Where a seek counts from.
enum { os_fromstart, os_fromhere, os_fromend };

// What a look at a path's use asks (mayuse).
enum {
    may_write = 1,
    may_enter = 2,    // a directory's files may be reached
    may_aseffect = 4, // judged by the ids the process acts with, not those that started it
};

// A command started by startcommand, until it ends.
struct Command {
    int64_t id;   // the system's number of the process, -1 when none
    int64_t wait; // what the system waits on for its end, or -1 where it has none
};

// How a command ended.
struct CommandEnd {
    bool exited;         // with a status; else ended by the system, as signal says
    int status;          // the status it exited with
    int signal;          // the number of what ended it
    std::string signame; // its description ("Killed")
};

enum { command_ended, command_running, command_lost };

// A time of day in the local time zone.
struct LocalTime {
    int year, month, day; // month 1 to 12
    int hour, minute, second;
};

// What waitterminal saw: the time ran out, keys to read, or a wake-up (look at termevents).
enum { term_quiet, term_keys, term_woken };
// What termevents saw.
enum {
    term_resized = 1, // the terminal's size changed
    term_resumed = 2, // the program was stopped and continued: set the terminal up again
};

// What notyet asks about.
enum { notyet_screens, notyet_follow };

struct OsCalls {
    // Files: open (how as above, perm the bits a new file gets under the umask), close,
    // read and write at the offset or at a place, the offset moved, the length set.
    // With fi, what is open is looked at too (fdinfo): the open fails when that does.
    int (*open)(const char *path, int how, unsigned perm, FileInfo *fi);
    int (*close)(int fd);
    ptrdiff_t (*read)(int fd, void *buf, size_t n);
    ptrdiff_t (*pread)(int fd, void *buf, size_t n, int64_t at);
    ptrdiff_t (*write)(int fd, const void *buf, size_t n);
    ptrdiff_t (*pwrite)(int fd, const void *buf, size_t n, int64_t at);
    int64_t (*seek)(int fd, int64_t off, int from);
    int (*truncate)(int fd, int64_t len);
    // Makes a file's data durable (and what reading it back needs), or all of it.
    int (*datasync)(int fd);
    int (*sync)(int fd);
    // Makes the entries of the directory dir durable: a file just created or renamed there.
    int (*syncdir)(const char *dir);
    // Looks at an open file, at a path (through links), at a path's last component itself.
    int (*fdinfo)(int fd, FileInfo &fi);
    int (*pathinfo)(const char *path, FileInfo &fi);
    int (*linkinfo)(const char *path, FileInfo &fi);
    // 0 when the process may use path as how asks (may_*).
    int (*mayuse)(const char *path, int how);
    int (*rename)(const char *from, const char *to);
    int (*unlink)(const char *path);
    // Gives the open file like's owner and group where the process may (a user may give
    // only a group of its own), then its permission bits.
    int (*takeattrs)(int fd, const FileInfo &like);
    // The path with every link and "." and ".." resolved; false when it cannot be.
    bool (*realpath)(const char *path, std::string &out);
    // The names in the directory dir, "." and ".." among them, in the system's order.
    bool (*listdir)(const char *dir, std::vector<std::string> &names);

    // The lock that keeps two Quillon runs of a base apart, on the open file fd, taken
    // without waiting: EWOULDBLOCK when another run holds it. Let go when fd is closed.
    int (*runlock)(int fd);
    // The lock on the open file fd that keeps two posting programs apart, over the whole
    // file. Without wait it is tried once (EAGAIN or EACCES when held); with wait it is
    // waited for at most about a second (EINTR when it was not had by then, or a stop came).
    // Let go when any descriptor of the file is closed.
    int (*arealock)(int fd, bool wait);

    // The change watch: a watch that hears when a watched file may have changed; a
    // directory watched for files made, removed, renamed or written there; a file for what
    // is written to it and its renaming or removal (each gives a number for unwatch); a
    // watch ended. waitchange waits until the watch w (-1: none) has heard something, a stop
    // is asked, or ms milliseconds have passed; watchheard reads away what w heard, adding
    // to heard each watch's number that heard something once, and -1 when the system lost
    // track of what it heard (then any may have).
    int (*watchstart)();
    int (*watchdir)(int w, const char *dir);
    int (*watchfile)(int w, const char *path);
    int (*unwatch)(int w, int watch);
    void (*waitchange)(int w, int ms);
    void (*watchheard)(int w, std::vector<int> &heard);

    // The command run by the system's shell (/bin/sh -c): vars ("NAME=value") in place of
    // those of the same names in Quillon's environment, standard input from /dev/null,
    // standard output onto standard error, no other descriptor of Quillon's, every stop at
    // its default and none held, in a process group of its own. Gives 0 or the error number.
    int (*startcommand)(const char *command, const std::vector<std::string> &vars, Command &c);
    // Waits for the command until nowms() reaches until: command_ended with how,
    // command_running when the time ran out, command_lost (errno set) when it cannot be
    // waited for. A stop asked meanwhile does not end the wait. Once ended, c is let go.
    int (*waitcommand)(Command &c, int64_t until, CommandEnd &how);
    // Asks the command's process group to end (hard: makes it), and gives the name of what
    // was sent.
    const char *(*endcommand)(const Command &c, bool hard);

    // The stop request: the system's requests to end (SIGTERM, SIGINT, SIGHUP on Linux)
    // caught from catchstop() on; a waitchange then ends when one comes. stopasked gives the
    // name of the one that came ("SIGTERM"), nullptr while none did. The handler only records
    // the request and wakes the wait; where a system runs it on a thread of its own (Windows
    // does for Ctrl+C) it does no more, so that Quillon stays one thread.
    void (*catchstop)();
    const char *(*stopasked)();
    // The requests that end or stop the program from outside held, while a message is
    // appended, and let go again: they take effect then. Not nested.
    void (*holdstops)();
    void (*letstops)();

    // The terminal on standard input and output. startterminal sets it up for the screens:
    // a stop, a suspension and the end of the program give it back (writing leave first);
    // a stop then ends the program with the status a shell gives; standard error is held in
    // a file meanwhile and given out when the terminal is given back. It gives -1 when the
    // terminal cannot be set up, -2 when the stops cannot be caught. rawterminal puts the
    // terminal in raw mode (again after a resume, without flush); giveterminal gives it back
    // as it was found; termsize gives its columns and rows (false: unknown); waitterminal
    // waits at most ms (-1: no end) for keys or a wake-up; readterminal reads keys, 0 at a
    // hangup; writeterminal writes to the screen.
    bool (*isterminal)(int stream); // 0 standard input, 1 output, 2 error
    int (*startterminal)(const char *leave);
    int (*rawterminal)(bool flush);
    void (*giveterminal)();
    bool (*termsize)(int &cols, int &rows);
    int (*waitterminal)(int ms);
    ptrdiff_t (*readterminal)(void *buf, size_t n);
    ptrdiff_t (*writeterminal)(const void *buf, size_t n);
    // What is seen besides keys: term_resized, term_resumed, each once.
    int (*termevents)();
    // Ends the program as a hangup of the terminal does, the terminal given back.
    void (*hangup)();

    // Milliseconds of a clock that only goes forward; the time of day in nanoseconds since
    // 1970; that time in the local time zone; a wait of ms milliseconds.
    int64_t (*nowms)();
    int64_t (*walltime)();
    LocalTime (*localtime)(int64_t ns);
    void (*sleepms)(int ms);
    // Whether the processor runs the scan's vector body chosen at run time: AVX2 on x86-64,
    // NEON on 32-bit ARM.
    bool (*widevectors)();
    // A number new at each call, for names no other process takes.
    uint64_t (*unique)();
    // The size of the pages the system writes a file in.
    long (*pagesize)();

    // The character set of the locale the environment names (LC_ALL, LC_CTYPE, LANG), as the
    // system names it ("UTF-8", "ISO-8859-1", ...). A locale the system does not have is
    // judged by its name: one named UTF-8 gives "UTF-8", any other "".
    std::string (*charset)();
    // The folder of the user's settings for Quillon, where the drive map lives
    // ($XDG_CONFIG_HOME/quillon, by default ~/.config/quillon); the user's home folder.
    std::string (*settingsdir)();
    std::string (*homedir)();
    // The folder a DOS drive letter (0 for A:) names when the drive map has no line for it;
    // false when it names none.
    bool (*unmappeddrive)(int drive, std::string &root);
    // What Quillon does not do on this system yet, asked with notyet_screens (the set-up
    // screens) or notyet_follow (--follow): the line that says so, nullptr where it does.
    const char *(*notyet)(int what);
    // The process made ready for a run: standard streams in binary mode, a write past the
    // file size limit a failure (EFBIG) instead of the end of the program.
    void (*startrun)();
};

extern OsCalls os;
// The system's own calls, which a test's stand-in may call on to.
extern const OsCalls osdefault;
// Every call back to the system's own.
void osreset();
