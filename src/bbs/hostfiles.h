// Where config.ezy and constant.ezy hold what the scanner run reads from them.
#pragma once

enum {
    cfg_msgpath = 452,  // config.ezy: the message base directory, a CountedString
    cfg_userpath = 757, // config.ezy: the directory of USERS.BBS, a CountedString
    con_sysname = 50,   // constant.ezy: the sysop's name, a CountedString
    con_sysalias = 86,  // constant.ezy: the sysop's alias, a CountedString
    con_address = 200,  // constant.ezy: the BBS's main address, 16-bit zone, net, node, point
};
