#include "run/tally.h"

#include <cstdio>

enum { lostnamed = 5 }; // the dropped matches named in the tally

void dropmatch(Tally &t, const Match &m)
{
    if (t.dropped < lostnamed) {
        if (t.dropped > 0) t.lost += ", ";
        t.lost += std::string(m.uname) + " at " + m.time;
    }
    t.dropped++;
}

void telltally(const Tally &t, int area, bool dry)
{
    std::fprintf(stderr, "quillon: %ld match%s: %ld reported, %ld message%s %s into area %d",
                 t.found, t.found == 1 ? "" : "es", t.reported, t.posted, t.posted == 1 ? "" : "s",
                 dry ? "would be posted" : "posted", area);
    if (t.dropped > 0) {
        std::fprintf(stderr, "; %ld match%s dropped, %s not in USERS.BBS (%s", t.dropped,
                     t.dropped == 1 ? "" : "es", t.dropped == 1 ? "its caller" : "their callers",
                     t.lost.c_str());
        if (t.dropped > lostnamed) std::fprintf(stderr, " and %ld more", t.dropped - lostnamed);
        std::fprintf(stderr, ")");
    }
    std::fprintf(stderr, "\n");
}
