// One match as the lookup gets it, for comparing the scan's matches in tests.
#pragma once

#include <ostream>
#include <string>

struct found {
    std::string uname, date, time, sscan;
    bool operator==(const found &o) const
    {
        return uname == o.uname && date == o.date && time == o.time && sscan == o.sscan;
    }
};

inline std::ostream &operator<<(std::ostream &os, const found &f)
{
    return os << "{" << f.uname << "|" << f.date << "|" << f.time << "|" << f.sscan << "}";
}
