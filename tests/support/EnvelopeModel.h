#pragma once

// An attached file's envelope as its description gives it, written and read here without
// the program's code: "VKF1", the name's length (u16 LE), the name, the size (u32 LE),
// the bytes, the CRC-32 of everything before it (u32 LE), then 0 to 2 spaces. The CRC is
// the reflected polynomial 0xEDB88320, starting from and ending with all ones inverted,
// worked bit by bit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkast::test {

inline std::uint32_t ModelCrc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void ModelPut(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

inline std::uint32_t ModelGet(std::string_view in, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint32_t{static_cast<unsigned char>(in[at + i])} << (8 * i);
  return value;
}

inline std::string ModelEnvelope(std::string_view name, std::string_view bytes) {
  std::string out = "VKF1";
  ModelPut(out, static_cast<std::uint32_t>(name.size()), 2);
  out += name;
  ModelPut(out, static_cast<std::uint32_t>(bytes.size()), 4);
  out += bytes;
  ModelPut(out, ModelCrc32(out), 4);
  return out;
}

// The message as hide stores it: spaces up to a whole number of pixels (3 bytes each).
inline std::string ModelPadded(std::string message) {
  while (message.size() % 3 != 0) message += ' ';
  return message;
}

// Bytes of every value for a file to attach, in an order that no padding or trimming leaves alone.
inline std::string FileBytes(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 89 + 32) & 0xFF);
  return bytes;
}

struct ModelFile {
  std::string name;
  std::string bytes;
  friend bool operator==(const ModelFile&, const ModelFile&) = default;
};

// The file an envelope holds, or nothing where any part of the layout fails.
inline std::optional<ModelFile> ModelRead(std::string_view message) {
  if (message.size() < 6 || message.substr(0, 4) != "VKF1") return std::nullopt;
  const std::size_t nameLength = ModelGet(message, 4, 2);
  if (nameLength < 1 || nameLength > 255 || message.size() < 6 + nameLength + 4) return std::nullopt;
  const std::size_t size = ModelGet(message, 6 + nameLength, 4);
  const std::size_t end = 6 + nameLength + 4 + size;
  if (message.size() < end + 4 || message.size() > end + 4 + 2) return std::nullopt;
  if (message.substr(end + 4).find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
  if (ModelGet(message, end, 4) != ModelCrc32(message.substr(0, end))) return std::nullopt;
  return ModelFile{std::string(message.substr(6, nameLength)), std::string(message.substr(6 + nameLength + 4, size))};
}

}  // namespace velkast::test
