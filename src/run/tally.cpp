/*
 * Counts dropped matches and words the whole tally as one line. dropmatch gathers the callers'
 * names during the scan, and telltally joins them to the counts at its end. Limits on the names
 * keep the line short however many matches are dropped.
 */
#include "run/tally.h"

#include "base/say.h"

#include <cstdio>

// Tests the same two limits as dropmatch, before the match is counted; the two must change
// together.
bool namesothercase(const Tally &t)
{
    return t.dropped < lostnamed && t.othercase < othercasenamed;
}

void dropmatch(Tally &t, const Match &m, const char *other, uint64_t record)
{
    // From the sixth dropped match on, only the count grows.
    if (t.dropped < lostnamed) {
        if (t.dropped > 0) t.lost += ", ";
        t.lost += std::string(m.uname) + " at " + m.time;
        if (other && t.othercase < othercasenamed) {
            t.lost += "; record " + std::to_string(record) + " is " + other +
                      ": names are compared with letter case";
            t.othercase++;
        }
    }
    t.dropped++;
}

void telltally(const Tally &t, int area, bool dry, const char *logname)
{
    char head[200], more[40] = "";
    std::snprintf(head, sizeof head, "%ld match%s: %ld reported", t.found, t.found == 1 ? "" : "es",
                  t.reported);
    std::string said = head;
    if (t.unwritten > 0) {
        std::snprintf(head, sizeof head, " (%ld report%s could not be written to ", t.unwritten,
                      t.unwritten == 1 ? "" : "s");
        // Joined as a string, so a long path is not cut to the size of head.
        said += head + std::string(logname) + ")";
    }
    std::snprintf(head, sizeof head, ", %ld message%s %s into area %d", t.posted,
                  t.posted == 1 ? "" : "s", dry ? "would be posted" : "posted", area);
    said += head;
    // With 7 dropped, five are named and " and 2 more" follows.
    if (t.dropped > lostnamed)
        std::snprintf(more, sizeof more, " and %ld more", t.dropped - lostnamed);
    if (t.dropped == 0)
        warn("quillon: %s\n", said.c_str());
    else
        warn("quillon: %s; %ld match%s dropped, %s not in USERS.BBS (%s%s)\n", said.c_str(),
             t.dropped, t.dropped == 1 ? "" : "es", t.dropped == 1 ? "its caller" : "their callers",
             t.lost.c_str(), more);
}
