// The physical floor of PNG work, for scripts/bench-png.sh: libspng's own one-shot
// decode to 8-bit RGB, and that decode followed by an encode at our level and a durable
// write, each as a whole process; and a photo-like test picture (smooth gradients with
// a little noise), which compresses as photos do, unlike random pixels.
//   png_floor make W H OUT.png | decode IN.png | recode IN.png OUT.png

#include <fcntl.h>
#include <spng.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "png_floor: %s\n", what.c_str());
  std::exit(1);
}

std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& rgb, std::uint32_t w, std::uint32_t h, int level) {
  spng_ctx* e = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(e, SPNG_ENCODE_TO_BUFFER, 1);
  if (level >= 0) spng_set_option(e, SPNG_IMG_COMPRESSION_LEVEL, level);
  spng_ihdr ihdr{w, h, 8, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
  spng_set_ihdr(e, &ihdr);
  int r = spng_encode_image(e, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  std::size_t size = 0;
  void* buffer = r == 0 ? spng_get_png_buffer(e, &size, &r) : nullptr;
  spng_ctx_free(e);
  if (!buffer) Die(std::string("encoding: ") + spng_strerror(r));
  std::vector<std::uint8_t> png(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
  std::free(buffer);
  return png;
}

void WriteDurably(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0) {
    Die("cannot write " + path);
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 5) {
    const auto w = static_cast<std::uint32_t>(std::atoi(argv[2]));
    const auto h = static_cast<std::uint32_t>(std::atoi(argv[3]));
    std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
    std::uint32_t seed = 1;
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        seed = seed * 1103515245u + 12345u;
        const int noise = static_cast<int>((seed >> 16) % 9) - 4;
        const auto clamp = [](double v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
        std::uint8_t* p = &rgb[(std::size_t{y} * w + x) * 3];
        p[0] = clamp(128 + 100 * std::sin(x / 300.0) + noise);
        p[1] = clamp(128 + 100 * std::cos(y / 200.0) + noise);
        p[2] = clamp((x + y) / 30.0 + noise);
      }
    }
    WriteDurably(argv[4], Encode(rgb, w, h, -1));
    return 0;
  }
  if ((mode == "decode" && argc == 3) || (mode == "recode" && argc == 4)) {
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    spng_ctx* d = spng_ctx_new(0);
    spng_set_png_buffer(d, png.data(), png.size());
    std::size_t size = 0;
    spng_ihdr ihdr{};
    if (spng_get_ihdr(d, &ihdr) != 0 || spng_decoded_image_size(d, SPNG_FMT_RGB8, &size) != 0) Die("not a PNG");
    std::vector<std::uint8_t> rgb(size);
    if (const int r = spng_decode_image(d, rgb.data(), size, SPNG_FMT_RGB8, 0); r != 0) Die(spng_strerror(r));
    spng_ctx_free(d);
    if (mode == "recode") WriteDurably(argv[3], Encode(rgb, ihdr.width, ihdr.height, 1));
    return 0;
  }
  Die("usage: png_floor make W H OUT.png | decode IN.png | recode IN.png OUT.png");
}
