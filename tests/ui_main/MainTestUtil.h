#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/VelkastAbout.h"
#include "app/VelkastHelp.h"
#include "app/VelkastLicense.h"
#include "app/VelkastProgram.h"
#include "bitmap/BmpBuilder.h"
#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/TBitmap.h"
#include "platform/qt/Pause.h"
#include "platform/qt/TBevel.h"
#include "platform/qt/TImage.h"
#include "platform/qt/TOpenPictureDialog.h"
#include "platform/qt/TSaveDialog.h"
#include "support/Control.h"
#include "support/ModalDriver.h"
#include "support/ProgramWindows.h"
#include "ui/VelkastNewMsg.h"
#include "ui/VelkastOldMsg.h"
#include "ui/Velkastcode.h"
#include "ui_msg/MsgTestUtil.h"

namespace velkast::test {

inline constexpr std::uint32_t kSilver = 0x00C0C0C0;

// The colour table (colour values 0x00BBGGRR) or bit masks that follow the 40-byte
// information header.
struct BmpExtra {
  std::vector<std::uint32_t> palette;
  std::vector<std::uint32_t> masks;
};

inline BmpExtra Palette(const std::vector<std::uint32_t>& colours) { return {colours, {}}; }
inline BmpExtra Masks(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return {{}, {r, g, b}}; }

// A BMP file with a 40-byte information header, then `extra`, then `pixels` exactly as stored.
inline std::string BmpFile(int width, int height, int bpp, std::uint32_t compression, const BmpExtra& extra,
                           const std::string& pixels) {
  BmpFields fields = Fields(40, width, height, bpp, compression, extra.palette, extra.masks, {pixels.begin(), pixels.end()});
  fields.pelsPerMeter = 2835;
  const std::vector<std::uint8_t> bytes = BuildBmp(fields);
  return std::string(bytes.begin(), bytes.end());
}

inline void PadRow(std::string& s, std::size_t rowStart) {
  while ((s.size() - rowStart) % 4 != 0) s.push_back('\0');
}

using PixelFn = std::function<std::uint32_t(int x, int y)>;  // colour 0x00BBGGRR at (x, y), y from the top

// A bottom-up 24-bit BMP.
inline std::string Bmp24(int width, int height, const PixelFn& colour) {
  std::vector<std::vector<std::uint32_t>> rows;  // stored order: bottom row first
  for (int y = height - 1; y >= 0; --y) {
    std::vector<std::uint32_t>& row = rows.emplace_back();
    for (int x = 0; x < width; ++x) row.push_back(Bgr(colour(x, y)));
  }
  const std::vector<std::uint8_t> px = PackRows(24, rows);
  return BmpFile(width, height, 24, 0, {}, std::string(px.begin(), px.end()));
}

// A BMP whose rows (y from the top) are encoded by `row`, stored bottom-up and padded to 4 bytes.
inline std::string BmpRows(int width, int height, int bpp, std::uint32_t compression, const BmpExtra& extra,
                           const std::function<std::string(int y)>& row) {
  std::string px;
  for (int y = height - 1; y >= 0; --y) {
    const std::size_t start = px.size();
    px += row(y);
    PadRow(px, start);
  }
  return BmpFile(width, height, bpp, compression, extra, px);
}

// A picture with no marker: every channel even, so bit 0 of (1, 1) is clear.
inline std::uint32_t Plain(int x, int y) {
  const auto r = static_cast<std::uint32_t>((x * 40 + 20) & 0xFE);
  const auto g = static_cast<std::uint32_t>((y * 60 + 10) & 0xFE);
  const auto b = static_cast<std::uint32_t>(((x + y) * 24 + 100) & 0xFE);
  return r | (g << 8) | (b << 16);
}

inline std::uint32_t SetFields(std::uint32_t colour, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (colour & 0xFCFCFC) | r | (g << 8) | (b << 16);
}

// The pixels of a carrier of `message` written into `cover`, built from the layout directly:
// marker row, 24-bit length header, then three bytes to every four walk pixels.
inline std::vector<std::uint32_t> CarrierPixels(int W, int H, const PixelFn& cover, const std::string& message,
                                                std::uint32_t storedLength) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(W * H));
  auto at = [&](int x, int y) -> std::uint32_t& { return px[static_cast<std::size_t>(y * W + x)]; };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) at(x, y) = cover(x, y);
  for (int x = 1; x <= W - 2; ++x) at(x, 1) = x % 2 ? (at(x, 1) | 0x010101) : (at(x, 1) & 0xFEFEFE);
  for (int c = 1; c <= 4; ++c) {
    const std::uint32_t six = (storedLength >> (6 * (c - 1))) & 63;
    at(c, 2) = SetFields(at(c, 2), six & 3, (six >> 2) & 3, (six >> 4) & 3);
  }
  int x = 4;
  int y = 2;
  for (std::size_t k = 0; k + 2 < message.size(); k += 3) {
    const auto b0 = static_cast<unsigned char>(message[k]);
    const auto b1 = static_cast<unsigned char>(message[k + 1]);
    const auto b2 = static_cast<unsigned char>(message[k + 2]);
    for (int j = 0; j < 4; ++j) {
      if (++x == W - 2) {
        x = 1;
        if (++y == H - 2) y = 2;
      }
      at(x, y) = SetFields(at(x, y), (b0 >> (2 * j)) & 3u, (b1 >> (2 * j)) & 3u, (b2 >> (2 * j)) & 3u);
    }
  }
  return px;
}

inline std::string CarrierFile(int W, int H, const PixelFn& cover, const std::string& message) {
  const std::vector<std::uint32_t> px =
      CarrierPixels(W, H, cover, message, static_cast<std::uint32_t>(message.size()));
  return Bmp24(W, H, [&](int x, int y) { return px[static_cast<std::size_t>(y * W + x)]; });
}

