// Runs the fuzz target once on every file of the folders (or files) given, so the seed
// corpus and the kept findings are replayed by the ordinary test run, also under the
// sanitizers. "--if-exists PATH" names a folder that may be absent.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const bool optional = std::string(argv[i]) == "--if-exists" && i + 1 < argc;
    const fs::path path = optional ? argv[++i] : argv[i];
    if (fs::is_directory(path)) {
      const std::size_t before = files.size();
      for (const auto& entry : fs::recursive_directory_iterator(path)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      if (files.size() == before && !optional) {
        std::fprintf(stderr, "fuzz_corpus_replay: %s holds no files\n", path.c_str());
        return 1;
      }
    } else if (fs::is_regular_file(path)) {
      files.push_back(path);
    } else if (!optional) {
      std::fprintf(stderr, "fuzz_corpus_replay: %s not found\n", path.c_str());
      return 1;
    }
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "fuzz_corpus_replay: cannot read %s\n", file.c_str());
      return 1;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::printf("%s\n", file.c_str());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("replayed %zu files\n", files.size());
  return 0;
}
