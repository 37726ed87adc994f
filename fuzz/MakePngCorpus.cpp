// Writes the PNG fuzz seed corpus: the test fixtures, one small file of every colour
// type and bit depth, interlaced and not, so the fuzzer starts from each.
//   png_corpus_tool FOLDER

#include <cstdio>
#include <fstream>
#include <string>

#include "png/PngFixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: png_corpus_tool FOLDER\n");
    return 2;
  }
  for (const velkast::test::PngPicture& picture : velkast::test::PngFixtures()) {
    const auto png = velkast::test::EncodePng(picture);
    std::ofstream out(std::string(argv[1]) + "/" + picture.name + ".png", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) {
      std::fprintf(stderr, "png_corpus_tool: cannot write %s\n", picture.name.c_str());
      return 1;
    }
  }
  return 0;
}
