/*
 * Hands KeydecMain the arguments after the program's name, bytes unchanged.
 */
#include "cli/Main.h"

int main(int argc, char** argv) { return keydec::cli::KeydecMain({argv + 1, argv + argc}); }
