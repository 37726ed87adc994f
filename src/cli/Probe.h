#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "cli/Picture.h"
#include "platform/bitmap/TBitmap.h"

namespace velkast::cli {

// What probe tells about a picture.
struct Probe {
  int width = 0;
  int height = 0;
  TPixelFormat format = TPixelFormat::pfDevice;
  std::optional<TPngFormat> png;  // for a PNG file, whose pixels are held as 24-bit ones
  bool jpeg = false;              // a JPEG file: a cover only, never a carrier
  bool carrier = false;
  std::int32_t storedLength = 0;  // only with the marker
  bool plausible = false;         // only with the marker
  std::optional<bool> sealed;     // whether the message is a sealed block; only with a plausible length
  // A message (not sealed) that is an attached file: its name and size, or why it is damaged.
  struct Attached {
    std::string name;
    std::size_t size = 0;
    std::string damage;  // empty for a sound one
    friend bool operator==(const Attached&, const Attached&) = default;
  };
  std::optional<Attached> attached;
  std::int32_t capacity = 0;

  friend bool operator==(const Probe&, const Probe&) = default;
};

// Probes the picture file: a BMP file from its headers, and for a 24-bit picture from its
// marker row and length header, the only pixels read besides the message's first bytes
// and, for an attached file, the whole message (a stream is read whole, and so is
// a PNG file; without `streams` anything but a regular file is refused). The answers,
// and the refusals, are those a load of the whole picture gives.
std::variant<Probe, LoadError> ProbeFile(const std::string& path, bool streams = true);

}  // namespace velkast::cli
