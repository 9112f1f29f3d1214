// A scanner run in the background in the BBS's directory, its standard output and error in
// files there: the real binary, or quillon() itself in a forked child of the test, for a test
// that sets calls of the platform table (os/os.h) first.
#pragma once

#include "bbsfiles.h"
#include "quillon.h"

#include <csignal>
#include <fcntl.h>
#include <functional>

// The words of args as the shell splits them, for plain words and words made by quote().
inline std::vector<std::string> shellwords(const std::string &args)
{
    std::vector<std::string> words;
    std::string w;
    bool in = false, quoted = false; // inside a word; inside single quotes
    for (size_t i = 0; i < args.size(); i++) {
        char c = args[i];
        if (quoted) {
            if (c == '\'')
                quoted = false;
            else
                w += c;
        } else if (c == '\'') {
            quoted = in = true;
        } else if (c == '\\' && i + 1 < args.size()) {
            w += args[++i];
            in = true;
        } else if (c == ' ') {
            if (in) words.push_back(w);
            w.clear();
            in = false;
        } else {
            w += c;
            in = true;
        }
    }
    if (in) words.push_back(w);
    return words;
}

struct bgrun {
    pid_t pid = -1;
    std::string outfile, errfile;

    // The binary with the args (words apart by blanks, or made by quote()); its output in name.out
    // and name.err, or its standard output on the descriptor out when one is given.
    bgrun(const minibbs &b, const std::string &args, const std::string &name = "run", int out = -1)
    {
        start(b, args, nullptr, name, out);
    }
    // quillon() with the args in a child, after seam() has run there.
    bgrun(const minibbs &b, const std::string &args, const std::function<void()> &seam,
          const std::string &name = "run", int out = -1)
    {
        start(b, args, seam, name, out);
    }
    bgrun(const bgrun &) = delete;
    bgrun &operator=(const bgrun &) = delete;
    ~bgrun()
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
    // The bytes it has read so far, from any file (its rchar in /proc): a look of a follow
    // that takes the log reads the log's lines from the position on.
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
        if (!waitfor([&] { return waitpid(pid, &st, WNOHANG) == pid; }, ms)) return -1;
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    int stop(int sig = SIGTERM)
    {
        kill(pid, sig);
        return ended();
    }

  private:
    void start(const minibbs &b, const std::string &args, const std::function<void()> &seam,
               const std::string &name, int outfd)
    {
        outfile = b.d / (name + ".out");
        errfile = b.d / (name + ".err");
        std::vector<std::string> words = shellwords(args);
        words.insert(words.begin(), "quillon");
        std::fflush(nullptr); // nothing of the test's buffered output goes to the child's files
        pid = fork();
        if (pid != 0) return;
        int out = outfd >= 0 ? outfd : open(outfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int err = open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(b.d.path.c_str()) != 0)
            _exit(126);
        // None of the test's descriptors: one it closes later (a lock it lets go of) must not
        // stay open in the run.
        closefrom(3);
        setenv("XDG_CONFIG_HOME", "cfg", 1);
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        if (!seam) execbuilt(QUILLON_BIN, std::vector<std::string>(words.begin() + 1, words.end()));
        seam();
        int rc = quillon((int)words.size(), argv.data());
        std::fflush(nullptr);
        _exit(rc);
    }
};
