// The normal build's entry point for a fuzz target: replays every file of the corpus folders (or single
// files) named on the command line, or of the target's seed folder, through LLVMFuzzerTestOneInput.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

/// Adds `path` (a file, or every regular file below a folder) to `inputs`; false if it does not exist.
bool collectInputs(const fs::path& path, std::vector<fs::path>& inputs) {
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
        inputs.push_back(path);
        return true;
    }
    if (!fs::is_directory(path, error)) return false;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path, error)) {
        if (entry.is_regular_file(error)) inputs.push_back(entry.path());
    }
    return !error;
}

bool readInput(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> roots;
    for (int i = 1; i < argc; ++i) roots.emplace_back(argv[i]);
    if (roots.empty()) roots.emplace_back(ORVANE_FUZZ_DEFAULT_CORPUS);

    std::vector<fs::path> inputs;
    for (const fs::path& root : roots) {
        if (!collectInputs(root, inputs)) {
            std::fprintf(stderr, "replay: no such file or folder: %s\n", root.string().c_str());
            return 2;
        }
    }
    // A replay that runs nothing would pass without checking anything, which is worse than failing.
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: no input found\n");
        return 2;
    }
    // Sorted, so that a failing run prints the same sequence every time.
    std::sort(inputs.begin(), inputs.end());

    std::vector<std::uint8_t> bytes;
    for (const fs::path& input : inputs) {
        if (!readInput(input, bytes)) {
            std::fprintf(stderr, "replay: cannot read %s\n", input.string().c_str());
            return 2;
        }
        // The input is announced first, so that a crash inside the target names it.
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", input.string().c_str(), bytes.size());
        // A copy of exactly the file's size, so that AddressSanitizer sees reads past the end.
        const std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
        (void)LLVMFuzzerTestOneInput(exact.data(), exact.size());
    }
    std::printf("replay: %zu inputs replayed, none broke an invariant\n", inputs.size());
    return 0;
}
