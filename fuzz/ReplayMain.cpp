// Replays saved inputs through a fuzz target without libFuzzer, so that a plain build (gcc
// included) runs every input that once found a fault. Arguments: files or folders of inputs;
// a folder is read recursively, in name order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool Collect(const std::filesystem::path& arg, std::vector<std::filesystem::path>& inputs) {
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
        std::vector<std::filesystem::path> found;
        for (std::filesystem::recursive_directory_iterator it(arg, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->is_regular_file(ec)) found.push_back(it->path());
        }
        if (ec) {
            std::fprintf(stderr, "replay: %s: %s\n", arg.string().c_str(), ec.message().c_str());
            return false;
        }
        std::sort(found.begin(), found.end());
        inputs.insert(inputs.end(), found.begin(), found.end());
        return true;
    }
    if (std::filesystem::is_regular_file(arg, ec)) {
        inputs.push_back(arg);
        return true;
    }
    std::fprintf(stderr, "replay: %s: not a file or folder\n", arg.string().c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (!Collect(argv[i], inputs)) return 2;
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: no inputs (usage: %s FILE|FOLDER...)\n", argv[0]);
        return 2;
    }
    for (const std::filesystem::path& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        if (in.bad()) {
            std::fprintf(stderr, "replay: %s: cannot be read\n", p.string().c_str());
            return 2;
        }
        // An exact-size heap copy, so that AddressSanitizer sees a read one byte past the input.
        std::unique_ptr<std::uint8_t[]> data(
            new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", p.string().c_str(), bytes.size());
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
    }
    std::fprintf(stderr, "replay: %zu inputs, no fault\n", inputs.size());
    return 0;
}
