#include "app/VelkastProgram.h"

#include <exception>
#include <utility>

#include "platform/qt/Art.h"
#include "app/VelkastAbout.h"
#include "app/VelkastHelp.h"
#include "app/VelkastLicense.h"
#include "platform/qt/Application.h"
#include "ui/VelkastNewMsg.h"
#include "ui/VelkastOldMsg.h"
#include "ui/Velkastcode.h"

namespace velkast {

namespace {

std::function<void()>& StartupHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void CreateWindows() {
  Form1 = new TForm1();
  AboutBox = new TAboutBox(Form1);
  HelpForm = new THelpForm(Form1);
  OldMsg = new TOldMsg(Form1);
  NewMsg = new TNewMsg(Form1);
  LicenseForm = new TLicenseForm(Form1);
}

void DestroyWindows() {
  delete Form1;
  Form1 = nullptr;
  AboutBox = nullptr;
  HelpForm = nullptr;
  OldMsg = nullptr;
  NewMsg = nullptr;
  LicenseForm = nullptr;
}

void SetStartupHook(std::function<void()> hook) { StartupHook() = std::move(hook); }

int VelkastMain(int argc, char** argv) {
  TApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Velkast"));
  QGuiApplication::setDesktopFileName(QStringLiteral("velkast"));
  QApplication::setWindowIcon(ProgramIconImage());
  QApplication::setQuitOnLastWindowClosed(true);
  try {
    CreateWindows();
    if (StartupHook()) StartupHook()();
    Form1->show();
    application.exec();
  } catch (const std::exception& error) {
    ShowException(error);
  }
  DestroyWindows();
  return 0;
}

}  // namespace velkast
