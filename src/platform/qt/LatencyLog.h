#pragma once

#include <QEvent>
#include <QObject>

namespace velkast {

// For measuring how fast the windows answer: when the environment variable
// VELKAST_LATENCY_LOG names a file, every key press and mouse button release that comes
// from the window system starts a record, and each time the event loop is about to wait
// for events a line goes to the end of that file:
//
//   <n> <key|click> <receiver> idle <ms> [<window> <ms>]...
//
// n counts the inputs; idle is the time from the input to the first wait (the program
// answers again); each window painted since the input gives the time at which its first
// paint ended (the last of its widgets painted before any other event). A record's line is written again, with the windows painted
// since, at later waits until the next input. Without the variable nothing is measured.
void StartLatencyLog();
// Called by the application around each event it delivers.
void LatencyBeforeEvent(QObject* receiver, QEvent* event);
void LatencyAfterEvent(QObject* receiver, QEvent* event);

}  // namespace velkast
