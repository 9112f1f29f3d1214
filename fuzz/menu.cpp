// The set-up menu and both editors through the scripted console: the bytes of a settings
// file q.cfg and of a text file q.lgc, then the keys, from the menu on. Every file written
// must be in the layout of one of the editors, and the menu returns only after Q.
#include "fuzzscreen.h"

#include "setup/setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string_view> part = fuzzparts(data, size, 3);
    screenclean();
    screenfile("q.cfg", part[0]);
    screenfile("q.lgc", part[1]);
    if (screensession(config, screenkeys(part[2])))
        FUZZCHECK(screenlastkey() == 'Q' || screenlastkey() == 'q');
    for (const auto &[name, bytes] : screenwritten())
        FUZZCHECK(cfgok(bytes) || textrows(bytes).size() == 11);
    return 0;
}
