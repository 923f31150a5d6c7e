// The main() of a fuzz target built without libFuzzer: runs the target's entry point once on each file
// named on the command line, and on every file of each folder named there (in name order). It ends with 1
// when a path cannot be read, when no input was found, or when the entry point throws or returns other
// than 0; a fault in the target ends it as the fault does. So a target that no longer builds, or that
// fails on one of its seeds, fails the tests of the ordinary build.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Only the targets that need one define it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool ReadInput(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The files path names: itself, or the regular files of the folder.
bool InputsOf(const std::filesystem::path& path, std::vector<std::filesystem::path>& inputs)
{
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
        if (!std::filesystem::is_regular_file(path, error))
            return false;
        inputs.push_back(path);
        return true;
    }
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error))
            files.push_back(it->path());
    if (error)
        return false;
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const char* name = argc > 0 ? argv[0] : "fuzz target";
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seed file or folder>...\n", name);
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i)
        if (!InputsOf(argv[i], inputs)) {
            std::fprintf(stderr, "%s: cannot read '%s' (not a readable file or folder)\n", name, argv[i]);
            return 1;
        }
    if (inputs.empty()) {
        std::fprintf(stderr, "%s: no input to run\n", name);
        return 1;
    }
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::uint8_t> bytes;
    for (const auto& input : inputs) {
        if (!ReadInput(input, bytes)) {
            std::fprintf(stderr, "%s: cannot read '%s'\n", name, input.c_str());
            return 1;
        }
        try {
            if (LLVMFuzzerTestOneInput(bytes.data(), bytes.size()) != 0) {
                std::fprintf(stderr, "%s: '%s' was refused by the target\n", name, input.c_str());
                return 1;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: '%s' threw: %s\n", name, input.c_str(), e.what());
            return 1;
        } catch (...) {
            std::fprintf(stderr, "%s: '%s' threw\n", name, input.c_str());
            return 1;
        }
        std::printf("%s: ran '%s' (%zu bytes)\n", name, input.c_str(), bytes.size());
    }
    std::printf("%s: %zu input(s) run\n", name, inputs.size());
    return 0;
}
