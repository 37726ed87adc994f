// Builds the windows offscreen, opens a landscape it draws itself and saves PNG pictures
// of the main window, of the open dialog with its preview, of the new-message window with
// its seal box, of the passphrase windows for sealing and opening, and of the About
// window: velkast-screenshot [--dark] [output folder]. Run with
// QT_SCALE_FACTOR it draws them for a screen of that many pixels per pixel of the layout,
// with "@2x" (or "@1.5x", "@1.25x") at the end of each name; --dark draws them in
// Fusion's style with a dark palette, as a dark desktop theme shows them, with "-dark"
// in each name.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QByteArray>
#include <QColor>
#include <QPalette>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "app/VelkastProgram.h"
#include "app/VelkastAbout.h"
#include "app/VelkastHelp.h"
#include "app/VelkastLicense.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/bitmap/TBitmap.h"
#include "platform/qt/Application.h"
#include "platform/qt/Pause.h"
#include "platform/qt/QtBridge.h"
#include "platform/qt/TOpenPictureDialog.h"
#include "ui/VelkastNewMsg.h"
#include "ui/VelkastOldMsg.h"
#include "ui/VelkastPassphrase.h"
#include "ui/Velkastcode.h"

namespace {

std::uint8_t Channel(double v) { return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); }

std::uint32_t Colour(double r, double g, double b) {
  return std::uint32_t{Channel(r)} | (std::uint32_t{Channel(g)} << 8) | (std::uint32_t{Channel(b)} << 16);
}

// Evening sky over a sea, a low sun and two rows of hills.
velkast::TBitmap Landscape(int width, int height) {
  velkast::TBitmap bitmap;
  bitmap.SetSize(width, height);
  bitmap.SetPixelFormat(velkast::TPixelFormat::pf24bit);
  const double sunX = 0.68 * width;
  const double sunY = 0.42 * height;
  const double sunR = 0.07 * width;
  for (int y = 0; y < height; ++y) {
    const double t = static_cast<double>(y) / height;
    for (int x = 0; x < width; ++x) {
      const double s = static_cast<double>(x) / width;
      double r = 60 + 190 * t;
      double g = 90 + 100 * t;
      double b = 190 - 60 * t;
      const double d = std::hypot(x - sunX, y - sunY);
      if (d < sunR) {
        r = 255, g = 230, b = 150;
      } else if (d < 3 * sunR) {
        const double glow = 1.0 - (d - sunR) / (2 * sunR);
        r += 60 * glow, g += 40 * glow, b -= 20 * glow;
      }
      const double far = 0.52 + 0.06 * std::sin(6.0 * s + 1.0) + 0.03 * std::sin(17.0 * s);
      const double near = 0.70 + 0.08 * std::sin(4.0 * s + 2.5) + 0.02 * std::sin(23.0 * s);
      if (t > near) {
        const double k = (t - near) / (1.0 - near);
        r = 40 + 30 * k, g = 110 + 40 * k, b = 50 + 10 * k;
      } else if (t > far) {
        const double k = (t - far) / (near - far);
        r = 90 + 20 * k, g = 120 + 10 * k, b = 150 - 30 * k;
      }
      bitmap.SetPixel(x, y, Colour(r, g, b));
    }
  }
  return bitmap;
}

// Closes each message box that opens, so the open command runs through.
void AnswerMessageBoxes() {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->accept();
  });
  timer->start(20);
}

bool Save(QWidget* window, const QString& path) {
  window->repaint();
  const bool ok = window->grab().save(path, "PNG");
  std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  return ok;
}

// Fusion's colours for a dark desktop.
QPalette DarkPalette() {
  QPalette dark;
  const QColor window(53, 53, 53);
  const QColor base(35, 35, 35);
  const QColor disabled(127, 127, 127);
  dark.setColor(QPalette::Window, window);
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Base, base);
  dark.setColor(QPalette::AlternateBase, window);
  dark.setColor(QPalette::ToolTipBase, base);
  dark.setColor(QPalette::ToolTipText, Qt::white);
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::Button, window);
  dark.setColor(QPalette::ButtonText, Qt::white);
  dark.setColor(QPalette::BrightText, Qt::red);
  dark.setColor(QPalette::Link, QColor(42, 130, 218));
  dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
  dark.setColor(QPalette::HighlightedText, base);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    dark.setColor(QPalette::Disabled, role, disabled);
  return dark;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  velkast::TApplication app(argc, argv);
  QString outDir = QStringLiteral(VELKAST_DOCS_DIR);
  bool dark = false;
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--dark")
      dark = true;
    else
      outDir = QString::fromLocal8Bit(argv[i]);
  }
  QDir().mkpath(outDir);
  if (dark) {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(DarkPalette());
  }
  const qreal ratio = app.devicePixelRatio();
  const QString suffix = (dark ? QStringLiteral("-dark") : QString()) +
                         (ratio > 1.0 ? QStringLiteral("@") + QString::number(ratio) + QLatin1Char('x') : QString()) +
                         QStringLiteral(".png");

  using namespace velkast;
  SetPauseFunction([](int) {});
  CreateWindows();
  Form1->show();

  QTemporaryDir temp;
  const QString picture = temp.filePath(QStringLiteral("landscape.bmp"));
  SaveBmpFile(Landscape(400, 300), LocalPath(picture));
  AnswerMessageBoxes();
  Form1->OpenGivenFile(picture);
  bool ok = Save(Form1, outDir + QStringLiteral("/screenshot-main") + suffix);

  TOpenPictureDialog* dialog = Form1->OpenPictureDialog1;
  dialog->setDirectory(temp.path());
  dialog->show();
  dialog->ShowPreview(picture);
  QApplication::processEvents();
  ok = Save(dialog, outDir + QStringLiteral("/screenshot-open") + suffix) && ok;
  dialog->hide();

  NewMsg->Memo1->Clear();
  const std::int32_t limit = 9'999;
  NewMsg->Memo1->SetMaxLength(limit);
  NewMsg->Edit1->setText(QString::number(limit));
  NewMsg->Memo1->SetText("Meet me at the old lighthouse\r\nat seven tomorrow evening.");
  NewMsg->Edit2->setText(QString::number(NewMsg->Memo1->ByteLength()));
  NewMsg->show();
  ok = Save(NewMsg, outDir + QStringLiteral("/screenshot-newmsg") + suffix) && ok;
  NewMsg->hide();

  // The passphrase windows: sealing with both fields typed and the strength beneath, and
  // opening after a wrong passphrase.
  const auto type = [](QWidget* field, const QString& text) {
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &press);
    }
  };
  {
    TPassphrase seal(NewMsg, TPassphrase::TPurpose::Seal);
    seal.show();
    type(seal.Edit1, QStringLiteral("violet anchor drift"));
    type(seal.Edit2, QStringLiteral("violet anchor drift"));
    seal.Edit2->setFocus();
    ok = Save(&seal, outDir + QStringLiteral("/screenshot-passphrase") + suffix) && ok;
  }
  {
    TPassphrase open(Form1, TPassphrase::TPurpose::Open);
    open.TryOpen = [](const Secret&) { return false; };
    open.show();
    type(open.Edit1, QStringLiteral("a wrong one"));
    open.OKButtonClick();
    ok = Save(&open, outDir + QStringLiteral("/screenshot-unseal") + suffix) && ok;
  }

  {
    TAboutBox about(Form1);
    about.show();
    ok = Save(&about, outDir + QStringLiteral("/screenshot-about") + suffix) && ok;
  }

  Form1->close();
  delete Form1;
  return ok ? 0 : 1;
}
