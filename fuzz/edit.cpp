// The message text editor through the scripted console: the bytes of a text file q.lgc,
// then the keys, from the name dialogue on. A file the editor wrote must have the layout a
// scanner run loads (11 rows, each ended by a carriage return, then one zero byte), and a
// session that only opens and saves it must write it again byte for byte.
#include "fuzzscreen.h"

#include "setup/setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string_view> part = fuzzparts(data, size, 2);
    screenclean();
    screenfile("q.lgc", part[0]);
    screensession(edit, screenkeys(part[1]));
    auto written = screenwritten();
    FUZZCHECK(written.size() <= 1);
    if (written.empty()) return 0;
    const auto &[name, bytes] = written[0];
    FUZZCHECK(textrows(bytes).size() == 11);
    screenmark(name);
    FUZZCHECK(screensession(edit, name + "\ry\x1by"));
    auto again = screenwritten();
    FUZZCHECK(again.size() == 1 && again[0] == written[0]);
    return 0;
}
