// The scanner run in-process, in a child, for tests that set one of the library's seams
// first: the child runs in the BBS's directory, its standard output and error in files there.
#pragma once

#include "bbsfiles.h"
#include "quillon.h"

#include <csignal>
#include <fcntl.h>
#include <sstream>

struct inproc {
    pid_t pid = -1;
    std::string outfile, errfile;

    // Starts quillon with the blank-separated args after seam() has run in the child.
    inproc(const minibbs &b, const std::string &args, const std::function<void()> &seam)
        : outfile(b.d / "child.out"), errfile(b.d / "child.err")
    {
        std::vector<std::string> words = {"quillon"};
        std::istringstream in(args);
        for (std::string w; in >> w;) words.push_back(w);
        pid = fork();
        if (pid != 0) return;
        int out = open(outfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int err = open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(b.d.path.c_str()) != 0)
            _exit(126);
        setenv("XDG_CONFIG_HOME", "cfg", 1);
        seam();
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        int rc = quillon((int)words.size(), argv.data());
        std::fflush(nullptr);
        _exit(rc);
    }
    ~inproc()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string out() const { return getfile(outfile); }
    std::string err() const { return getfile(errfile); }
    // Waits for it to end; its exit status, or -1 when it did not end in time.
    int ended(int ms = 20000)
    {
        int st = 0;
        if (!waitfor([&] { return waitpid(pid, &st, WNOHANG) == pid; }, ms)) return -1;
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    int stop(int sig = SIGTERM)
    {
        kill(pid, sig);
        return ended();
    }
};
