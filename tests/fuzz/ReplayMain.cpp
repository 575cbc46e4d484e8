// Replays saved inputs through the fuzz targets' entry points without a fuzzing engine, so the
// normal build checks every target against its seeds and the inputs that once broke it.
//
// usage: fuzz_replay TARGET --expect N [--corpus] PATH...
//   PATH is a file or a folder (every file in it, not recursing); N is how many files must be
//   replayed. With --corpus the paths are third-party files: when one is missing the run is
//   skipped (exit 77), or fails when CALV_REQUIRE_CORPUS is set.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct FuzzTarget {
    const char* name;
    int (*entry)(const uint8_t*, size_t);
};
extern const FuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[2], "--expect") != 0) {
        std::fprintf(stderr, "usage: fuzz_replay TARGET --expect N [--corpus] PATH...\n");
        return 2;
    }
    const FuzzTarget* target = nullptr;
    for (size_t i = 0; i < kFuzzTargetCount; ++i)
        if (std::strcmp(kFuzzTargets[i].name, argv[1]) == 0) target = &kFuzzTargets[i];
    if (!target) {
        std::fprintf(stderr, "no fuzz target '%s'\n", argv[1]);
        return 2;
    }
    const long expected = std::strtol(argv[3], nullptr, 10);
    int first = 4;
    const bool corpus = argc > first && std::strcmp(argv[first], "--corpus") == 0;
    if (corpus) ++first;
    const char* required = std::getenv("CALV_REQUIRE_CORPUS");
    const bool corpusRequired = required && *required && std::strcmp(required, "0") != 0;

    std::vector<fs::path> files;
    for (int i = first; i < argc; ++i) {
        const fs::path path = argv[i];
        if (fs::is_directory(path)) {
            std::vector<fs::path> inFolder;
            for (const auto& entry : fs::directory_iterator(path))
                if (entry.is_regular_file()) inFolder.push_back(entry.path());
            std::sort(inFolder.begin(), inFolder.end());
            files.insert(files.end(), inFolder.begin(), inFolder.end());
        } else if (fs::is_regular_file(path)) {
            files.push_back(path);
        } else if (corpus && !corpusRequired) {
            std::printf("skipped: corpus file missing: %s\n", path.c_str());
            return 77;
        } else {
            std::fprintf(stderr, "missing: %s\n", path.c_str());
            return 1;
        }
    }
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::printf("%s %s (%zu bytes)\n", target->name, file.c_str(), bytes.size());
        std::fflush(stdout);
        target->entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    if (long(files.size()) != expected) {
        std::fprintf(stderr, "replayed %zu files, expected %ld\n", files.size(), expected);
        return 1;
    }
    return 0;
}
