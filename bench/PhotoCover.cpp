// Writes a photo-like 24-bit BMP cover for scripts/bench-exposure.sh: slow waves across
// the picture, a different mix in each channel, with Gaussian noise, from a seed (the
// covers of the exposure tests).
//   photo_cover W H SEED OUT.bmp [LOW HIGH NOISE]   (default 20 230 2)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codec/CodecFixtures.h"
#include "platform/bitmap/BmpWriter.h"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 8) {
    std::fputs("usage: photo_cover W H SEED OUT.bmp [LOW HIGH NOISE]\n", stderr);
    return 2;
  }
  const int w = std::atoi(argv[1]);
  const int h = std::atoi(argv[2]);
  const auto seed = static_cast<unsigned>(std::atoi(argv[3]));
  const double low = argc == 8 ? std::atof(argv[5]) : 20;
  const double high = argc == 8 ? std::atof(argv[6]) : 230;
  const double noise = argc == 8 ? std::atof(argv[7]) : 2;
  velkast::SaveBmpFile(velkast::test::PhotoLike(w, h, low, high, noise, seed), argv[4]);
  return 0;
}
