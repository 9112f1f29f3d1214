// The message text file: any bytes.
#include "fuzzfiles.h"

#include "bbs/msgtext.h"

#include <cstring>
#include <vector>

// Hands any bytes to loadtext as a file and checks that the buffer comes back terminated, ending
// in a CR and tagline.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> text(textcap + 1);
    char *outtext = text.data();
    // A sentinel one past the capacity: an overrun would change it.
    outtext[textcap] = 'x';
    fuzzfile("q.lgc", std::string_view((const char *)data, size));
    FUZZCHECK(loadtext(fuzzpath("q.lgc").c_str(), outtext));
    size_t n = strnlen(outtext, textcap);
    size_t t = std::strlen(tagline);
    FUZZCHECK(n < textcap && outtext[textcap] == 'x');
    FUZZCHECK(n > t && std::strcmp(outtext + n - t, tagline) == 0 && outtext[n - t - 1] == '\r');
    return 0;
}
