#include "platform/seal/Secret.h"

#include <sodium.h>

#include <cstring>
#include <new>

namespace velkast {
namespace {

unsigned char* Allocate(std::size_t capacity) {
  // sodium_malloc needs the page size that sodium_init finds.
  if (sodium_init() < 0) throw std::bad_alloc();
  auto* bytes = static_cast<unsigned char*>(sodium_malloc(capacity));
  if (!bytes) throw std::bad_alloc();
  return bytes;
}

}  // namespace

Secret::Secret(std::size_t capacity) : bytes_(Allocate(capacity)), capacity_(capacity) {}

Secret Secret::Holding(std::string_view bytes) {
  Secret secret(bytes.size());
  if (!bytes.empty()) std::memcpy(secret.Data(), bytes.data(), bytes.size());
  secret.SetSize(bytes.size());
  return secret;
}

Secret::~Secret() = default;

void Secret::Release::operator()(unsigned char* bytes) const noexcept {
  // Clears the pages, unlocks them and unmaps them with their guard pages.
  sodium_free(bytes);
}

}  // namespace velkast
