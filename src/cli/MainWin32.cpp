// Windows hands the arguments over in UTF-16; inside, they are UTF-8 like every other text,
// so that a Cyrillic file name survives to the UTF-16 file calls.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "cli/Main.h"
#include "platform/console/Console.h"
#include "platform/fs/Utf16Win32.h"

int wmain(int argc, wchar_t** argv) {
    keydec::console::UseUtf8Output();
    // Byte for byte, as on Linux: an image or a report on standard output must not have its
    // line ends rewritten.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(keydec::fs::Utf8FromWide(argv[i]));
    return keydec::cli::KeydecMain(args);
}
