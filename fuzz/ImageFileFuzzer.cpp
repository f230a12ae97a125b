// Image files of any length and content: the load must take the first 65,536 bytes, fill the
// rest with 0xFF and report success; saving the result and loading it again gives it back.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzCheck.h"
#include "image/ImageFile.h"
#include "image/KeyImage.h"

namespace {

struct TempFiles {
    std::filesystem::path input, saved;
    TempFiles() {
        const std::filesystem::path dir = std::filesystem::temp_directory_path();
        const std::string pid = std::to_string(::getpid());
        input = dir / ("keydec-fuzz-" + pid + "-in.512");
        saved = dir / ("keydec-fuzz-" + pid + "-out.512");
    }
    ~TempFiles() {
        std::error_code ec;
        std::filesystem::remove(input, ec);
        std::filesystem::remove(saved, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TempFiles files;
    {
        std::ofstream out(files.input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) keydec::fuzz::Fail("cannot write the input file");
    }

    keydec::KeyImage image;
    image.fill(0x5A);  // what an earlier load left behind
    const auto error = keydec::LoadImageFile(files.input.string(), image);
    KEYDEC_FUZZ_CHECK(!error);
    for (std::size_t i = 0; i < image.size(); ++i) {
        KEYDEC_FUZZ_CHECK(image[i] == (i < size ? data[i] : 0xFF));
    }

    KEYDEC_FUZZ_CHECK(!keydec::SaveImageFile(files.saved.string(), image));
    KEYDEC_FUZZ_CHECK(std::filesystem::file_size(files.saved) == keydec::kImageSize);
    keydec::KeyImage again{};
    KEYDEC_FUZZ_CHECK(!keydec::LoadImageFile(files.saved.string(), again));
    KEYDEC_FUZZ_CHECK(again == image);
    return 0;
}
