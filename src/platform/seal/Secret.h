#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace velkast {

// A passphrase, a key or a message to seal or just opened: a buffer of fixed capacity
// from sodium_malloc, so on pages of its own between guard pages, locked out of swap
// where the system allows and marked to stay out of core dumps; sodium_free clears it
// before it unlocks and unmaps it. It is never copied and never grows, so its bytes are
// in one place only; a move hands over that place.
class Secret {
 public:
  // Throws std::bad_alloc when the memory cannot be had.
  explicit Secret(std::size_t capacity);
  // A secret holding a copy of `bytes` (for bytes that are already in secret memory, or
  // in a test).
  static Secret Holding(std::string_view bytes);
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
    void operator()(unsigned char* bytes) const noexcept;
  };
  std::unique_ptr<unsigned char[], Release> bytes_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

}  // namespace velkast
