#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/Control.h"
#include "ui_main/MainTestUtil.h"
#include "ui_msg/MemoInput.h"

namespace velkast::test {

// A 24-bit BMP file as the save command must write it, read by the test itself: the
// header fields are checked, the pixels come back top row first as 0x00BBGGRR.
struct Bmp24Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

inline std::uint32_t Get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}
inline std::uint32_t Get16(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8);
}

inline Bmp24Pixels ParseSavedBmp(const std::string& file) {
  Bmp24Pixels b;
  EXPECT_GE(file.size(), 54u);
  if (file.size() < 54) return b;
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(Get32(file, 2), file.size());
  EXPECT_EQ(Get32(file, 10), 54u);
  EXPECT_EQ(Get32(file, 14), 40u);
  b.width = static_cast<int>(Get32(file, 18));
  b.height = static_cast<int>(Get32(file, 22));
  EXPECT_GT(b.height, 0);
  EXPECT_EQ(Get16(file, 26), 1u);
  EXPECT_EQ(Get16(file, 28), 24u);
  EXPECT_EQ(Get32(file, 30), 0u);
  const std::size_t stride = (static_cast<std::size_t>(b.width) * 3 + 3) / 4 * 4;
  EXPECT_EQ(file.size(), 54 + stride * static_cast<std::size_t>(b.height));
  if (b.width <= 0 || b.height <= 0 || file.size() != 54 + stride * static_cast<std::size_t>(b.height)) return b;
  b.pixels.resize(static_cast<std::size_t>(b.width * b.height));
  for (int y = 0; y < b.height; ++y) {
    const std::size_t row = 54 + stride * static_cast<std::size_t>(b.height - 1 - y);
    for (int x = 0; x < b.width; ++x) {
      const std::size_t p = row + 3 * static_cast<std::size_t>(x);
      const auto blue = static_cast<std::uint32_t>(static_cast<unsigned char>(file[p]));
      const auto green = static_cast<std::uint32_t>(static_cast<unsigned char>(file[p + 1]));
      const auto red = static_cast<std::uint32_t>(static_cast<unsigned char>(file[p + 2]));
      b.pixels[static_cast<std::size_t>(y * b.width + x)] = red | (green << 8) | (blue << 16);
    }
  }
  return b;
}

// A run of the real velkast-cli: its exit status and what it wrote.
struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs velkast-cli with `args`, in `folder` where one is given.
inline CliRun RunCli(const QStringList& args, const QString& folder = {}) {
  QProcess cli;
  if (!folder.isEmpty()) cli.setWorkingDirectory(folder);
  cli.start(QStringLiteral(VELKAST_BINARY_DIR "/src/cli/velkast-cli"), args);
  cli.closeWriteChannel();
  EXPECT_TRUE(cli.waitForFinished(30000));
  return {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1, cli.readAllStandardOutput().toStdString(),
          cli.readAllStandardError().toStdString()};
}

// The message road through the main window and both message windows.
class RoadTest : public MainWindowTest {
 protected:
  // Opens a 24-bit picture without a marker (one information box).
  void OpenCover(const QString& path) { Boxes({InformationBox()}).Open(path); }

  // The hide command; `inWindow` acts in the new-message window, which then gets `close`.
  void HideWith(std::function<void()> inWindow, bool ok = true) {
    driver.Then(NewMsgWindow(), [inWindow, ok](QWidget*) {
      EXPECT_TRUE(QTest::qWaitForWindowActive(NewMsg));
      inWindow();
      GrabIfAsked(NewMsg, "NewMsg");
      (ok ? test::Control<QPushButton>(NewMsg, "OKButton") : test::Control<QPushButton>(NewMsg, "CancelButton"))
          ->click();
    });
    steps.clear();
    Form1->HideButton->click();
  }

  // The save command; the save dialog gets `dialog`, further windows `later`.
  void SaveAs(ModalDriver::Action dialog, std::vector<ModalDriver::Reply> later = {}) {
    driver.Then(SaveBitmapDialog(), std::move(dialog));
    for (auto& [window, action] : later) driver.Then(window, std::move(action));
    steps.clear();
    Form1->SaveButton->click();
  }

  // The extract command; in the hidden-message window `inWindow` runs (it must close it),
  // further windows get `later`.
  void ExtractWith(std::function<void()> inWindow, std::vector<ModalDriver::Reply> later = {}) {
    driver.Then(OldMsgWindow(), [inWindow](QWidget*) {
      EXPECT_TRUE(QTest::qWaitForWindowActive(OldMsg));
      GrabIfAsked(OldMsg, "OldMsg");
      inWindow();
    });
    for (auto& [window, action] : later) driver.Then(window, std::move(action));
    steps.clear();
    Form1->ExtractButton->click();
  }

  // Extracts and saves the text through the window's save dialog at `path`.
  void ExtractAndSaveText(const QString& path, std::vector<ModalDriver::Reply> after = {}) {
    std::vector<ModalDriver::Reply> later{{SaveTextDialog(), ModalDriver::ChooseFile(path)}};
    for (auto& a : after) later.push_back(std::move(a));
    ExtractWith([] { QTest::mouseClick(test::Control<QPushButton>(OldMsg, "SaveButton"), Qt::LeftButton); },
                std::move(later));
  }

  // velkast-cli's hide --seal (with `options`) of `message`, read from a file, in a plain
  // 60 x 40 cover, written to `carrier`.
  CliRun SealWithCli(const std::string& message, const QString& carrier, const QString& passphraseFile,
                     const QStringList& options = {}) {
    const QString cover = Write(QStringLiteral("cover.bmp"), Bmp24(60, 40, Plain));
    const QString messageFile = Write(QStringLiteral("message.bin"), message);
    return RunCli(QStringList{QStringLiteral("hide"), QStringLiteral("--seal")} + options +
                  QStringList{cover, carrier, QStringLiteral("--file"), messageFile, QStringLiteral("--passphrase-file"),
                              passphraseFile});
  }

  static void ExpectState(const std::string& snapshot, const std::string& focus) {
    EXPECT_EQ(Snapshot(), snapshot);
    EXPECT_EQ(Focus(), focus);
  }

  static void ExpectFileIs(const QString& path, const std::vector<std::uint32_t>& expected, int W, int H) {
    const Bmp24Pixels saved = ParseSavedBmp(ReadAll(path));
    ASSERT_EQ(saved.width, W);
    ASSERT_EQ(saved.height, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        ASSERT_EQ(saved.At(x, y), expected[static_cast<std::size_t>(y * W + x)]) << "pixel " << x << "," << y;
  }

  // Types into the new-message window with key events: Enter for a line feed, a key with
  // its text for every other character (as a keyboard layout produces é or ÿ).
  static void TypeKeys(const QString& text) {
    for (QChar c : text) {
      if (c == u'\n') {
        QTest::keyClick(NewMsg->Memo1, Qt::Key_Return);
      } else if (c.unicode() < 0x80) {
        QTest::keyClick(NewMsg->Memo1, static_cast<char>(c.unicode()));
      } else {
        TypeChar(NewMsg->Memo1, QString(c));
      }
    }
  }

  static std::string Edit2() { return NewMsg->Edit2->text().toStdString(); }

  // With VELKAST_GRAB_DIR set, the message windows are saved as pictures there.
  static void GrabIfAsked(QWidget* w, const char* name) {
    const QByteArray dir = qgetenv("VELKAST_GRAB_DIR");
    if (dir.isEmpty()) return;
    static int n = 0;
    w->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/%1-%2.png").arg(QLatin1String(name)).arg(++n));
  }
};

}  // namespace velkast::test
