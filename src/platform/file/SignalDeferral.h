#pragma once

#include <cstdint>

namespace velkast {

// A save changes two dispositions only. A file-size limit (ulimit -f) makes a
// write fail with EFBIG instead of ending the process by SIGXFSZ, so the save can report
// it and remove what it made. And while a file is written in place, the signals that end
// a process and come from outside wait until it is complete: they would leave it
// unfinished. Only as long as its writes make progress, though: when a write has made
// none for a while since such a signal came, the signal takes its course (a write
// waiting on a mount that does not answer gives way only to a signal without a handler).
// A disposition the program set itself is left alone. Only one thread saves at a time.

// A file-size limit makes a write fail with EFBIG until the matching UnguardSignals.
void GuardSignals();
void UnguardSignals();

// Outside signals wait until the matching EndDeferring, which delivers one that came.
void BeginDeferring();
void EndDeferring();

// `bytes` more were written: the writes are making progress.
void NoteProgress(std::uint64_t bytes) noexcept;

}  // namespace velkast
