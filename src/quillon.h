// The program's entry: the set-up screens without an argument, the scanner run with one.
#pragma once

int quillon(int argc, char **argv);
