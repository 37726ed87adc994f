#include "platform/seal/NonDumpable.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace velkast {

bool MakeNonDumpable() noexcept {
  const bool dumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  const rlimit none{0, 0};
  const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
  return dumpable && limited;
}

}  // namespace velkast
