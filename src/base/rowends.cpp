#include "base/rowends.h"

size_t rowends(char *text, size_t n, char &last)
{
    size_t out = 0; // out never passes the byte being read, so the bytes are read before written
    for (size_t i = 0; i < n; i++) {
        char c = text[i];
        if (c != '\n')
            text[out++] = c;
        else if (last != '\r') // a CR LF is already a CR
            text[out++] = '\r';
        last = c;
    }
    return out;
}
