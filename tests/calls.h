// Two calls of the test BBS as its log holds them, their callers, the log growing by them,
// and what runs print of the calls they match.
#pragma once

#include "bbsfiles.h"

// John Smith pages the sysop on 14-Dec-26 at 18:01; the lines end in line feeds.
inline const std::string call1 = "---------- 14-Dec-26\n+ 18:00 User: John Smith at 2400\n"
                                 "+ 18:01 Paged Sysop\n";
// Anna Maria Berg pages the sysop on 15-Dec-26 at 19:05; the lines end in CR LF.
inline const std::string call2 = "---------- 15-Dec-26\r\n"
                                 "+ 19:00 User: Anna Maria Berg at 9600\r\n"
                                 "+ 19:05 Paged Sysop\r\n";
inline const std::vector<std::pair<std::string, std::string>> callers = {{"John Smith", "Jo"},
                                                                         {"Anna Maria Berg", "A"}};

// Appends bytes to the file name below the BBS, its log unless told otherwise.
inline void append(const minibbs &b, const std::string &bytes,
                   const std::string &name = "bbs/bbs.log")
{
    FILE *f = std::fopen((b.d / name).c_str(), "ab");
    ASSERT_NE(f, nullptr) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// What the screen output of one or more runs holds after each summary, up to the next: the
// reports, and whatever else was printed after the summary. "<no summary>" when it holds
// none.
inline std::string reports(const std::string &out)
{
    std::string r;
    size_t at = out.find("BBS main node number: ");
    if (at == std::string::npos) return "<no summary>";
    for (; at != std::string::npos; at = out.find("BBS main node number: ", at)) {
        size_t nl = out.find('\n', at);
        at = nl == std::string::npos ? out.size() : nl + 1;
        size_t next = out.find("BBS log file: ", at);
        r += out.substr(at, next == std::string::npos ? std::string::npos : next - at);
    }
    return r;
}
