// quillon --follow run by the real binary in the background, for end-to-end tests.
#pragma once

#include "bbsfiles.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// quillon --follow running in the background in the BBS's directory, its standard output
// and error in files there.
struct follower {
    const minibbs &b;
    pid_t pid = -1;
    std::string outfile, errfile;

    follower(const minibbs &bbs, const std::string &args, const std::string &name = "follow")
        : b(bbs)
    {
        outfile = b.d / (name + ".out");
        errfile = b.d / (name + ".err");
        std::string cmd = "cd " + quote(b.d.path) +
                          " && XDG_CONFIG_HOME=cfg exec '" QUILLON_BIN "' " + args + " >" +
                          quote(outfile) + " 2>" + quote(errfile);
        pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(), (char *)nullptr);
            _exit(127);
        }
    }
    ~follower()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string out() const { return getfile(outfile); }
    std::string err() const { return getfile(errfile); }
    bool said(const std::string &text) const { return out().find(text) != std::string::npos; }
    bool warned(const std::string &text) const { return err().find(text) != std::string::npos; }
    // The bytes it has read so far, from any file (its rchar in /proc): a look that takes
    // the log reads the log's lines from the position on.
    long long readsofar() const
    {
        std::string io = getfile("/proc/" + std::to_string(pid) + "/io");
        size_t at = io.find("rchar: ");
        return at == std::string::npos ? -1 : std::atoll(io.c_str() + at + 7);
    }
    // Waits for it to end by itself; its exit status, or -1 when it did not end in time.
    int ended(int ms = 20000)
    {
        int st = 0;
        bool done = waitfor([&] { return waitpid(pid, &st, WNOHANG) == pid; }, ms);
        if (!done) return -1;
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    int stop(int sig = SIGTERM)
    {
        kill(pid, sig);
        return ended();
    }
};
