#include "run/lastresort.h"

#include "base/say.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

// Names the exception being handled, after what the screen has been given so far.
static void saycause()
{
    std::fflush(stdout);
    const char *cause = "an unknown exception";
    try {
        if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
    } catch (const std::bad_alloc &) {
        cause = "out of memory";
    } catch (const std::exception &e) {
        cause = e.what();
    } catch (...) {
    }
    warn("quillon: the run was stopped by an internal error: %s\n", cause);
}

// An exception that meets a boundary it may not cross still ends the run with status 1;
// exit restores the terminal of the set-up screens.
[[noreturn]] static void onterminate()
{
    saycause();
    std::exit(1);
}

int guarded(int (*body)(int, char **), int argc, char **argv)
{
    std::set_terminate(onterminate);
    try {
        return body(argc, argv);
    } catch (...) {
        saycause();
        return 1;
    }
}
