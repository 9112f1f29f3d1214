// The run settings editor through the scripted console: the bytes of a settings file q.cfg,
// then the keys, from the name dialogue on. A file the editor wrote must be eight lines
// with every item within its field; one whose items read back as they are must be written
// again byte for byte by a session that only opens and saves it.
#include "fuzzscreen.h"

#include "setup/setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string_view> part = fuzzparts(data, size, 2);
    screenclean();
    screenfile("q.cfg", part[0]);
    screensession(edconfig, screenkeys(part[1]));
    auto written = screenwritten();
    FUZZCHECK(written.size() <= 1);
    if (written.empty()) return 0;
    const auto &[name, bytes] = written[0];
    FUZZCHECK(cfgok(bytes));
    if (!cfgplain(bytes)) return 0;
    screenmark(name);
    FUZZCHECK(screensession(edconfig, name + "\ryq"));
    auto again = screenwritten();
    FUZZCHECK(again.size() == 1 && again[0] == written[0]);
    return 0;
}
