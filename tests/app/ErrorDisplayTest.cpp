#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <cerrno>
#include <exception>
#include <new>
#include <stdexcept>

#include "platform/file/File.h"
#include "platform/qt/Application.h"
#include "support/ModalDriver.h"
#include "support/ProgramWindows.h"

namespace velkast {
namespace {

using test::ModalDriver;

TEST(ErrorDisplay, FullStopAddedAfterCharactersAboveTheFullStop) {
  struct Case {
    const char* message;
    const char* shown;
  };
  const Case cases[] = {
      {"abc", "abc."},
      {"abc.", "abc."},
      {"Cannot read /tmp/x)", "Cannot read /tmp/x)"},  // ')' is below '.'
      {"Out of range!", "Out of range!"},
      {"Ends with a comma,", "Ends with a comma,"},
      {"Ends with a dash-", "Ends with a dash-"},
      {"Ends with a slash/", "Ends with a slash/."},  // '/' is just above '.'
      {"Code 7", "Code 7."},
      {"Ends with a space ", "Ends with a space "},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorDisplayText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
}

// The reason beneath a save's error: a sentence, and the loss of the old file where so.
TEST(ErrorDisplay, SaveFailureDetailGivesTheReasonAndALostOldFile) {
  EFileError lost(FileAction::Write, "/x/out.bmp", ENOSPC);
  lost.SetOldLost();
  const struct {
    std::exception_ptr error;
    const char* detail;
  } cases[] = {
      {std::make_exception_ptr(EFileError(FileAction::Create, "/x", EACCES)), "Permission denied."},
      {std::make_exception_ptr(lost), "No space left on device. The old file was damaged."},
      {std::make_exception_ptr(EFileError(FileAction::Create, "/x", EINVAL, "it is not a regular file")),
       "It is not a regular file."},
      {std::make_exception_ptr(std::bad_alloc()), "There is not enough memory to complete the command."},
  };
  for (const auto& c : cases) {
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& e) {
      EXPECT_EQ(SaveFailureDetail(e), QString::fromUtf8(c.detail));
    }
  }
}

TEST(ErrorDisplay, TitleFromTheProgramFileName) {
  struct Case {
    const char* path;
    const char* title;
  };
  const Case cases[] = {
      {"/usr/bin/velkast", "velkast"},
      {"/opt/VELKAST.EXE", "Velkast"},
      {"/home/a.b/MyProg.tar.gz", "Myprog"},
      {"Velkast", "Velkast"},
      {"/x/.hidden", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TitleFromFileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.title)) << c.path;
  EXPECT_EQ(ApplicationTitle(), TitleFromFileName(QCoreApplication::applicationFilePath()));
  EXPECT_EQ(ApplicationTitle(), QStringLiteral("app_tests"));
}

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = -1;
  bool okOnly = false;
};

// Records the box's look, then presses its OK button.
ModalDriver::Action Inspect(SeenBox& seen) {
  return [&seen](QWidget* w) {
    auto* box = static_cast<QMessageBox*>(w);
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = static_cast<int>(box->buttons().size());
    seen.okOnly = box->standardButtons() == QMessageBox::Ok;
    box->button(QMessageBox::Ok)->click();
  };
}

TEST(ErrorDisplay, ShowsTitleTextErrorIconAndOneOkButton) {
  ModalDriver driver;
  SeenBox seen;
  driver.Then(test::ErrorDisplay(), Inspect(seen));
  ShowException(std::runtime_error("Cannot Open File: /tmp/a.bmp"));
  EXPECT_EQ(seen.title, ApplicationTitle());
  EXPECT_EQ(seen.text, QStringLiteral("Cannot Open File: /tmp/a.bmp."));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, 1);
  EXPECT_TRUE(seen.okOnly);
}

TEST(ErrorDisplay, GuardedHandlerErrorIsShownAndTheLoopGoesOn) {
  QPushButton button(QStringLiteral("Go"));
  int runs = 0;
  bool after = false;
  QObject::connect(&button, &QPushButton::clicked, [&] {
    Guarded([&] {
      ++runs;
      throw std::out_of_range("Index out of bounds");
      after = true;  // never reached: the error ends the handler
    });
  });
  ModalDriver driver;
  driver.Then(test::ErrorDisplay(), ModalDriver::PressOk()).Then(test::ErrorDisplay(), ModalDriver::PressOk());
  button.click();
  button.click();
  ASSERT_EQ(driver.boxes.size(), 2u);
  EXPECT_EQ(driver.boxes[0].text, QStringLiteral("Index out of bounds."));
  EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(after);

  bool later = false;
  QTimer::singleShot(0, [&] { later = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return later; }));
}

// An object whose event handler fails for one kind of event.
class Failing : public QObject {
 public:
  static QEvent::Type FailType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  int handled = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == FailType()) throw std::runtime_error("Access violation");
    if (e->type() == QEvent::User) {
      ++handled;
      return true;
    }
    return QObject::event(e);
  }
};

TEST(ErrorDisplay, ErrorEscapingAnEventIsCaughtByTheApplication) {
  Failing target;
  ModalDriver driver;
  driver.Then(test::ErrorDisplay(), ModalDriver::PressOk());
  QCoreApplication::postEvent(&target, new QEvent(Failing::FailType()));
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  EXPECT_TRUE(QTest::qWaitFor([&] { return target.handled > 0; }));
  ASSERT_EQ(driver.boxes.size(), 1u);
  EXPECT_EQ(driver.boxes[0].text, QStringLiteral("Access violation."));
  EXPECT_EQ(driver.boxes[0].title, ApplicationTitle());
  EXPECT_EQ(target.handled, 1);
}

TEST(ErrorDisplay, UnguardedSlotOfAMouseClickIsCaughtByTheApplication) {
  QPushButton button(QStringLiteral("Go"));
  button.resize(80, 25);
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] {
    if (++clicks == 1) throw std::invalid_argument("Bad value");
  });
  ModalDriver driver;
  driver.Then(test::ErrorDisplay(), ModalDriver::PressOk());
  QTest::mouseClick(&button, Qt::LeftButton);
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_EQ(driver.boxes.size(), 1u);
  EXPECT_EQ(driver.boxes[0].text, QStringLiteral("Bad value."));
  EXPECT_EQ(clicks, 2);
}

// Running out of memory anywhere is told in a sentence, never as "std::bad_alloc.".
TEST(ErrorDisplay, OutOfMemoryIsToldInASentence) {
  ModalDriver driver;
  driver.Then(test::ErrorDisplay(), ModalDriver::PressOk()).Then(test::ErrorDisplay(), ModalDriver::PressOk());
  ShowException(std::bad_alloc());
  Guarded([] { throw std::bad_alloc(); });
  ASSERT_EQ(driver.boxes.size(), 2u);
  for (const auto& box : driver.boxes) {
    EXPECT_EQ(box.text, QStringLiteral("There is not enough memory to complete the command."));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
  }
}

}  // namespace
}  // namespace velkast
