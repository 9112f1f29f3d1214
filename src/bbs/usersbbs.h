// The records of USERS.BBS as the caller lookup reads them.
#pragma once

enum {
    userrecsize = 128, // one record
    user_name = 0,     // the caller's name, a CountedString
    user_alias = 36,   // the caller's alias, a CountedString
};
