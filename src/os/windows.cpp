// The table of calls on Windows (built with mingw-w64). Descriptors are the C library's,
// each over a handle of the system's own: files are opened with CreateFileW, shared so that
// the BBS may read, write, rename and remove what Quillon holds, and read and written with
// ReadFile and WriteFile, so that no byte is translated (a line feed stays one byte, a byte 26
// ends nothing). Paths are the code page's bytes, as the command line and the environment
// give them, with either slash; the paths this table gives back use forward slashes.
#include "os/os.h"
#include "os/wincompat.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// ---- The byte searches of the GNU C library

void *memmem(const void *hay, size_t n, const void *needle, size_t len)
{
    if (len == 0) return const_cast<void *>(hay);
    const unsigned char *h = (const unsigned char *)hay, *e = (const unsigned char *)needle;
    while (n >= len) {
        const unsigned char *p = (const unsigned char *)std::memchr(h, e[0], n - len + 1);
        if (!p) return nullptr;
        if (std::memcmp(p, e, len) == 0) return const_cast<unsigned char *>(p);
        n -= (size_t)(p - h) + 1;
        h = p + 1;
    }
    return nullptr;
}

void *memrchr(const void *p, int c, size_t n)
{
    const unsigned char *b = (const unsigned char *)p;
    while (n > 0)
        if (b[--n] == (unsigned char)c) return const_cast<unsigned char *>(b + n);
    return nullptr;
}

// ---- Errors and names

static int errnoof(DWORD e)
{
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_NOT_READY: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY: return EACCES;
    case ERROR_LOCK_VIOLATION: return EAGAIN;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_NEGATIVE_SEEK: return EINVAL;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED: return ENOSYS;
    default: return EIO;
    }
}

// Sets errno from the system's last error and gives -1.
static int failed()
{
    errno = errnoof(GetLastError());
    return -1;
}

// The path in the system's own characters; a name the code page cannot turn fails there.
static std::wstring wide(const char *s)
{
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return L"";
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    w.resize((size_t)n - 1);
    return w;
}

static std::string narrow(const wchar_t *w)
{
    int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return "";
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_ACP, 0, w, -1, s.data(), n, nullptr, nullptr);
    s.resize((size_t)n - 1);
    return s;
}

static std::string slashed(std::string s)
{
    for (char &c : s)
        if (c == '\\') c = '/';
    return s;
}

static HANDLE handleof(int fd)
{
    return (HANDLE)_get_osfhandle(fd);
}

