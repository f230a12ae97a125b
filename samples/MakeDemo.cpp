// Writes the bundled sample key: make-demo-key samples/demo.512
#include <iostream>

#include "DemoKey.h"
#include "image/ImageFile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make-demo-key FILE\n";
        return 2;
    }
    if (const auto error = keydec::SaveImageFile(argv[1], keydec::MakeDemoKey())) {
        std::cerr << "make-demo-key: " << argv[1] << ": " << error->message << " (" << error->reason
                  << ")\n";
        return 1;
    }
    return 0;
}
