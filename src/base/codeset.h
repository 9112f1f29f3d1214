// The character set of the user's locale, as the screen output and the terminal judge it.
#pragma once

#include <string>

// The codeset of the locale the environment names (LC_ALL, LC_CTYPE, LANG), as
// nl_langinfo gives it ("UTF-8", "ISO-8859-1", ...). A locale the system does not have is
// judged by its name: one named UTF-8 is most likely meant for a terminal that shows UTF-8
// all the same, and gives "UTF-8"; any other gives "".
std::string usercodeset();
