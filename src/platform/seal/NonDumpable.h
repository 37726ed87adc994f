#pragma once

namespace velkast {

// Keeps this process's memory out of core files and away from other processes of the
// same user for the rest of its life: PR_SET_DUMPABLE 0 (no core, no ptrace attach, a
// /proc/PID/mem that only root opens) and a core size limit of 0, soft and hard, so that
// nothing restores it. Both front ends call it before they first read a passphrase or a
// message to seal or open. Calling it again does nothing more. Returns false when the
// system refused either step; the caller may go on, as memory from sodium_malloc stays
// out of dumps in any case.
bool MakeNonDumpable() noexcept;

}  // namespace velkast