inline TBitmap LoadBitmap(const QString& path) {
  TBitmap b;
  LoadBmpFile(b, QFile::encodeName(path).toStdString());
  return b;
}

// A preview canvas pixel as a colour value 0x00BBGGRR.
inline std::uint32_t CanvasColour(TImage* image, int x, int y) {
  const QRgb c = image->Canvas().pixel(x, y);
  return static_cast<std::uint32_t>(qRed(c)) | (static_cast<std::uint32_t>(qGreen(c)) << 8) |
         (static_cast<std::uint32_t>(qBlue(c)) << 16);
}

// A fresh main window with the five secondary windows for every test; every pause is
// recorded with the cues visible at that moment and the enabled command buttons.
class MainWindowTest : public ::testing::Test {
 public:
  using Step = std::pair<std::string, int>;

  void SetUp() override {
    QApplication::setQuitOnLastWindowClosed(false);
    ASSERT_TRUE(dir.isValid());
    InitializeVelkastcode();
    CreateWindows();
    SetPauseFunction([this](int ms) { steps.emplace_back(Snapshot(), ms); });
    Form1->show();
  }

  void TearDown() override {
    SetPauseFunction({});
    DestroyWindows();
  }

  // "Ea1 Ea2|E": the visible cues, then the enabled command buttons (E, H, S).
  static std::string Snapshot() {
    static constexpr std::pair<TImage* TForm1::*, const char*> kCues[] = {
        {&TForm1::Ea1, "Ea1"}, {&TForm1::Ea2, "Ea2"}, {&TForm1::Ha1, "Ha1"}, {&TForm1::Ha2, "Ha2"},
        {&TForm1::Ha3, "Ha3"}, {&TForm1::Ha4, "Ha4"}, {&TForm1::Eb1, "Eb1"}, {&TForm1::Eb2, "Eb2"},
        {&TForm1::Sa1, "Sa1"}, {&TForm1::Sa2, "Sa2"}, {&TForm1::Sa3, "Sa3"}, {&TForm1::Sa4, "Sa4"},
    };
    std::string s;
    for (const auto& [cue, name] : kCues) {
      if ((Form1->*cue)->isHidden()) continue;
      if (!s.empty()) s += ' ';
      s += name;
    }
    s += '|';
    if (Form1->ExtractButton->isEnabled()) s += 'E';
    if (Form1->HideButton->isEnabled()) s += 'H';
    if (Form1->SaveButton->isEnabled()) s += 'S';
    return s;
  }

  static std::string Focus() {
    QWidget* w = Form1->focusWidget();
    return w ? w->objectName().toStdString() : std::string("<none>");
  }

  QString Path(const QString& name) const { return dir.filePath(name); }

  QString Write(const QString& name, const std::string& bytes) {
    const QString path = Path(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }

  // The open command through its dialog; the message boxes set with Boxes are answered.
  void Open(const QString& path) {
    driver.Then(OpenDialog(), ModalDriver::ChooseFile(path));
    QueueOk();
    steps.clear();
    Form1->OpenButton->click();
  }
  // Closes the message boxes set with Boxes with OK, recording the buttons each one offered.
  void QueueOk() {
    for (const ModalDriver::Window& box : pendingBoxes)
      driver.Then(box, [this](QWidget* w) {
        QStringList offered;
        for (QAbstractButton* b : static_cast<QMessageBox*>(w)->buttons()) offered << b->text();
        boxButtons.push_back(offered.join(QLatin1Char(',')).toStdString());
        ModalDriver::PressOk()(w);
      });
    pendingBoxes.clear();
  }
  // Expects these message boxes, in this order, on the next Open.
  MainWindowTest& Boxes(std::vector<ModalDriver::Window> boxes) {
    pendingBoxes = std::move(boxes);
    return *this;
  }

  // Types into the new-message window with key events; a line feed is the Enter key.
  static void Type(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) QTest::keyClick(NewMsg->Memo1, Qt::Key_Return);
      QTest::keyClicks(NewMsg->Memo1, lines[i]);
    }
  }
  // The hide command; in the new-message window `text` is typed and OK pressed.
  void Hide(const QString& text) {
    driver.Then(NewMsgWindow(), [text](QWidget*) {
      Type(text);
      test::Control<QPushButton>(NewMsg, "OKButton")->click();
    });
    steps.clear();
    Form1->HideButton->click();
  }

  void ExpectSilver(TImage* image) {
    ASSERT_TRUE(image->HasCanvas());
    for (const auto& [x, y] : {std::pair{0, 0}, {125, 125}, {249, 0}, {0, 249}, {249, 249}})
      EXPECT_EQ(CanvasColour(image, x, y), kSilver) << image->objectName().toStdString() << " at " << x << "," << y;
  }

  // The canvas shows `colour` of a W x H bitmap stretched into PreviewRect (sampled at cell centres).
  void ExpectPreview(TImage* image, int W, int H, const PixelFn& colour) {
    const TRect r = PreviewRect;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int cx = r.Left + (2 * x + 1) * (r.Right - r.Left) / (2 * W);
        const int cy = r.Top + (2 * y + 1) * (r.Bottom - r.Top) / (2 * H);
        ASSERT_EQ(CanvasColour(image, cx, cy), colour(x, y))
            << image->objectName().toStdString() << " pixel " << x << "," << y;
      }
  }

  std::vector<Step> steps;
  std::vector<std::string> boxButtons;  // the buttons of each box closed by QueueOk
  ModalDriver driver;
  QTemporaryDir dir;
  std::vector<ModalDriver::Window> pendingBoxes;
};

}  // namespace velkast::test
