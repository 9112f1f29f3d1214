// No exception leaves the program: the cause is named after the screen output so far.
#include "base/say.h"
#include "run/lastresort.h"

#include "fileutil.h"

#include <new>
#include <stdexcept>

// Each small body prints a line and then returns or fails in its own way. The test passes it to
// inchild, which forks, runs it under guarded and hands back the merged output and exit status to
// compare with a table.
static int returns(int, char **)
{
    say("screen so far\n");
    return 3;
}
static int nomemory(int, char **)
{
    say("screen so far\n");
    throw std::bad_alloc();
}
static int failure(int, char **)
{
    say("screen so far\n");
    throw std::runtime_error("a cause");
}
static int oddthrow(int, char **)
{
    say("screen so far\n");
    throw 42;
}
static void thrower()
{
    throw std::length_error("thrown where none may be");
}
// An exception leaving a noexcept function calls std::terminate, so no catch further up the stack
// gets to see it.
static void mustnotthrow() noexcept
{
    thrower();
}
static int terminates(int, char **)
{
    say("screen so far\n");
    mustnotthrow();
    return 0;
}

// Runs guarded(body) in a child whose standard output (a pipe, so buffered) and standard
// error go into one pipe, in the order they reach it.
static runresult inchild(int (*body)(int, char **))
{
    // The status stays -1 if the pipe fails or a signal ends the child, which matches no case.
    runresult r{"", -1};
    int p[2];
    if (pipe(p) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        if (dup2(p[1], 1) < 0 || dup2(p[1], 2) < 0) _exit(126);
        close(p[0]);
        char name[] = "quillon";
        char *argv[] = {name, nullptr};
        int status = guarded(body, 1, argv);
        // _exit does not flush stdio, so text still buffered in stdout would be lost without this.
        std::fflush(stdout);
        _exit(status);
    }
    // While the parent holds a write end open, read never reports end of file and the loop below
    // would hang.
    close(p[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0) r.out.append(buf, (size_t)n);
    close(p[0]);
    int st;
    // Waiting comes after the pipe is drained, so a child with much output cannot block on a full
    // pipe.
    if (waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
}

TEST(lastresort, the_cause_follows_the_screen_output)
{
    const std::string stopped = "quillon: the run was stopped by an internal error: ";
    struct {
        const char *what;
        int (*body)(int, char **);
        int status;
        std::string out;
    } cases[] = {
        {"no exception", returns, 3, "screen so far\n"},
        {"out of memory", nomemory, 1, "screen so far\n" + stopped + "out of memory\n"},
        {"a library error", failure, 1, "screen so far\n" + stopped + "a cause\n"},
        {"not an exception class", oddthrow, 1,
         "screen so far\n" + stopped + "an unknown exception\n"},
        {"through a noexcept function", terminates, 1,
         "screen so far\n" + stopped + "thrown where none may be\n"},
    };
    for (auto &c : cases) {
        runresult r = inchild(c.body);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
    }
}
