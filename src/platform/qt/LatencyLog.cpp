#include "platform/qt/LatencyLog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QWidget>
#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace velkast {
namespace {

using Clock = std::chrono::steady_clock;

struct Log {
  QFile file;
  long inputs = 0;
  bool open = false;  // a record is being measured
  Clock::time_point start;
  std::string kind;
  std::string receiver;
  double idle = -1;
  // When each window's first paint ended: the last of its widgets painted before any other
  // event was delivered.
  struct Painted {
    double ms = 0;
    bool settled = false;
  };
  std::map<std::string, Painted> windows;
  bool changed = false;
};

Log* Active() {
  static std::unique_ptr<Log> log;
  static bool checked = false;
  if (!checked) {
    checked = true;
    const QByteArray path = qgetenv("VELKAST_LATENCY_LOG");
    if (!path.isEmpty()) {
      log = std::make_unique<Log>();
      log->file.setFileName(QFile::decodeName(path));
      if (!log->file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) log.reset();
    }
  }
  return log.get();
}

double Since(const Log& log) {
  return std::chrono::duration<double, std::milli>(Clock::now() - log.start).count();
}

std::string NameOf(const QObject* object) {
  const QString name = object ? object->objectName() : QString();
  return name.isEmpty() ? std::string(object ? object->metaObject()->className() : "-") : name.toStdString();
}

void Write(Log& log) {
  std::string line = std::to_string(log.inputs) + ' ' + log.kind + ' ' + log.receiver + " idle " +
                     std::to_string(log.idle);
  for (const auto& [window, painted] : log.windows) line += ' ' + window + ' ' + std::to_string(painted.ms);
  line += '\n';
  log.file.write(line.data(), static_cast<qint64>(line.size()));
  log.changed = false;
}

void AboutToWait() {
  Log* log = Active();
  if (!log || !log->open) return;
  if (log->idle < 0) {
    log->idle = Since(*log);
    log->changed = true;
  }
  if (log->changed) Write(*log);
}

}  // namespace

void StartLatencyLog() {
  if (!Active()) return;
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   &AboutToWait);
}

void LatencyBeforeEvent(QObject* receiver, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Paint) {
    if (Log* log = Active(); log && !log->windows.empty())
      for (auto& [window, painted] : log->windows) painted.settled = true;
  }
  if (!event->spontaneous()) return;
  if (type != QEvent::KeyPress && type != QEvent::MouseButtonRelease) return;
  // Mouse and key events are offered to the window first, then to the widget.
  if (!receiver->isWidgetType()) return;
  Log* log = Active();
  if (!log) return;
  if (log->open && log->changed) Write(*log);
  ++log->inputs;
  log->open = true;
  log->start = Clock::now();
  log->kind = type == QEvent::KeyPress ? "key" : "click";
  log->receiver = NameOf(receiver);
  log->idle = -1;
  log->windows.clear();
  log->changed = true;
}

void LatencyAfterEvent(QObject* receiver, QEvent* event) {
  if (event->type() != QEvent::Paint || !receiver->isWidgetType()) return;
  Log* log = Active();
  if (!log || !log->open) return;
  Log::Painted& painted = log->windows[NameOf(static_cast<QWidget*>(receiver)->window())];
  if (painted.settled) return;
  painted.ms = Since(*log);
  log->changed = true;
}

}  // namespace velkast
