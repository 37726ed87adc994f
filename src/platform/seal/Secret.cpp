#include "platform/seal/Secret.h"

#include <sodium.h>

namespace velkast {

Secret::Secret(std::size_t capacity) : bytes_(new unsigned char[capacity](), Release{capacity, false}), capacity_(capacity) {
  bytes_.get_deleter().locked = sodium_mlock(bytes_.get(), capacity) == 0;
}

Secret::~Secret() = default;

void Secret::Release::operator()(unsigned char* bytes) const noexcept {
  // sodium_munlock clears the memory before it unlocks it.
  if (!locked || sodium_munlock(bytes, capacity) != 0) sodium_memzero(bytes, capacity);
  delete[] bytes;
}

}  // namespace velkast
