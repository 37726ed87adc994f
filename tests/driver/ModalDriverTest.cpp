// The modal driver itself: it acts only on the window an action names, and fails the test,
// closing what it found, for any other window, for a window nobody expects and for an
// action whose window never comes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>

#include "support/ModalDriver.h"

namespace velkast::test {
namespace {

// A modal message box as the program shows one; returns the button it was closed with.
int ShowBox(const QString& title, QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
  QMessageBox box(QMessageBox::Warning, title, QStringLiteral("text"), buttons);
  return box.exec();
}

TEST(ModalDriver, ActsOnTheWindowItsActionNames) {
  ModalDriver driver;
  driver.Then(ModalDriver::MessageBox(QStringLiteral("Warning")), ModalDriver::PressOk())
      .Then(ModalDriver::MessageBox(QStringLiteral("Question")), ModalDriver::PressButton(QMessageBox::Yes));
  EXPECT_EQ(ShowBox(QStringLiteral("Warning")), QMessageBox::Ok);
  EXPECT_EQ(ShowBox(QStringLiteral("Question"), QMessageBox::Yes | QMessageBox::No), QMessageBox::Yes);
  EXPECT_EQ(driver.Pending(), 0u);
  ASSERT_EQ(driver.boxes.size(), 2u);
  EXPECT_EQ(driver.boxes[1].title, QStringLiteral("Question"));
}

// The window found is closed unanswered, so the test goes on instead of waiting.
TEST(ModalDriver, AnActionNamingAnotherWindowFailsWithTheWindowFound) {
  const struct {
    const char* what;
    ModalDriver::Window expected;
    const char* failure;
  } cases[] = {
      {"another class", ModalDriver::FileDialog(QStringLiteral("Warning")),
       "expected QFileDialog \"Warning\", found QMessageBox \"Warning\""},
      {"another title", ModalDriver::MessageBox(QStringLiteral("Error")),
       "expected QMessageBox \"Error\", found QMessageBox \"Warning\""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    bool acted = false;
    int result = -1;
    EXPECT_NONFATAL_FAILURE(
        {
          ModalDriver driver;
          driver.Then(k.expected, [&](QWidget*) { acted = true; });
          result = ShowBox(QStringLiteral("Warning"));
        },
        k.failure);
    EXPECT_FALSE(acted);
    EXPECT_NE(result, QMessageBox::Ok) << "closed without its OK";
  }
}

TEST(ModalDriver, AWindowNobodyExpectsFails) {
  EXPECT_NONFATAL_FAILURE(
      {
        ModalDriver driver;
        ShowBox(QStringLiteral("Surprise"));
      },
      "unexpected modal window QMessageBox \"Surprise\"");
}

TEST(ModalDriver, AnActionWhoseWindowNeverComesFailsWhenTheDriverGoes) {
  EXPECT_NONFATAL_FAILURE(
      {
        ModalDriver driver;
        driver.Then(ModalDriver::FileDialog(QStringLiteral("Save Bitmap As")), ModalDriver::CancelFileDialog());
      },
      "expected QFileDialog \"Save Bitmap As\", which never came");
}

}  // namespace
}  // namespace velkast::test