// Nanoseconds since 1970 from the system's 100 ns since 1601.
static int64_t unixns(int64_t ticks)
{
    return (ticks - 116444736000000000LL) * 100;
}
static int64_t ticksof(FILETIME t)
{
    return (int64_t)(((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime);
}

// ---- Files

// Descriptors opened to append: every write goes to the end, as the system's own append does.
static std::vector<char> appending;

static void setappend(int fd, bool on)
{
    if (fd < 0 || (!on && (size_t)fd >= appending.size())) return;
    if ((size_t)fd >= appending.size()) appending.resize((size_t)fd + 1, 0);
    appending[(size_t)fd] = on;
}

static bool isappend(int fd)
{
    return fd >= 0 && (size_t)fd < appending.size() && appending[(size_t)fd];
}

// What the handle names: its kind, and for a file on a disk its volume's serial number and
// its index on that volume, which stay its identity under any name.
static int handleinfo(HANDLE h, FileInfo &fi)
{
    fi = {};
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return failed();
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        fi.kind = type == FILE_TYPE_CHAR ? file_device : file_fifo;
        fi.perm = 0666;
        fi.links = 1;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION bi;
    if (!GetFileInformationByHandle(h, &bi)) return failed();
    bool dir = bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    fi.kind = dir ? file_dir : file_regular;
    if (bi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO tag;
        if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
            (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
             tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
            fi.kind = file_link;
    }
    fi.id = {bi.dwVolumeSerialNumber, ((uint64_t)bi.nFileIndexHigh << 32) | bi.nFileIndexLow};
    fi.size = (int64_t)(((uint64_t)bi.nFileSizeHigh << 32) | bi.nFileSizeLow);
    fi.mtime = unixns(ticksof(bi.ftLastWriteTime));
    fi.ctime = fi.mtime;
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        fi.ctime = unixns(basic.ChangeTime.QuadPart);
    fi.perm = dir ? 0777 : bi.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0666;
    fi.links = bi.nNumberOfLinks;
    return 0;
}

static int fdinfo(int fd, FileInfo &fi)
{
    HANDLE h = handleof(fd);
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    return handleinfo(h, fi);
}

static const DWORD shareall = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A look at the path through a handle that asks for no access to the data (a directory
// too); with its last component's link itself when nofollow.
static int lookat(const char *path, FileInfo &fi, bool nofollow)
{
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (nofollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, shareall, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed();
    int rc = handleinfo(h, fi);
    int err = errno;
    CloseHandle(h);
    errno = err;
    return rc;
}

static int pathinfo(const char *path, FileInfo &fi)
{
    return lookat(path, fi, false);
}

static int linkinfo(const char *path, FileInfo &fi)
{
    return lookat(path, fi, true);
}

static int closefile(int fd)
{
    setappend(fd, false);
    return _close(fd);
}

static int failclose(int fd, int err)
{
    closefile(fd);
    errno = err;
    return -1;
}

static int openfile(const char *path, int how, unsigned perm, FileInfo *fi)
{
    static const DWORD ways[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE,
                                 GENERIC_READ | GENERIC_WRITE};
    DWORD access = ways[how & os_way];
    DWORD disposition = OPEN_EXISTING;
    if ((how & os_create) && (how & os_new))
        disposition = CREATE_NEW;
    else if (how & os_create)
        disposition = OPEN_ALWAYS;
    else if (how & os_truncate)
        disposition = TRUNCATE_EXISTING;
    // A directory opens for reading as on Linux (its kind then refuses it above), and for
    // writing not at all (EISDIR); a symbolic link is opened as the link when it may not be
    // followed, and refused.
    DWORD flags = ((how & os_way) == os_read ? FILE_FLAG_BACKUP_SEMANTICS : 0) |
                  (how & os_nofollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    DWORD attrs =
        perm & 0222 || !(how & os_create) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    std::wstring w = wide(path);
    HANDLE h =
        CreateFileW(w.c_str(), access, shareall, nullptr, disposition, flags | attrs, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        DWORD a = GetFileAttributesW(w.c_str());
        if (e == ERROR_ACCESS_DENIED && a != INVALID_FILE_ATTRIBUTES &&
            (a & FILE_ATTRIBUTE_DIRECTORY)) {
            errno = EISDIR;
            return -1;
        }
        errno = errnoof(e);
        return -1;
    }
    int fd = _open_osfhandle((intptr_t)h, _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
        return -1;
    }
    FileInfo own;
    FileInfo &info = fi ? *fi : own;
    if ((fi || (how & os_nofollow)) && handleinfo(h, info) != 0) return failclose(fd, errno);
    if ((how & os_nofollow) && info.kind == file_link) return failclose(fd, ELOOP);
    // OPEN_ALWAYS keeps what the file holds; the truncation asked for empties it then.
    if ((how & os_create) && (how & os_truncate) && !(how & os_new) && !SetEndOfFile(h))
        return failclose(fd, errnoof(GetLastError()));
    if ((how & os_create) && (how & os_truncate) && fi) fi->size = 0;
    setappend(fd, how & os_append);
    return fd;
}

// At most this much in one call, which the system counts in 32 bits.
static DWORD chunk(size_t n)
{
    return n > (1u << 30) ? 1u << 30 : (DWORD)n;
}

static ptrdiff_t readfile(int fd, void *buf, size_t n)
{
    DWORD got = 0;
    if (ReadFile(handleof(fd), buf, chunk(n), &got, nullptr)) return got;
    DWORD e = GetLastError();
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0; // the writer has gone
    errno = errnoof(e);
    return -1;
}

static int64_t seekfile(int fd, int64_t off, int from)
{
    LARGE_INTEGER to, at;
    to.QuadPart = off;
    DWORD how = from == os_fromend ? FILE_END : from == os_fromhere ? FILE_CURRENT : FILE_BEGIN;
    if (!SetFilePointerEx(handleof(fd), to, &at, how)) return failed();
    return at.QuadPart;
}

// A read or write at a place moves the system's offset as well; it is put back, so that
// the offset stays where the reads and writes before left it, as with pread and pwrite.
static ptrdiff_t preadfile(int fd, void *buf, size_t n, int64_t at)
{
    int64_t was = seekfile(fd, 0, os_fromhere);
    if (was < 0) return -1;
    OVERLAPPED o = {};
    o.Offset = (DWORD)(uint64_t)at;
    o.OffsetHigh = (DWORD)((uint64_t)at >> 32);
    DWORD got = 0;
    BOOL ok = ReadFile(handleof(fd), buf, chunk(n), &got, &o);
    DWORD e = GetLastError();
    seekfile(fd, was, os_fromstart);
    if (ok || e == ERROR_HANDLE_EOF) return ok ? got : 0;
    errno = errnoof(e);
    return -1;
}

// A write that appends is at the end, in the same call (offset all ones: the end of file).
static ptrdiff_t writeat(int fd, const void *buf, size_t n, int64_t at)
{
    OVERLAPPED o = {};
    o.Offset = (DWORD)(uint64_t)at;
    o.OffsetHigh = (DWORD)((uint64_t)at >> 32);
    DWORD put = 0;
    if (!WriteFile(handleof(fd), buf, chunk(n), &put, at < 0 && !isappend(fd) ? nullptr : &o))
        return failed();
    return put;
}

static ptrdiff_t writefile(int fd, const void *buf, size_t n)
{
    return writeat(fd, buf, n, -1);
}

static ptrdiff_t pwritefile(int fd, const void *buf, size_t n, int64_t at)
{
    if (isappend(fd)) return writeat(fd, buf, n, -1);
    int64_t was = seekfile(fd, 0, os_fromhere);
    if (was < 0) return -1;
    ptrdiff_t put = writeat(fd, buf, n, at);
    int err = errno;
    seekfile(fd, was, os_fromstart);
    errno = err;
    return put;
}

static int truncatefile(int fd, int64_t len)
{
    int64_t was = seekfile(fd, 0, os_fromhere);
    if (was < 0 || seekfile(fd, len, os_fromstart) < 0) return -1;
    BOOL ok = SetEndOfFile(handleof(fd));
    DWORD e = GetLastError();
    seekfile(fd, was, os_fromstart);
    if (ok) return 0;
    errno = errnoof(e);
    return -1;
}

// FlushFileBuffers writes the data and what finds it; a console or a pipe has nothing to
// make durable and refuses as a terminal does on Linux (EINVAL).
static int syncfile(int fd)
{
    HANDLE h = handleof(fd);
    if (GetFileType(h) != FILE_TYPE_DISK) {
        errno = EINVAL;
        return -1;
    }
    return FlushFileBuffers(h) ? 0 : failed();
}

#ifdef QUILLON_BENCH_NOSYNC
static int nosync(int)
{
    return 0;
}
#endif

// A directory's entries are the file system's own journal on Windows: a file created is made
// durable with its own FlushFileBuffers, and a rename by MoveFileExW's write-through; a
// directory itself cannot be flushed by a program that is not an administrator.
static int syncdir(const char *)
{
    return 0;
}

static int mayuse(const char *path, int how)
{
    DWORD a = GetFileAttributesW(wide(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return failed();
    bool dir = a & FILE_ATTRIBUTE_DIRECTORY;
    if (((how & may_enter) && !dir) ||
        ((how & may_write) && !dir && (a & FILE_ATTRIBUTE_READONLY))) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

// Replaced in one step and written through, so that the new name is on the disk when it
// returns.
static int renamefile(const char *from, const char *to)
{
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return failed();
}

static int unlinkfile(const char *path)
{
    return DeleteFileW(wide(path).c_str()) ? 0 : failed();
}

// A file made anew takes the folder's permissions: only being read-only is carried over.
static int takeattrs(int fd, const FileInfo &like)
{
    if (like.perm & 0222) return 0;
    FILE_BASIC_INFO b = {};
    if (!GetFileInformationByHandleEx(handleof(fd), FileBasicInfo, &b, sizeof b)) return failed();
    b.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    return SetFileInformationByHandle(handleof(fd), FileBasicInfo, &b, sizeof b) ? 0 : failed();
}

static bool resolved(const char *path, std::string &out)
{
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, shareall, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetFinalPathNameByHandleW(h, buf, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= MAX_PATH * 4) return false;
    const wchar_t *p = buf;
    if (std::wcsncmp(p, L"\\\\?\\UNC\\", 8) == 0) {
        out = "//" + slashed(narrow(p + 8));
        return true;
    }
    if (std::wcsncmp(p, L"\\\\?\\", 4) == 0) p += 4;
    out = slashed(narrow(p));
    return true;
}

static bool listdir(const char *dir, std::vector<std::string> &names)
{
    names.clear();
    std::wstring pattern = wide(dir) + L"\\*";
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(pattern.c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) {
        errno = errnoof(GetLastError());
        return GetLastError() == ERROR_FILE_NOT_FOUND; // an empty drive's root
    }
    do names.push_back(narrow(d.cFileName));
    while (FindNextFileW(h, &d));
    FindClose(h);
    return true;
}

// ---- Locks

// A lock on Windows keeps every other handle from the bytes it covers, the BBS's reads
// included. Quillon's locks cover one byte far beyond any end a file can reach, so that they
// keep Quillon runs apart and nothing else.
static const uint64_t farbyte = 1ull << 62;

// A device or a pipe has no bytes to lock: the lock is had at once, as on Linux.
static bool lockfar(int fd, DWORD flags)
{
    if (GetFileType(handleof(fd)) != FILE_TYPE_DISK) return true;
    OVERLAPPED o = {};
    o.Offset = (DWORD)farbyte;
    o.OffsetHigh = (DWORD)(farbyte >> 32);
    return LockFileEx(handleof(fd), flags | LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                      1, 0, &o);
}

static int runlock(int fd)
{
    if (lockfar(fd, 0)) return 0;
    DWORD e = GetLastError();
    errno = e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING ? EWOULDBLOCK : errnoof(e);
    return -1;
}

static const char *stopasked();

// A wait tries again every 10 ms for about a second, and ends early when a stop is asked.
static int arealock(int fd, bool wait)
{
    int64_t until = (int64_t)GetTickCount64() + 1000;
    for (;;) {
        if (lockfar(fd, 0)) return 0;
        DWORD e = GetLastError();
        if (e != ERROR_LOCK_VIOLATION && e != ERROR_IO_PENDING) {
            errno = errnoof(e);
            return -1;
        }
        if (!wait) {
            errno = EAGAIN;
            return -1;
        }
        if (stopasked() || (int64_t)GetTickCount64() >= until) {
            errno = EINTR;
            return -1;
        }
        Sleep(10);
    }
}

// ---- The change watch: not on Windows yet; a follow would look at its files once a second.

static int nowatch()
{
    errno = ENOSYS;
    return -1;
}
static int watchdir(int, const char *)
{
    return nowatch();
}
static int watchfile(int, const char *)
{
    return nowatch();
}
static int unwatch(int, int)
{
    return nowatch();
}

// Nothing is watched, so nothing is heard.
static void watchheard(int, std::vector<int> &) {}

static HANDLE stopevent; // set when a stop is asked, for the waits to end on

static void waitchange(int, int ms)
{
    if (stopevent)
        WaitForSingleObject(stopevent, ms < 0 ? INFINITE : (DWORD)ms);
    else
        Sleep(ms < 0 ? INFINITE : (DWORD)ms);
}

// ---- The command

// The command's job: closing it ends every process in it, the command's children too.
static HANDLE job;

// Quillon's environment without the variables of the names in vars (names are the same in
// any case on Windows), then vars; each entry ends with a zero, the block with another.
static std::wstring environment(const std::vector<std::string> &vars)
{
    std::vector<std::wstring> ours;
    for (const std::string &v : vars) ours.push_back(wide(v.c_str()));
    std::wstring block;
    wchar_t *env = GetEnvironmentStringsW();
    for (const wchar_t *e = env; e && *e; e += std::wcslen(e) + 1) {
        bool same = false;
        for (const std::wstring &v : ours) {
            size_t eq = v.find(L'=') + 1;
            same = same || (std::wcslen(e) >= eq && _wcsnicmp(e, v.c_str(), eq) == 0);
        }
        if (!same) block.append(e, std::wcslen(e) + 1);
    }
    if (env) FreeEnvironmentStringsW(env);
    for (const std::wstring &v : ours) block.append(v.c_str(), v.size() + 1);
    block.push_back(L'\0');
    return block;
}

// An inheritable handle for the child, or nullptr.
static HANDLE inheritable(HANDLE h)
{
    HANDLE dup = nullptr;
    if (!h || h == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return dup;
}

// cmd.exe /d /s /c "COMMAND": /d runs no AutoRun of the registry, and /s takes the first
// and the last quote away, so that the command, quoted program paths and all, is run as
// written. The command starts suspended, is put in its job, then runs.
static int startcommand(const char *command, const std::vector<std::string> &vars, Command &c)
{
    c = {-1, -1};
    wchar_t sysdir[MAX_PATH];
    UINT n = GetSystemDirectoryW(sysdir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return errnoof(GetLastError());
    std::wstring cmd = std::wstring(sysdir) + L"\\cmd.exe";
    std::wstring line = L"cmd.exe /d /s /c \"" + wide(command) + L"\"";
    std::wstring env = environment(vars);

    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, shareall, &sa, OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) return errnoof(GetLastError());
    HANDLE err = inheritable(GetStdHandle(STD_ERROR_HANDLE));
    HANDLE out = err ? err : nul; // without a standard error its output goes nowhere
    HANDLE handles[2] = {nul, out};
    DWORD nhandles = out == nul ? 1 : 2;

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attrs(size);
    auto *list = (LPPROC_THREAD_ATTRIBUTE_LIST)attrs.data();
    STARTUPINFOEXW si = {};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nul;
    si.StartupInfo.hStdOutput = out;
    si.StartupInfo.hStdError = out;
    PROCESS_INFORMATION pi = {};
    int rc = 0;
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
        rc = errnoof(GetLastError());
    } else {
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                       nhandles * sizeof(HANDLE), nullptr, nullptr))
            rc = errnoof(GetLastError());
        si.lpAttributeList = list;
        DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED |
                      CREATE_NEW_PROCESS_GROUP;
        if (rc == 0 && !CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                       env.data(), nullptr, &si.StartupInfo, &pi))
            rc = errnoof(GetLastError());
        DeleteProcThreadAttributeList(list);
    }
    CloseHandle(nul);
    if (err) CloseHandle(err);
    if (rc) return rc;

    // A Quillon run in a job of its own that takes no other (before Windows 8) runs the
    // command outside one: the timeout then ends the command alone.
    job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION li = {};
    li.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job && (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &li, sizeof li) ||
                !AssignProcessToJobObject(job, pi.hProcess))) {
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    c = {(int64_t)pi.dwProcessId, (int64_t)(intptr_t)pi.hProcess};
    return 0;
}

// The job let go: what the command left running goes on, as on Linux.
static void letjobgo()
{
    if (!job) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION li = {};
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &li, sizeof li);
    CloseHandle(job);
    job = nullptr;
}

static int waitcommand(Command &c, int64_t until, CommandEnd &how)
{
    HANDLE h = (HANDLE)(intptr_t)c.wait;
    for (;;) {
        int64_t left = until - (int64_t)GetTickCount64();
        DWORD ms = left <= 0 ? 0 : left >= (int64_t)INFINITE ? INFINITE - 1 : (DWORD)left;
        DWORD r = WaitForSingleObject(h, ms);
        if (r == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(h, &code);
            how = {true, (int)code, 0, ""};
            CloseHandle(h);
            letjobgo();
            c = {-1, -1};
            return command_ended;
        }
        if (r == WAIT_FAILED) {
            errno = errnoof(GetLastError());
            return command_lost;
        }
        if (left <= 0) return command_running;
    }
}

// Ctrl+Break to the command's process group asks it to end; the end is made by closing its
// job, which ends every process in it.
static const char *endcommand(const Command &c, bool hard)
{
    if (!hard) {
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, (DWORD)c.id);
        return "Ctrl+Break";
    }
    if (job) {
        TerminateJobObject(job, 1);
    } else {
        TerminateProcess((HANDLE)(intptr_t)c.wait, 1);
    }
    return "TerminateProcess";
}

// ---- The stop request

// Ctrl+C and Ctrl+Break come on a thread of the system's own. Until a run catches them they
// end the program, as SIGINT does on Linux, except while a message is appended: then they
// are held and end it once the message is whole.
static volatile LONG asked;    // the event that asked for the stop, once caught
static volatile LONG catching; // catchstop has been called
static volatile LONG holding;  // a message is being appended
static volatile LONG pending;  // a stop came while holding and not catching

static void giveterminal();

static BOOL WINAPI onctrl(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    if (catching) {
        InterlockedExchange(&asked, (LONG)type + 1);
        if (stopevent) SetEvent(stopevent);
        return TRUE;
    }
    if (holding) {
        InterlockedExchange(&pending, (LONG)type + 1);
        return TRUE;
    }
    giveterminal();
    return FALSE; // the system's own handler ends the program
}

static void catchstop()
{
    if (!stopevent) stopevent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    InterlockedExchange(&catching, 1);
    SetConsoleCtrlHandler(onctrl, TRUE);
}

static const char *stopasked()
{
    LONG a = asked;
    return a == 0 ? nullptr : a == CTRL_C_EVENT + 1 ? "Ctrl+C" : "Ctrl+Break";
}

static void holdstops()
{
    InterlockedExchange(&holding, 1);
}

// The status Windows gives a program that Ctrl+C ended.
static const UINT ctrlcexit = 0xC000013AU;

static void letstops()
{
    InterlockedExchange(&holding, 0);
    if (pending && !catching) ExitProcess(ctrlcexit);
}

// ---- The terminal: the console as the set-up screens want it, given back as it was found.
// The screens draw with the terminal's control sequences (virtual-terminal output, which
// Windows 10's console has) in code page 437 where the console takes it, so that the box
// characters go out as the screen's own bytes; where it does not, in UTF-8 as on Linux. The
// keys (conkeys.h) and the resizing are read as console events. The screens still refuse to
// start on Windows (notyet) until they read their keys from here.

static bool isterminal(int stream)
{
    static const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    DWORD mode;
    return stream >= 0 && stream < 3 && GetConsoleMode(GetStdHandle(which[stream]), &mode);
}

// The console as found, while the screens hold it.
static struct {
    volatile LONG held;
    DWORD inmode, outmode;
    UINT outcp;
    const char *leave;
} con;

// The console given back as it was found: the leaving bytes written, the modes and the code
// page put back. Once, from whichever way out comes first.
static void giveterminal()
{
    if (!InterlockedExchange(&con.held, 0)) return;
    HANDLE conout = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD n;
    if (con.leave) WriteFile(conout, con.leave, (DWORD)std::strlen(con.leave), &n, nullptr);
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), con.inmode);
    SetConsoleMode(conout, con.outmode);
    SetConsoleOutputCP(con.outcp);
}

static int startterminal(const char *leave)
{
    static bool once;
    HANDLE conin = GetStdHandle(STD_INPUT_HANDLE), conout = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!GetConsoleMode(conin, &con.inmode) || !GetConsoleMode(conout, &con.outmode)) {
        errno = ENOTTY;
        return -1;
    }
    con.outcp = GetConsoleOutputCP();
    con.leave = leave;
    if (!once && std::atexit(giveterminal) != 0) return -2;
    once = true;
    if (!SetConsoleOutputCP(437)) SetConsoleOutputCP(CP_UTF8);
    InterlockedExchange(&con.held, 1);
    if (!SetConsoleMode(conout, con.outmode | ENABLE_PROCESSED_OUTPUT |
                                    ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                    DISABLE_NEWLINE_AUTO_RETURN)) {
        giveterminal(); // a console without virtual-terminal output cannot show the screens
        errno = ENOTSUP;
        return -1;
    }
    return 0;
}

