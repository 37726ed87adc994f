#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>
#include <initializer_list>
#include <string>

#include "platform/qt/TMemo.h"
#include "ui_msg/MemoInput.h"

namespace velkast::test {

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

inline std::string ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

// A control and its place and size in its window.
struct Placed {
  QWidget* control;
  QRect place;
};

// A message window's frame: its caption, its fixed client size, a minimise and a close
// button but no maximise button, and each control at its place in the window itself.
inline void ExpectWindowLayout(const QWidget& window, const char* caption, QSize size,
                               std::initializer_list<Placed> controls) {
  EXPECT_EQ(window.windowTitle(), QString::fromLatin1(caption));
  EXPECT_EQ(window.size(), size);
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
  for (const Placed& c : controls) {
    EXPECT_EQ(c.control->geometry(), c.place) << c.control->objectName().toStdString();
    EXPECT_EQ(c.control->parentWidget(), &window) << c.control->objectName().toStdString();
  }
}

inline void WriteAll(const QString& path, const std::string& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

}  // namespace velkast::test
