#include "base/stop.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

static volatile sig_atomic_t asked;
// The ends of the pipe that wakes a wait; the handler writes to the second.
static volatile sig_atomic_t wakeread = -1, wakewrite = -1;

static void onstop(int sig)
{
    int saved = errno;
    asked = sig;
    // A full pipe already wakes the wait; the byte is only a wake-up.
    if (wakewrite >= 0) (void)!write(wakewrite, "", 1);
    errno = saved;
}

void catchstop()
{
    int ends[2];
    if (wakeread < 0 && pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeread = ends[0];
        wakewrite = ends[1];
    }
    struct sigaction sa = {};
    sa.sa_handler = onstop;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int stopasked()
{
    return asked;
}

int stopfd()
{
    return wakeread;
}