// Keys as events, Ctrl+C among them, the resizing too; nothing echoed or edited.
static int rawterminal(bool flush)
{
    HANDLE conin = GetStdHandle(STD_INPUT_HANDLE);
    if (flush) FlushConsoleInputBuffer(conin);
    if (!SetConsoleMode(conin, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS)) {
        errno = EIO;
        return -1;
    }
    return 0;
}

// The window's columns and rows (not the buffer's, which may be far longer).
static bool termsize(int &cols, int &rows)
{
    CONSOLE_SCREEN_BUFFER_INFO bi;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &bi)) return false;
    cols = bi.srWindow.Right - bi.srWindow.Left + 1;
    rows = bi.srWindow.Bottom - bi.srWindow.Top + 1;
    return cols > 0 && rows > 0;
}
static int waitterminal(int)
{
    errno = ENOSYS;
    return -1;
}
static ptrdiff_t readterminal(void *, size_t)
{
    return 0;
}
static ptrdiff_t writeterminal(const void *buf, size_t n)
{
    return writefile(1, buf, n);
}
static int termevents()
{
    return 0;
}
static void hangup()
{
    std::exit(1);
}

// ---- The clock, the locale, the user's folders

static int64_t nowms()
{
    return (int64_t)GetTickCount64();
}

static int64_t walltime()
{
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return unixns(ticksof(t));
}

