// A plain line-by-line rendering of the scan's rules, written apart from the program's code:
// the log read piece by piece as the frame reads it, each piece taken through the rules.
#pragma once

#include "bbsfiles.h"

#include <string>
#include <vector>

inline bool white(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

inline std::vector<std::string> tenwords(const std::string &p)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (w.size() < 10) {
        while (i < p.size() && white(p[i])) i++;
        size_t s = i;
        while (i < p.size() && !white(p[i])) i++;
        w.push_back(p.substr(s, i - s));
    }
    return w;
}

// What one piece leaves for the match test: inside a caller's section or not, its
// normalised line, its time and the caller's name; and where it ends, with the name parts
// the section state then holds.
struct plainpiece {
    bool inside;
    std::string sscan, time, uname, date;
    size_t end;
    std::string f, l, l2, l3;
    std::string text; // the piece's characters, carriage returns dropped
};

// The log read as the frame reads it: while the position is below blength, a piece of at
// most 79 characters up to a line feed, carriage returns dropped, a byte 26 ends the text.
inline std::vector<plainpiece> plainscan(const std::string &file, size_t blength)
{
    std::vector<plainpiece> out;
    bool uflag = false;
    std::string date, f, l, l2, l3;
    size_t pos = 0;
    bool ended = false;
    while (pos < blength && !ended) {
        std::string piece;
        while (pos < file.size() && piece.size() < 79) {
            char c = file[pos];
            if (c == 26) {
                ended = true;
                break;
            }
            pos++;
            if (c == '\r') continue;
            piece += c;
            if (c == '\n') break;
        }
        if (piece.empty()) break;
        std::vector<std::string> w = tenwords(piece);
        if (piece.find("----------") != std::string::npos) {
            uflag = false;
            date = cstr(w[1]);
            f = l = l2 = l3 = "";
        }
        if (w[2] == "User:" || w[2] == "NewUser:") {
            uflag = true;
            f = cstr(w[3]);
            l = cstr(w[4]);
            if (w[5] != "at") {
                l2 = cstr(w[5]);
                if (w[6] != "at") l3 = cstr(w[6]);
            }
        }
        std::string ss = w[0];
        for (int k = 1; k < 10; k++) ss += " " + w[k];
        std::string uname = f + " " + l;
        if (!l3.empty())
            uname += " " + l2 + " " + l3;
        else if (!l2.empty())
            uname += " " + l2;
        out.push_back({uflag, ss, cstr(w[1]), uname, date, pos, f, l, l2, l3, piece});
    }
    return out;
}
