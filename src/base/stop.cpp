#include "base/stop.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

static volatile sig_atomic_t asked;
static int pipefd[2] = {-1, -1};

static void onstop(int sig)
{
    int saved = errno;
    asked = sig;
    // A full pipe already wakes the wait; the byte is only a wake-up.
    if (pipefd[1] >= 0) (void)!write(pipefd[1], "", 1);
    errno = saved;
}

void catchstop()
{
    if (pipefd[0] < 0 && pipe2(pipefd, O_CLOEXEC | O_NONBLOCK) != 0) pipefd[0] = pipefd[1] = -1;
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
    return pipefd[0];
}
