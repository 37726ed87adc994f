#include "platform/seal/Secret.h"

#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace velkast {
namespace {

// A child forked while a secret is held (the save's clean-up helper, say) sees its pages
// as zeros, so no copy of the secret outlives this process's clearing of it.
void KeepFromChildren(unsigned char* bytes, std::size_t capacity) {
  if (capacity == 0) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<std::uintptr_t>(bytes) / page * page;
  const auto to = (reinterpret_cast<std::uintptr_t>(bytes) + capacity + page - 1) / page * page;
  void* start = reinterpret_cast<void*>(from);
  if (::madvise(start, to - from, MADV_WIPEONFORK) != 0) ::madvise(start, to - from, MADV_DONTFORK);
}

unsigned char* Allocate(std::size_t capacity) {
  // sodium_malloc needs the page size that sodium_init finds.
  if (sodium_init() < 0) throw std::bad_alloc();
  auto* bytes = static_cast<unsigned char*>(sodium_malloc(capacity));
  if (!bytes) throw std::bad_alloc();
  KeepFromChildren(bytes, capacity);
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
