// Drives the real program in a private tmux server, in an 80 x 25 pane unless told otherwise.
#pragma once

#include "fileutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

inline bool havetmux()
{
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

#define NEED_TMUX()                                                                                \
    do {                                                                                           \
        if (!havetmux()) GTEST_SKIP() << "tmux is not installed";                                  \
    } while (0)

struct tmuxrun {
    tmpdir dir;       // HOME, XDG_CONFIG_HOME and the tmux socket live here
    std::string work; // the program's working directory
    std::string sock;

    tmuxrun() : work(dir / "work"), sock("q" + std::to_string(getpid()))
    {
        mkdir(work.c_str(), 0755);
        putfile(dir / "tmux.conf", "set -g status off\nset -g remain-on-exit on\n");
    }
    ~tmuxrun() { tmux("kill-server"); }

    std::string tmux(const std::string &args)
    {
        std::string env = "HOME=" + quote(dir.path) + " XDG_CONFIG_HOME=" + quote(dir.path) +
                          " TMUX_TMPDIR=" + quote(dir.path) + " TMUX= ";
        return runcmd(work,
                      env + "tmux -L " + sock + " -f " + quote(dir / "tmux.conf") + " " + args)
            .out;
    }
    // Starts a shell command in a pane of that many columns and rows.
    void start(const std::string &cmd, int cols = 80, int rows = 25)
    {
        tmux("new-session -d -s t -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
             " -c " + quote(work) + " " + quote(cmd));
    }
    void keys(const std::string &k) { tmux("send-keys -t t " + k); }
    void text(const std::string &t) { tmux("send-keys -t t -l -- " + quote(t)); }
    std::string screen() { return tmux("capture-pane -p -t t"); }
    std::string history() { return tmux("capture-pane -p -J -S - -t t"); } // screen and scrollback
    std::string row(int n) // 1-based, without trailing blanks
    {
        std::string s = screen();
        size_t at = 0;
        for (int i = 1; i < n && at != std::string::npos; i++) {
            at = s.find('\n', at);
            if (at != std::string::npos) at++;
        }
        if (at == std::string::npos) return "";
        return s.substr(at, s.find('\n', at) - at);
    }
    std::string info(const std::string &fmt) { return tmux("display -p -t t " + quote(fmt)); }
    std::string cursor() { return info("#{cursor_x},#{cursor_y}"); } // 0-based
    // The process id of a child of process pid, "" when it has none.
    std::string childof(const std::string &pid)
    {
        std::string out = runcmd(work, "ps -o pid= --ppid " + pid).out;
        return out.substr(0, out.find('\n'));
    }
    // The process id of what the pane's shell started.
    std::string program() { return childof(info("#{pane_pid}")); }

    // Polls until the screen shows the text; false after ten seconds.
    bool waitfor(const std::string &want)
    {
        return until([&] { return screen().find(want) != std::string::npos; });
    }
    bool waitcursor(const std::string &want)
    {
        return until([&] { return cursor() == want + "\n"; });
    }
    bool waitdead()
    {
        return until([&] { return info("#{pane_dead}") == "1\n"; });
    }
    template <class F> bool until(F ok)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (ok()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};
