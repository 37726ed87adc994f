#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace velkast {

// A passphrase or a key: a buffer of fixed capacity, allocated once, kept out of swap and
// core dumps where the system allows (sodium_mlock) and cleared when it goes. It is never
// copied and never grows, so its bytes are in one place only; a move hands over that place.
class Secret {
 public:
  explicit Secret(std::size_t capacity);
  ~Secret();
  Secret(Secret&&) noexcept = default;
  Secret& operator=(Secret&&) noexcept = default;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  unsigned char* Data() noexcept { return bytes_.get(); }
  const unsigned char* Data() const noexcept { return bytes_.get(); }
  std::size_t Size() const noexcept { return size_; }
  std::size_t Capacity() const noexcept { return capacity_; }
  // The bytes in use; `size` is at most the capacity.
  void SetSize(std::size_t size) noexcept { size_ = size; }
  std::string_view View() const noexcept { return {reinterpret_cast<const char*>(bytes_.get()), size_}; }

 private:
  struct Release {
    std::size_t capacity;
    bool locked;
    void operator()(unsigned char* bytes) const noexcept;
  };
  std::unique_ptr<unsigned char[], Release> bytes_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

}  // namespace velkast
