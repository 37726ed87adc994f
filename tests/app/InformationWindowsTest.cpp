#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QWindow>
#include <QtTest/QTest>
#include <functional>

#include "app/VelkastAbout.h"
#include "app/VelkastHelp.h"
#include "app/VelkastLicense.h"
#include "platform/qt/Art.h"
#include "support/Control.h"
#include "support/ModalDriver.h"

namespace velkast {
namespace {

using test::ModalDriver;

// Shows the window modally; `act` runs on it once it is up, as a user would act.
int ShowWith(TForm& form, std::function<void(QWidget*)> act) {
  ModalDriver driver;
  driver.Then(ModalDriver::The(form), std::move(act));
  return form.ShowModal();
}

QPoint ScreenCentre() { return QGuiApplication::primaryScreen()->availableGeometry().center(); }

void ExpectCentred(const QWidget& w) {
  const QPoint c = w.frameGeometry().center();
  EXPECT_LE(std::abs(c.x() - ScreenCentre().x()), 2) << c.x();
  EXPECT_LE(std::abs(c.y() - ScreenCentre().y()), 2) << c.y();
}

void ExpectGeometry(const QWidget* w, QRect where) {
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->geometry(), where) << qPrintable(w->objectName());
}

// The layout of the help and conditions-of-use texts: short lines with hard breaks,
// an empty line first and between paragraphs, prose indented three spaces, numbered
// steps "N)  " with their lines aligned under the text, the version last.
struct Layout {
  QStringList headings;
  QList<int> stepRuns;  // how many numbered steps each run of steps has
};

Layout CheckLayout(const QString& text, const QString& lastLine = QStringLiteral("   Velkast Version 1.0")) {
  Layout layout;
  EXPECT_FALSE(text.contains(QLatin1Char('\r')));
  EXPECT_FALSE(text.contains(QLatin1Char('\t')));
  QStringList lines = text.split(QLatin1Char('\n'));
  EXPECT_GE(lines.size(), 4);
  if (lines.size() < 4) return layout;
  EXPECT_EQ(lines.front(), QString());
  EXPECT_EQ(lines.back(), QString()) << "the last line ends in a line break";
  lines.removeLast();
  if (!lastLine.isEmpty()) {
    EXPECT_EQ(lines.back(), lastLine);
    EXPECT_EQ(lines[lines.size() - 2], QString());
  }

  static const QRegularExpression step(QStringLiteral("^(\\d+)\\)  \\S"));
  int expectedStep = 1;
  int run = 0;
  for (qsizetype i = 1; i < lines.size();) {
    const QString& first = lines[i];
    SCOPED_TRACE(first.toStdString());
    EXPECT_FALSE(first.isEmpty()) << "two empty lines at line " << i;
    qsizetype end = i;
    while (end < lines.size() && !lines[end].isEmpty()) ++end;
    const auto number = step.match(first);
    for (qsizetype j = i; j < end; ++j) {
      EXPECT_LE(lines[j].size(), 69) << lines[j].toStdString();
      EXPECT_FALSE(lines[j].endsWith(QLatin1Char(' '))) << lines[j].toStdString();
      if (j == i) continue;
      if (number.hasMatch()) {
        EXPECT_TRUE(lines[j].startsWith(QStringLiteral("    ")) && lines[j][4] != QLatin1Char(' '))
            << lines[j].toStdString();
      } else {
        EXPECT_NE(lines[j][0], QLatin1Char(' ')) << lines[j].toStdString();
      }
    }
    if (number.hasMatch()) {
      EXPECT_EQ(number.captured(1).toInt(), expectedStep);
      ++expectedStep;
      ++run;
    } else {
      if (run > 0) layout.stepRuns.append(run);
      run = 0;
      expectedStep = 1;
      if (first.startsWith(QStringLiteral("   "))) {
        EXPECT_NE(first[3], QLatin1Char(' '));
      } else {
        EXPECT_EQ(end, i + 1) << "a heading is one line";
        EXPECT_EQ(first, first.toUpper());
        layout.headings.append(first);
      }
    }
    i = end + 1;
  }
  if (run > 0) layout.stepRuns.append(run);
  return layout;
}

TEST(HelpText, LaidOutInShortLinesParagraphsAndSteps) {
  const Layout layout = CheckLayout(HelpText());
  EXPECT_EQ(layout.headings.size(), 2);
  EXPECT_EQ(layout.stepRuns, (QList<int>{5, 2}));
  // What the text tells, in its order: the utility, the 24-bit conversion, JPEG, the
  // size limit, burying in five steps, extracting in two, where the message lives.
  const QString text = HelpText().simplified();
  qsizetype at = 0;
  for (const char* point :
       {"hidden-message utility", "converts the bitmap to 24-bit colour", "monochrome, 4-bit, 8-bit or 16-bit",
        "32-bit", "JPEG encoding destroys the hidden message", "maximum size of the message", "BURY",
        "1) Click \"Open a New Bitmap\"", "click \"Hide New Message\"", "choose \"OK\"", "click \"Save Bitmap\"",
        "follow steps 3 and 4", "EXTRACT", "1) Click \"Open a New Bitmap\".", "saving it to disk",
        "colour values of its pixels", "edited in any way", "Velkast Version 1.0"}) {
    const qsizetype found = text.indexOf(QLatin1String(point), at);
    EXPECT_GE(found, 0) << "missing or out of order: " << point;
    if (found >= 0) at = found;
  }
}

// The one licence file of the source tree, named by its SPDX identifier.
QString LicenseFile() {
  const QStringList files = QDir(QStringLiteral(VELKAST_SOURCE_DIR "/LICENSES")).entryList({QStringLiteral("*.txt")});
  EXPECT_EQ(files.size(), 1) << qPrintable(files.join(u' '));
  QFile file(QStringLiteral(VELKAST_SOURCE_DIR "/LICENSES/") + files.value(0));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
  return QString::fromUtf8(file.readAll());
}

TEST(LicenseText, IsTheLicenceFileLaidOutLikeTheHelpText) {
  EXPECT_EQ(LicenseText().toStdString(), LicenseFile().toStdString());
  const Layout layout = CheckLayout(LicenseText(), QString());
  EXPECT_TRUE(layout.headings.isEmpty());
  EXPECT_TRUE(layout.stepRuns.isEmpty());
}

// The MIT terms word for word, the disclaimer of warranty first, the copyright notice
// that the conditions call "above" before them.
TEST(LicenseText, AreTheMitTermsWithTheDisclaimerFirst) {
  QStringList paragraphs = LicenseText().split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
  for (QString& p : paragraphs) p = p.simplified();
  ASSERT_EQ(paragraphs.size(), 4) << qPrintable(paragraphs.join(u'|'));
  EXPECT_EQ(paragraphs[0].toStdString(),
            "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT "
            "NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND "
            "NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES "
            "OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN "
            "CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.");
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Copyright \\(c\\) \\d{4} \\S.*$")).match(paragraphs[1]).hasMatch())
      << qPrintable(paragraphs[1]);
  EXPECT_EQ(paragraphs[2].toStdString(),
            "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
            "associated documentation files (the \"Software\"), to deal in the Software without restriction, "
            "including without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, "
            "and/or sell copies of the Software, and to permit persons to whom the Software is furnished to do so, "
            "subject to the following conditions:");
  EXPECT_EQ(paragraphs[3].toStdString(),
            "The above copyright notice and this permission notice shall be included in all copies or substantial "
            "portions of the Software.");
}

// Where a window manager shows a window's icon, it is the program's.
void ExpectProgramIcon(const QWidget& window) {
  const QSize size(16, 16);
  EXPECT_EQ(window.windowIcon().pixmap(size).toImage(), ProgramIconImage().pixmap(size).toImage())
      << qPrintable(window.objectName());
}

// The layout the Help and License windows share.
void ExpectTextWindowLayout(const TForm& form, const char* panel, const char* memo, const char* ok) {
  EXPECT_EQ(form.size(), QSize(313, 453));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(form.font().family(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(form.font().pixelSize(), 11);
  ExpectProgramIcon(form);

  auto* text = form.findChild<QPlainTextEdit*>(QLatin1String(memo));
  auto* strip = form.findChild<QFrame*>(QLatin1String(panel));
  auto* button = form.findChild<QPushButton*>(QLatin1String(ok));
  ExpectGeometry(text, QRect(0, 0, 313, 393));
  ExpectGeometry(strip, QRect(0, 400, 313, 53));
  ExpectGeometry(button, QRect(120, 16, 75, 25));
  ASSERT_TRUE(text && strip && button);
  EXPECT_EQ(button->parentWidget(), strip);
  EXPECT_EQ(strip->frameShadow(), QFrame::Raised);
  EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(button->text(), QStringLiteral("OK"));
  EXPECT_TRUE(button->isDefault());
  EXPECT_FALSE(button->icon().isNull());
}

TEST(TextWindows, Layout) {
  THelpForm help;
  TLicenseForm license;
  const struct {
    TForm* form;
    QString caption;
    const char* panel;
    const char* memo;
    const char* ok;
    QPlainTextEdit* text;
    QString shown;
    bool readOnly;
  } cases[] = {
      {&help, QStringLiteral("Velkast Help"), "HelpPanel", "HelpMemo1", "OKButton2", help.HelpMemo1, HelpText(), true},
      {&license, QStringLiteral("Velkast License"), "LicensePanel", "LicenseMemo1", "OKButton", license.LicenseMemo1,
       LicenseText(), false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.caption.toStdString());
    EXPECT_EQ(k.form->windowTitle(), k.caption);
    ExpectTextWindowLayout(*k.form, k.panel, k.memo, k.ok);
    EXPECT_EQ(k.text->toPlainText(), k.shown);
    EXPECT_EQ(k.text->isReadOnly(), k.readOnly);
  }
}

// The hard line breaks are the only ones: no line of either text is wrapped by the text box.
TEST(TextWindows, EveryLineFitsTheTextBox) {
  THelpForm help;
  TLicenseForm license;
  for (auto [form, memo] : {std::pair<TForm*, QPlainTextEdit*>{&help, help.HelpMemo1}, {&license, license.LicenseMemo1}}) {
    SCOPED_TRACE(form->objectName().toStdString());
    ShowWith(*form, [&](QWidget*) {
      int lines = 0;
      for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        memo->document()->documentLayout()->blockBoundingRect(block);  // lays the block out
        EXPECT_EQ(block.layout()->lineCount(), 1) << "wrapped: " << block.text().toStdString();
        ++lines;
      }
      EXPECT_GT(lines, 20);
      form->done(mrOk);
    });
  }
}

// Escape, and a close button that the window manager draws although the window asks for
// none, close the Help and License windows as their OK button does.
TEST(TextWindows, EscapeAndTheWindowManagersCloseActAsOk) {
  THelpForm help;
  TLicenseForm license;
  const std::pair<const char*, std::function<void(QWidget*)>> ways[] = {
      {"Escape", [](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
      {"Escape in the text", [](QWidget* w) {
         w->findChild<QPlainTextEdit*>()->setFocus();
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
       }},
      {"close button", [](QWidget* w) { w->windowHandle()->close(); }},
  };
  for (TForm* form : {static_cast<TForm*>(&help), static_cast<TForm*>(&license)}) {
    for (const auto& [way, act] : ways) {
      SCOPED_TRACE(form->objectName().toStdString() + ", " + way);
      bool stillOpen = true;
      EXPECT_EQ(ShowWith(*form,
                         [&](QWidget* w) {
                           act(w);
                           stillOpen = w->isVisible();
                           if (stillOpen) form->done(mrCancel);
                         }),
                mrOk);
      EXPECT_FALSE(stillOpen);
    }
  }
}

// Enter and the space bar, pressed at once on the focused OK button, close the window
// with mrOk; Tab moves between the button and the text and back.
TEST(HelpWindow, KeysOnTheOkButtonCloseIt) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(key);
    THelpForm form;
    QWidget* focusAtStart = nullptr;
    QWidget* afterTab = nullptr;
    QWidget* afterTwoTabs = nullptr;
    const int result = ShowWith(form, [&](QWidget*) {
      focusAtStart = QApplication::focusWidget();
      if (key == Qt::Key_Return) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        afterTab = QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        afterTwoTabs = QApplication::focusWidget();
      }
      QTest::keyClick(QApplication::focusWidget(), key);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(focusAtStart, form.OKButton2);
    if (key == Qt::Key_Return) {
      EXPECT_EQ(afterTab, form.HelpMemo1);
      EXPECT_EQ(afterTwoTabs, form.OKButton2);
    }
  }
}

TEST(HelpWindow, TextCannotBeChangedByTypingPastingOrCutting) {
  THelpForm form;
  QApplication::clipboard()->setText(QStringLiteral("PASTED"));
  const int result = ShowWith(form, [&](QWidget*) {
    form.HelpMemo1->setFocus();
    QTextCursor cursor = form.HelpMemo1->textCursor();
    cursor.setPosition(5);
    cursor.setPosition(40, QTextCursor::KeepAnchor);
    form.HelpMemo1->setTextCursor(cursor);
    QTest::keyClicks(form.HelpMemo1, QStringLiteral("typed"));
    QTest::keyClick(form.HelpMemo1, Qt::Key_Delete);
    QTest::keyClick(form.HelpMemo1, Qt::Key_Backspace);
    QTest::keyClick(form.HelpMemo1, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(form.HelpMemo1, Qt::Key_X, Qt::ControlModifier);
    form.HelpMemo1->paste();
    form.HelpMemo1->cut();
    form.OKButton2->click();
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(form.HelpMemo1->toPlainText(), HelpText());
}

// The same window each showing: centred the first time, then where the user left it.
TEST(HelpWindow, CentredFirstThenKeptWhereLeft) {
  THelpForm form;
  QPoint first;
  ShowWith(form, [&](QWidget*) {
    ExpectCentred(form);
    first = form.pos();
    form.move(first + QPoint(-40, 30));
    form.OKButton2->click();
  });
  ShowWith(form, [&](QWidget*) {
    EXPECT_EQ(form.pos(), first + QPoint(-40, 30));
    form.OKButton2->click();
  });
}

TEST(LicenseWindow, TypedTextStaysForTheNextShowing) {
  TLicenseForm form;
  const int result = ShowWith(form, [&](QWidget*) {
    ExpectCentred(form);
    EXPECT_EQ(QApplication::focusWidget(), form.OKButton);
    form.LicenseMemo1->setFocus();
    form.LicenseMemo1->moveCursor(QTextCursor::Start);
    QTest::keyClicks(form.LicenseMemo1, QStringLiteral("My note"));
    form.OKButton->click();
  });
  EXPECT_EQ(result, mrOk);
  ShowWith(form, [&](QWidget*) {
    EXPECT_EQ(form.LicenseMemo1->toPlainText(), QStringLiteral("My note") + LicenseText());
    EXPECT_EQ(QApplication::focusWidget(), form.OKButton);
    QTest::keyClick(form.OKButton, Qt::Key_Return);
  });
  EXPECT_EQ(form.LicenseMemo1->toPlainText(), QStringLiteral("My note") + LicenseText());
  EXPECT_EQ(TLicenseForm().LicenseMemo1->toPlainText(), LicenseText());
}

TEST(AboutWindow, Layout) {
  TAboutBox box;
  EXPECT_EQ(box.windowTitle(), QStringLiteral("About Velkast"));
  EXPECT_EQ(box.size(), QSize(298, 213));
  EXPECT_EQ(box.minimumSize(), box.maximumSize());
  EXPECT_TRUE(box.windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(box.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(box.font().pixelSize(), 11);

  ExpectGeometry(test::Control<QFrame>(&box, "Panel1"), QRect(8, 8, 281, 161));
  EXPECT_EQ(test::Control<QFrame>(&box, "Panel1")->frameShadow(), QFrame::Sunken);
  ExpectGeometry(test::Control<QLabel>(&box, "ProgramIcon"), QRect(16, 16, 32, 32));
  ExpectGeometry(test::Control<QLabel>(&box, "Comments"), QRect(8, 104, 259, 39));
  ExpectGeometry(test::Control<QPushButton>(&box, "BitBtn1"), QRect(111, 180, 75, 25));
  EXPECT_FALSE(test::Control<QLabel>(&box, "ProgramIcon")->pixmap().isNull());
  EXPECT_EQ(test::Control<QLabel>(&box, "ProductName")->text(), QStringLiteral("Program Name:  Velkast"));
  EXPECT_EQ(test::Control<QLabel>(&box, "Version")->text(), QStringLiteral("Version:  1.0"));
  EXPECT_EQ(test::Control<QLabel>(&box, "ProductName")->pos(), QPoint(88, 16));
  EXPECT_EQ(test::Control<QLabel>(&box, "Version")->pos(), QPoint(88, 40));
  EXPECT_EQ(test::Control<QLabel>(&box, "Copyright")->pos(), QPoint(8, 80));
  for (QLabel* label : {test::Control<QLabel>(&box, "ProductName"), test::Control<QLabel>(&box, "Version"),
                        test::Control<QLabel>(&box, "Copyright"), test::Control<QLabel>(&box, "Comments")}) {
    EXPECT_EQ(label->parentWidget(), test::Control<QFrame>(&box, "Panel1"));
    EXPECT_FALSE(label->text().isEmpty());
  }
  // The notice fits on one line inside the panel, the remark in three lines of its box.
  const QFontMetrics metrics(test::Control<QLabel>(&box, "Copyright")->font());
  EXPECT_LE(8 + metrics.horizontalAdvance(test::Control<QLabel>(&box, "Copyright")->text()), 281 - 2);
  EXPECT_GE(test::Control<QLabel>(&box, "Copyright")->width(),
            metrics.horizontalAdvance(test::Control<QLabel>(&box, "Copyright")->text()));
  EXPECT_TRUE(test::Control<QLabel>(&box, "Comments")->wordWrap());
  const QRect wrapped =
      QFontMetrics(test::Control<QLabel>(&box, "Comments")->font())
          .boundingRect(QRect(0, 0, 259, 1000), Qt::TextWordWrap, test::Control<QLabel>(&box, "Comments")->text());
  EXPECT_LE(wrapped.height(), 39);
  EXPECT_GT(wrapped.height(), metrics.height());  // it does wrap
  EXPECT_EQ(test::Control<QPushButton>(&box, "BitBtn1")->text(), QStringLiteral("OK"));
  EXPECT_TRUE(test::Control<QPushButton>(&box, "BitBtn1")->isDefault());
}

// OK and Escape give mrOk, the close box mrCancel.
TEST(AboutWindow, OkAndEscapeGiveOkTheCloseBoxCancel) {
  TAboutBox box;
  ExpectProgramIcon(box);
  EXPECT_EQ(ShowWith(box,
                     [&](QWidget*) {
                       EXPECT_EQ(QApplication::focusWidget(), test::Control<QPushButton>(&box, "BitBtn1"));
                       QTest::keyClick(test::Control<QPushButton>(&box, "BitBtn1"), Qt::Key_Space);
                     }),
            mrOk);
  EXPECT_EQ(ShowWith(box, [&](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }), mrOk);
  EXPECT_EQ(ShowWith(box, [&](QWidget* w) { w->windowHandle()->close(); }), mrCancel);
  EXPECT_FALSE(box.isVisible());
}

TEST(AboutWindow, CentredAtEveryShowing) {
  TAboutBox box;
  for (int showing = 0; showing < 2; ++showing) {
    ShowWith(box, [&](QWidget*) {
      ExpectCentred(box);
      box.move(box.pos() + QPoint(50, -20));
      test::Control<QPushButton>(&box, "BitBtn1")->click();
    });
  }
}

}  // namespace
}  // namespace velkast
