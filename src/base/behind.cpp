#include "base/behind.h"

#include "base/say.h"
#include "base/seams.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <string>
#include <unistd.h>

// The one save out, shared with the thread under lk. Statically initialised and never
// destroyed, so that a run ending while the thread waits for work leaves it nothing to touch.
static pthread_mutex_t lk = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t cv = PTHREAD_COND_INITIALIZER;
static int outfd = -1;
static int (*outsync)(int);
static bool out, synced; // handed over and not yet waited for; its sync has ended
static int outerr;       // errno of its sync or close, 0 when both went well
static pid_t owner;      // the process whose thread syncs: a forked child starts its own

// The thread's work: each save handed over synced and closed, one at a time.
static void *syncer(void *)
{
    pthread_mutex_lock(&lk);
    for (;;) {
        while (!out || synced) pthread_cond_wait(&cv, &lk);
        int fd = outfd;
        int (*sync)(int) = outsync;
        pthread_mutex_unlock(&lk);
        int err = sync(fd) == 0 ? 0 : errno;
        if (close(fd) != 0 && err == 0) err = errno;
        pthread_mutex_lock(&lk);
        outerr = err;
        synced = true;
        pthread_cond_broadcast(&cv);
    }
    return nullptr;
}

// The thread, started once a process; every signal blocked in it, so that the run's own
// handling of them stays with the run.
static bool started()
{
    if (owner == getpid()) return true;
    pthread_mutex_init(&lk, nullptr);
    pthread_cond_init(&cv, nullptr);
    out = synced = false;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t t;
    int err = behindio.start(&t, syncer);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (err != 0) return false;
    pthread_detach(t);
    owner = getpid();
    return true;
}

static std::string outname, outat; // what a failure of the save out says

bool syncbehind(int fd, int (*sync)(int), const char *name, const char *at)
{
    if (!started()) return false;
    pthread_mutex_lock(&lk);
    while (out && !synced) pthread_cond_wait(&cv, &lk); // the caller has waited for it
    outname = name;
    outat = at;
    outfd = fd;
    outsync = sync;
    out = true;
    synced = false;
    pthread_cond_broadcast(&cv);
    pthread_mutex_unlock(&lk);
    return true;
}

bool syncdone()
{
    if (owner != getpid()) return true; // nothing handed over in this process
    pthread_mutex_lock(&lk);
    if (!out) {
        pthread_mutex_unlock(&lk);
        return true;
    }
    while (!synced) pthread_cond_wait(&cv, &lk);
    out = false;
    int err = outerr;
    pthread_mutex_unlock(&lk);
    if (err == 0) return true;
    say("Error Writing %s\n\r", outname.c_str());
    warn("quillon: %s: %s\n", outat.c_str(), std::strerror(err));
    errno = err;
    return false;
}
