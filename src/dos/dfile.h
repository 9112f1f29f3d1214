// Buffered DOS file streams: the open modes, text-mode translation and raw
// byte positions that the BBS's C runtime gave its programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct dfile;

// Modes as the DOS runtime spells them:
//   "rt" read text     "rb" read binary       "wb" write binary (created or truncated)
//   "at" append text   "ab" append binary (both created when missing)
//   "r+b" read and write an existing binary file (fails when missing)
//   an "n" in an "a" mode: the file is never created ("atn", "abn": fails when missing)
// The path is a DOS path (see dospath.h), opened as dosopen opens it (dosopen.h), which
// says what is refused. Returns nullptr on failure with errno set.
dfile *dopen(const char *path, const char *mode);

// Closes one stream, writing out its buffer first. 0, or -1 when a write or the close failed,
// with errno its first cause.
int dclose(dfile *f);
// Closes every stream still open. 0, or -1 when any of them failed; then *failed (when
// given) is the path the first of them was opened by, and errno its cause.
int dcloseall(std::string *failed = nullptr);
// Writes out the buffer of one stream, or of every stream open for writing. -1 with errno
// the first cause once the stream has failed.
int dflush(dfile *f);
int dflushall();

// Positions are raw byte offsets of the file, in text mode too. A seek that fails fails the
// stream (derror), as a failed read does.
enum { dseek_set = 0, dseek_end = 2 };
int dseek(dfile *f, int64_t off, int whence);
int64_t dtell(dfile *f);

// Reading. In text mode every carriage return is dropped and a byte 26 ends the
// readable text: every later read sees the end of the file.
int dgetc(dfile *f); // next byte, or -1 at the end
int dgetw(dfile *f); // little-endian 16-bit word, or -1 when not wholly in the file
size_t dread(void *buf, size_t n, dfile *f);
// A line of at most n-1 characters, zero-terminated; stops after a line feed, which
// stays at the end. Returns the number of characters stored, 0 at the end of the file.
size_t dgets(char *buf, size_t n, dfile *f);
// Skips whitespace (9-13 and 32), then reads one word. At most cap-1 characters are
// stored, zero-terminated; the rest of a longer word is read and dropped. Returns the
// word's full length, or -1 when the file ended before a word.
long dword(dfile *f, char *buf, size_t cap);
// True once a read has met the end of the (readable) file.
bool deof(dfile *f);

// The unread bytes of a stream open for reading, raw: no carriage return is dropped and a
// byte 26 does not end them (in text mode they are the caller's to handle). *p points at
// them; gives their count. When fewer than want are buffered, they move to the start of the
// buffer and the buffer is filled behind them as far as the file goes (want is at most
// dviewmax); deof is then true when the file ended.
enum { dviewmax = 1 << 17 };
size_t dview(dfile *f, const unsigned char **p, size_t want);
// Takes the first n bytes of the view as read.
void dtake(dfile *f, size_t n);

// Writing. In text mode a line feed is written as carriage return and line feed.
size_t dwrite(const void *buf, size_t n, dfile *f);
int dputw(unsigned w, dfile *f); // little-endian 16-bit word
int dfprintf(dfile *f, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// True, with errno the first cause, once a read or a write of the stream has failed (a disk
// that gives EIO, a full disk); stays set.
bool derror(dfile *f);
// The stream's descriptor, for locks and for putting a file back to an earlier length.
int dfileno(dfile *f);
// The path the stream was opened by: what a failure of it names, whatever the settings name
// now (a log rotated away is named by the path it was opened at).
const char *dname(dfile *f);