static LocalTime localparts(int64_t ns)
{
    uint64_t ticks = (uint64_t)(ns / 100 + 116444736000000000LL);
    FILETIME ft = {(DWORD)ticks, (DWORD)(ticks >> 32)};
    SYSTEMTIME utc, local;
    if (!FileTimeToSystemTime(&ft, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        local = {};
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

static void sleepms(int ms)
{
    Sleep(ms < 0 ? 0 : (DWORD)ms);
}

static bool widevectors()
{
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// The C library's random numbers from the system's own source (RtlGenRandom).
extern "C" errno_t rand_s(unsigned *r);

static uint64_t unique()
{
    unsigned a = 0, b = 0;
    if (rand_s(&a) == 0 && rand_s(&b) == 0) return ((uint64_t)a << 32) | b;
    static uint64_t count;
    return ((uint64_t)walltime() * 0x9E3779B97F4A7C15u) ^ ((uint64_t)GetCurrentProcessId() << 20) ^
           ++count;
}

static long pagesize()
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return (long)si.dwPageSize;
}

// The console's code page where there is a console, else the system's.
static std::string charset()
{
    UINT cp = GetConsoleOutputCP();
    if (cp == 0) cp = GetACP();
    if (cp == CP_UTF8) return "UTF-8";
    if (cp == 28591) return "ISO-8859-1";
    return "CP" + std::to_string(cp);
}

static std::string envdir(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v ? slashed(v) : "";
}

static std::string homedir()
{
    return envdir("USERPROFILE");
}

// %APPDATA%\quillon, by default the user's AppData\Roaming\quillon.
static std::string settingsdir()
{
    std::string app = envdir("APPDATA");
    if (app.empty()) app = homedir() + "/AppData/Roaming";
    return app + "/quillon";
}

// A drive letter that the map does not name is the Windows drive of that letter, when there
// is one.
static bool unmappeddrive(int drive, std::string &root)
{
    if (drive < 0 || drive >= 26 || !(GetLogicalDrives() & (1u << drive))) return false;
    root = std::string(1, (char)('A' + drive)) + ":/";
    return true;
}

static const char *notyet(int what)
{
    return what == notyet_screens
               ? "quillon: the set-up screens do not run on Windows yet; give the base name of "
                 "a run (quillon BASE)"
               : "quillon: --follow does not run on Windows yet; run quillon --new BASE every "
                 "few minutes instead";
}

// The standard streams in binary mode, so that the run's output is Linux's byte for byte;
// no message box for a drive without a disk; Ctrl+C and Ctrl+Break seen from here on.
static void startrun()
{
    for (int fd = 0; fd < 3; fd++) _setmode(fd, _O_BINARY);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    SetConsoleCtrlHandler(onctrl, TRUE);
}

constexpr OsCalls osdefault = {
    .open = openfile,
    .close = closefile,
    .read = readfile,
    .pread = preadfile,
    .write = writefile,
    .pwrite = pwritefile,
    .seek = seekfile,
    .truncate = truncatefile,
#ifdef QUILLON_BENCH_NOSYNC
    .datasync = nosync,
    .sync = nosync,
#else
    .datasync = syncfile,
    .sync = syncfile,
#endif
    .syncdir = syncdir,
    .fdinfo = fdinfo,
    .pathinfo = pathinfo,
    .linkinfo = linkinfo,
    .mayuse = mayuse,
    .rename = renamefile,
    .unlink = unlinkfile,
    .takeattrs = takeattrs,
    .realpath = resolved,
    .listdir = listdir,
    .runlock = runlock,
    .arealock = arealock,
    .watchstart = nowatch,
    .watchdir = watchdir,
    .watchfile = watchfile,
    .unwatch = unwatch,
    .waitchange = waitchange,
    .watchheard = watchheard,
    .startcommand = startcommand,
    .waitcommand = waitcommand,
    .endcommand = endcommand,
    .catchstop = catchstop,
    .stopasked = stopasked,
    .holdstops = holdstops,
    .letstops = letstops,
    .isterminal = isterminal,
    .startterminal = startterminal,
    .rawterminal = rawterminal,
    .giveterminal = giveterminal,
    .termsize = termsize,
    .waitterminal = waitterminal,
    .readterminal = readterminal,
    .writeterminal = writeterminal,
    .termevents = termevents,
    .hangup = hangup,
    .nowms = nowms,
    .walltime = walltime,
    .localtime = localparts,
    .sleepms = sleepms,
    .widevectors = widevectors,
    .unique = unique,
    .pagesize = pagesize,
    .charset = charset,
    .settingsdir = settingsdir,
    .homedir = homedir,
    .unmappeddrive = unmappeddrive,
    .notyet = notyet,
    .startrun = startrun,
};

OsCalls os = osdefault;

void osreset()
{
    os = osdefault;
}
