// Writes the bundled sample key: make-demo-key samples/demo.512; with --later, the same
// limiter read four weeks later.
#include <iostream>
#include <string_view>

#include "DemoKey.h"
#include "image/ImageFile.h"

int main(int argc, char** argv) {
    const bool later = argc == 3 && std::string_view(argv[1]) == "--later";
    // An option it does not know ("--help") is not a file name to write the key into.
    if ((argc != 2 && !later) || argv[argc - 1][0] == '-') {
        std::cerr << "usage: make-demo-key [--later] FILE\n";
        return 2;
    }
    const char* file = argv[argc - 1];
    const auto image = later ? keydec::MakeLaterDemoKey() : keydec::MakeDemoKey();
    if (const auto error = keydec::SaveImageFile(file, image)) {
        std::cerr << "make-demo-key: " << file << ": " << error->what << " (" << error->reason
                  << ")\n";
        return 1;
    }
    return 0;
}
