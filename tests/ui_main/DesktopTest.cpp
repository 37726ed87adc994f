// The windows as desktop windows: where they and their dialogs and message boxes stand,
// the title-bar buttons they ask for, the wait cursor, and what a screen reader is told.
#include <QAccessible>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

#include "platform/qt/WindowPlace.h"
#include "support/Control.h"
#include "ui_main/MainTestUtil.h"

namespace velkast::test {
namespace {

using DesktopTest = MainWindowTest;

// Where a window of the given frame size stands centred on `over`, kept on the screen.
QPoint CentredOn(const QRect& over, QSize size) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const int x = over.x() + (over.width() - size.width()) / 2;
  const int y = over.y() + (over.height() - size.height()) / 2;
  return {qBound(area.left(), x, qMax(area.left(), area.right() + 1 - size.width())),
          qBound(area.top(), y, qMax(area.top(), area.bottom() + 1 - size.height()))};
}

void ExpectNear(QPoint actual, QPoint expected, const char* what) {
  EXPECT_LE((actual - expected).manhattanLength(), 4)
      << what << ": (" << actual.x() << ", " << actual.y() << ") instead of (" << expected.x() << ", " << expected.y() << ")";
}

// A screen of `device` pixels at a scale factor, as the layout's pixels see it.
QRect LogicalArea(const QRect& device, double scale) {
  return QRect(static_cast<int>(device.x() / scale), static_cast<int>(device.y() / scale),
               static_cast<int>(device.width() / scale), static_cast<int>(device.height() / scale));
}

// The frame a window manager such as openbox draws around a client: one device pixel of
// border and a title bar of 20, in the layout's pixels.
QSize FrameAround(QSize client, double scale) {
  const int edge = qRound(1 / scale);
  return client + QSize(2 * edge, qRound(20 / scale) + edge);
}

TEST(FramePlace, KeptWhereTheFrameFitsElseMovedByTheLeast) {
  const QSize mainWindow(688, 330);  // the client area with the menu bar
  const QSize message(402, 344);
  const struct {
    const char* screen;
    QRect device;
    double scale;
    QSize client;
    QPoint wanted;
    QPoint expected;
  } cases[] = {
      {"1280x1024", {0, 0, 1280, 1024}, 1.0, mainWindow, {193, 106}, {193, 106}},
      {"1280x1024 at 1.25", {0, 0, 1280, 1024}, 1.25, mainWindow, {193, 106}, {193, 106}},
      {"1280x1024 at 1.5", {0, 0, 1280, 1024}, 1.5, mainWindow, {193, 106}, {853 - 690, 106}},
      {"1280x1024 at 2: wider than the screen", {0, 0, 1280, 1024}, 2.0, mainWindow, {193, 106}, {0, 106}},
      {"1024x600 at 1.25", {0, 0, 1024, 600}, 1.25, mainWindow, {193, 106}, {819 - 690, 106}},
      {"1024x768", {0, 0, 1024, 768}, 1.0, mainWindow, {193, 106}, {193, 106}},
      {"800x600", {0, 0, 800, 600}, 1.0, mainWindow, {193, 106}, {800 - 690, 106}},
      {"640x480", {0, 0, 640, 480}, 1.0, mainWindow, {193, 106}, {0, 106}},
      {"640x400: higher than the screen too", {0, 0, 640, 400}, 1.0, mainWindow, {193, 106}, {0, 400 - 351}},
      {"a dock of 200 on the left", {200, 0, 1080, 1024}, 1.0, mainWindow, {193, 106}, {200, 106}},
      {"a panel of 30 at the top", {0, 30, 1280, 994}, 1.0, mainWindow, {193, 106}, {193, 106}},
      {"a second screen on the right", {1280, 0, 1024, 768}, 1.0, mainWindow, {193, 106}, {1280, 106}},
      {"message window, 1280x1024", {0, 0, 1280, 1024}, 1.0, message, {100, 197}, {100, 197}},
      {"message window, 1024x600 at 1.25", {0, 0, 1024, 600}, 1.25, message, {100, 197}, {100, 480 - 361}},
      {"message window, 1280x720 at 2", {0, 0, 1280, 720}, 2.0, message, {100, 197}, {100, 360 - 355}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    const QRect area = LogicalArea(c.device, c.scale);
    const QSize frame = FrameAround(c.client, c.scale);
    const QPoint at = FittedFramePlace(c.wanted, frame, area);
    EXPECT_EQ(at, c.expected) << "(" << at.x() << ", " << at.y() << ")";
    // Moved by the least: on screen where it fits, its near edges on screen where not.
    EXPECT_GE(at.x(), area.left());
    EXPECT_GE(at.y(), area.top());
    if (frame.width() <= area.width()) {
      EXPECT_LE(at.x() + frame.width(), area.right() + 1);
    }
    if (frame.height() <= area.height()) {
      EXPECT_LE(at.y() + frame.height(), area.bottom() + 1);
    }
  }
}

TEST(FramePlace, CentredByTheFrameWithinTheScreen) {
  const QRect screen(0, 0, 1280, 1024);
  const struct {
    const char* what;
    QRect around;
    QSize frame;
    QPoint expected;
  } cases[] = {
      {"Help on the screen", screen, {315, 474}, {482, 275}},
      {"About on the screen", screen, {300, 234}, {490, 395}},
      {"a dialog over a window in the middle", {200, 100, 690, 351}, {802, 521}, {144, 15}},
      {"a dialog over a window at the right edge", {900, 600, 380, 300}, {802, 521}, {1280 - 802, 490}},
      {"a dialog larger than the screen", screen, {1400, 1100}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CentredFramePlace(c.around, c.frame, screen), c.expected);
  }
}

TEST_F(DesktopTest, FirstPositionsAreThoseOfTheFrames) {
  EXPECT_EQ(Form1->frameGeometry().topLeft(), QPoint(193, 106));
  EXPECT_NE(Form1->frameGeometry(), Form1->geometry()) << "the offscreen platform draws no frame any more";
  for (TForm* window : std::initializer_list<TForm*>{NewMsg, OldMsg}) {
    SCOPED_TRACE(window->objectName().toStdString());
    driver.Then(ModalDriver::The(*window), [&](QWidget*) {
      EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(100, 197));
      window->move(240, 150);  // the user moves it; the next showing stays there
      window->reject();
    });
    window->ShowModal();
    driver.Then(ModalDriver::The(*window), [&](QWidget*) {
      EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(240, 150));
      window->reject();
    });
    window->ShowModal();
  }
}

// Exactly the title-bar buttons each window has, and a fixed size for all of them.
TEST_F(DesktopTest, EveryWindowAsksForItsOwnTitleBarButtons) {
  constexpr Qt::WindowFlags kTitleBar = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                        Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint;
  constexpr Qt::WindowFlags kMinimiseAndClose =
      Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
      Qt::WindowCloseButtonHint;
  TAboutBox about(Form1);
  const struct {
    QWidget* window;
    Qt::WindowFlags buttons;
  } cases[] = {
      {Form1, kMinimiseAndClose},
      {NewMsg, kMinimiseAndClose},
      {OldMsg, kMinimiseAndClose},
      {HelpForm, Qt::CustomizeWindowHint | Qt::WindowTitleHint},
      {LicenseForm, Qt::CustomizeWindowHint | Qt::WindowTitleHint},
      {&about, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window->objectName().toStdString());
    EXPECT_EQ(c.window->windowFlags() & kTitleBar, c.buttons);
    EXPECT_EQ(c.window->minimumSize(), c.window->maximumSize());
  }
}

// A message box stands on the window it comes from, even when no window is active.
TEST_F(DesktopTest, MessageBoxesAreCentredOnTheirWindow) {
  const QString missing = Path(QStringLiteral("missing.bmp"));
  QWidget* parent = nullptr;
  QRect box;
  const ModalDriver::Action record = [&](QWidget* w) {
    parent = w->parentWidget();
    box = w->frameGeometry();
    ModalDriver::PressOk()(w);
  };
  driver.Then(OpenDialog(), ModalDriver::ChooseFile(missing)).Then(ErrorBox(), record);
  Form1->OpenButton->click();
  EXPECT_EQ(parent, Form1);
  ExpectNear(box.topLeft(), CentredOn(Form1->frameGeometry(), box.size()), "box after the open dialog");

  // A drop opens without a dialog; here with no window active at all.
  QApplication::setActiveWindow(nullptr);
  driver.Then(ErrorBox(), record);
  Form1->OpenGivenFile(missing);
  EXPECT_EQ(parent, Form1);
  ExpectNear(box.topLeft(), CentredOn(Form1->frameGeometry(), box.size()), "box after a drop");

  // The error display for the hidden-message window's save stands on that window.
  OldMsg->Memo1->SetText("text");
  driver.Then(OldMsgWindow(), [](QWidget*) { test::Control<QPushButton>(OldMsg, "SaveButton")->click(); })
      .Then(SaveTextDialog(), ModalDriver::ChooseFile(Path(QStringLiteral("no/such/folder/a.txt"))))
      .Then(ErrorDisplay(), record);
  OldMsg->ShowModal();
  EXPECT_EQ(parent, OldMsg);
  ExpectNear(box.topLeft(), CentredOn(OldMsg->frameGeometry(), box.size()), "error display");
}

// Message boxes use the windows' font whatever font the platform gives dialogs (here a
// large one, as a desktop theme may set), so each line of a message stays one line.
TEST_F(DesktopTest, MessageBoxesUseTheWindowsFont) {
  const QFont platform = QApplication::font();
  QFont large(QStringLiteral("DejaVu Sans"));
  large.setPixelSize(18);
  QApplication::setFont(large);
  std::vector<std::pair<std::string, int>> lines;  // each box's text and the lines it takes
  const auto look = [&](QWidget* w) {
    const QFont font = w->font();
    EXPECT_EQ(font.family(), QStringLiteral("Liberation Sans")) << w->windowTitle().toStdString();
    EXPECT_EQ(font.pixelSize(), 11);
    auto* label = w->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    const QFontMetrics metrics(label->font());
    lines.emplace_back(label->text().toStdString(), label->heightForWidth(label->width()) / metrics.lineSpacing());
    ModalDriver::PressOk()(w);
  };
  Write(QStringLiteral("plain.bmp"), Bmp24(40, 30, Plain));
  driver.Then(OpenDialog(), ModalDriver::ChooseFile(Path(QStringLiteral("plain.bmp")))).Then(InformationBox(), look);
  Form1->OpenButton->click();
  OldMsg->Memo1->SetText("text");
  driver.Then(OldMsgWindow(), [](QWidget*) { test::Control<QPushButton>(OldMsg, "SaveButton")->click(); })
      .Then(SaveTextDialog(), ModalDriver::ChooseFile(Path(QStringLiteral("no/such/folder/a.txt"))))
      .Then(ErrorDisplay(), look);
  OldMsg->ShowModal();
  QApplication::setFont(platform);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].second, 3) << lines[0].first;
  EXPECT_EQ(lines[1].second, 1) << lines[1].first;
}

// The three file dialogs open 500 high and 800 wide (the open dialog wider by its
// preview), centred on the main window within the screen, the hidden message's own one
// too; each column shows its entries whole, the names as well.
TEST_F(DesktopTest, FileDialogsAreLargeAndCentredOnTheMainWindow) {
  const QString picture = Write(QStringLiteral("car_ab_topdown.bmp"), Bmp24(40, 30, Plain));
  // A name longer than the Name column's share of the dialog's width.
  Write(QStringLiteral("a_picture_whose_name_is_longer_than_any_share_of_the_list_would_be.bmp"), Bmp24(40, 30, Plain));
  struct Seen {
    QSize size;
    QRect frame;
  };
  std::vector<Seen> seen;
  const auto measure = [&](QWidget* w, bool listsPicture) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    seen.push_back({w->size(), w->frameGeometry()});
    d->setDirectory(dir.path());
    auto* list = d->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = d->findChild<QFileSystemModel*>();
    ASSERT_TRUE(list && model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->index(picture).isValid(); }));
    for (int column = 1; column <= 3; ++column) {
      const QString text = model->index(picture, column).data().toString();
      EXPECT_LE(list->fontMetrics().horizontalAdvance(text) + 8, list->header()->sectionSize(column))
          << text.toStdString();
    }
    if (!listsPicture) return;
    // As wide as the longest name with its icon needs, once the listing has arrived.
    auto* view = static_cast<QAbstractItemView*>(list);
    EXPECT_TRUE(QTest::qWaitFor([&] {
      return view->sizeHintForColumn(0) > 0 && list->header()->sectionSize(0) >= view->sizeHintForColumn(0);
    })) << list->header()->sectionSize(0) << " for " << view->sizeHintForColumn(0);
  };
  driver.Then(OpenDialog(), [&](QWidget* w) {
    measure(w, true);
    ModalDriver::ChooseFile(picture)(w);
  });
  Boxes({InformationBox()}).QueueOk();
  Form1->OpenButton->click();
  driver.Then(SaveBitmapDialog(), [&](QWidget* w) {
    measure(w, true);
    ModalDriver::CancelFileDialog()(w);
  });
  Form1->SaveButton->setEnabled(true);
  Form1->SaveButton->click();
  driver.Then(OldMsgWindow(), [](QWidget*) { test::Control<QPushButton>(OldMsg, "SaveButton")->click(); })
      .Then(SaveTextDialog(), [&](QWidget* w) {
        measure(w, false);
        ModalDriver::CancelFileDialog()(w);
      });
  OldMsg->ShowModal();
  ASSERT_EQ(seen.size(), 3u);
  const int preview = Form1->OpenPictureDialog1->Preview()->width();
  EXPECT_EQ(seen[0].size.height(), 500);
  EXPECT_GE(seen[0].size.width(), 800 + preview);
  EXPECT_LE(seen[0].size.width(), 800 + preview + 20);
  for (const Seen& s : {seen[1], seen[2]}) EXPECT_EQ(s.size, QSize(800, 500));
  for (const Seen& s : seen) ExpectNear(s.frame.topLeft(), CentredOn(Form1->frameGeometry(), s.frame.size()), "dialog");
}

// The question before a file is replaced has its dialog's title, which its width leaves
// room for, in bold beside four title-bar buttons.
TEST_F(DesktopTest, TheReplaceQuestionShowsItsTitleWhole) {
  const QString existing = Write(QStringLiteral("letter.txt"), "old");
  OldMsg->Memo1->SetText("new");
  int width = 0;
  int needed = 0;
  driver.Then(OldMsgWindow(), [](QWidget*) { test::Control<QPushButton>(OldMsg, "SaveButton")->click(); })
      .Then(SaveTextDialog(), ModalDriver::ChooseFile(existing))
      .Then(ReplacePrompt(SaveTextDialog()), [&](QWidget* w) {
        QFont bold = w->font();
        bold.setBold(true);
        width = w->width();
        needed = QFontMetrics(bold).horizontalAdvance(w->windowTitle()) +
                 4 * w->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        ModalDriver::PressButton(QMessageBox::Yes)(w);
      });
  OldMsg->ShowModal();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_GE(width, needed);
  QFile file(existing);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("new"));
}

// The open dialog starts in the Pictures folder, or the home folder where there is none,
// then where a picture was last opened, showing that picture's preview at once; both save
// dialogs start in the opened picture's folder.
TEST_F(DesktopTest, FileDialogsStartWhereTheUserLooksFirst) {
  const QByteArray home = qgetenv("HOME");
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  const QString newHome = Path(QStringLiteral("home"));
  ASSERT_TRUE(QDir().mkpath(newHome));
  qputenv("HOME", QFile::encodeName(newHome));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(newHome + QStringLiteral("/.config")));
  const auto fresh = [] {
    DestroyWindows();
    CreateWindows();
    Form1->show();
  };
  const auto startsIn = [](const QString& folder, const QString& file = QString()) {
    return [folder, file](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->directory().absolutePath(), QDir(folder).absolutePath());
      if (!file.isEmpty()) {
        EXPECT_EQ(d->selectedFiles(), QStringList{file});
      }
      ModalDriver::CancelFileDialog()(w);
    };
  };
  fresh();
  driver.Then(OpenDialog(), startsIn(newHome));
  Form1->OpenButton->click();
  ASSERT_TRUE(QDir().mkpath(newHome + QStringLiteral("/Pictures")));
  fresh();
  driver.Then(OpenDialog(), startsIn(newHome + QStringLiteral("/Pictures")));
  Form1->OpenButton->click();

  const QString folder = Path(QStringLiteral("holiday"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString picture = folder + QStringLiteral("/beach.bmp");
  QFile file(picture);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const std::string bytes = Bmp24(40, 30, Plain);
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  file.close();
  Boxes({InformationBox()}).Open(picture);
  driver.Then(OpenDialog(), [&](QWidget* w) {
    const QLabel* preview = static_cast<TOpenPictureDialog*>(w)->Preview();
    EXPECT_FALSE(preview->pixmap().isNull()) << "the preselected picture shows " << preview->text().toStdString();
    startsIn(folder, picture)(w);
  });
  Form1->OpenButton->click();

  Boxes({InformationBox()}).Open(picture);
  Hide(QStringLiteral("Sunny"));
  driver.Then(SaveBitmapDialog(), startsIn(folder));
  Form1->SaveButton->click();
  Open(Write(QStringLiteral("carrier.bmp"), CarrierFile(12, 6, Plain, std::string("abc"))));
  driver.Then(OldMsgWindow(), [](QWidget*) { test::Control<QPushButton>(OldMsg, "SaveButton")->click(); })
      .Then(SaveTextDialog(), startsIn(dir.path()));
  Form1->ExtractButton->click();
  EXPECT_EQ(driver.Pending(), 0u);
  qputenv("HOME", home);
  if (config.isNull()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", config);
  }
}

// The wait cursor shows while the picture is worked on and painted, and is gone before
// every message box and dialog and after the command.
TEST_F(DesktopTest, WaitCursorOnlyWhileAPictureIsWorkedOn) {
  struct PaintWatch : QObject {
    std::vector<bool> busy;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint)
        busy.push_back(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
      return false;
    }
  } watch;
  std::vector<bool> busyAtModal;
  const auto note = [&](ModalDriver::Action then) {
    return [&busyAtModal, then](QWidget* w) {
      busyAtModal.push_back(QApplication::overrideCursor() != nullptr);
      then(w);
    };
  };
  const QString picture = Write(QStringLiteral("plain.bmp"), Bmp24(40, 30, Plain));
  Form1->OriginalImage->installEventFilter(&watch);
  driver.Then(OpenDialog(), note(ModalDriver::ChooseFile(picture))).Then(InformationBox(), note(ModalDriver::PressOk()));
  Form1->OpenButton->click();
  Form1->OriginalImage->removeEventFilter(&watch);
  ASSERT_FALSE(watch.busy.empty());
  EXPECT_FALSE(watch.busy.front()) << "the previews are cleared before the picture is read";
  EXPECT_NE(std::find(watch.busy.begin(), watch.busy.end(), true), watch.busy.end())
      << "the opened picture is painted under the wait cursor";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  driver.Then(NewMsgWindow(), note([](QWidget*) {
    Type(QStringLiteral("Secret"));
    test::Control<QPushButton>(NewMsg, "OKButton")->click();
  }));
  Form1->HideButton->click();
  driver.Then(SaveBitmapDialog(), note(ModalDriver::ChooseFile(Path(QStringLiteral("no/such/folder/out.bmp")))))
      .Then(ErrorBox(), note(ModalDriver::PressOk()));
  Form1->SaveButton->click();
  EXPECT_EQ(busyAtModal, std::vector<bool>(5, false));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Extracting, the wait cursor lasts until the message has been painted in its window.
  const QString carrier = Write(QStringLiteral("carrier.bmp"), CarrierFile(40, 30, Plain, std::string(300, 'm')));
  driver.Then(OpenDialog(), ModalDriver::ChooseFile(carrier));
  Form1->OpenButton->click();
  ASSERT_TRUE(Form1->ExtractButton->isEnabled());
  watch.busy.clear();
  OldMsg->installEventFilter(&watch);
  bool gone = false;
  driver.Then(OldMsgWindow(), [&](QWidget* w) {
    gone = QTest::qWaitFor([] { return QApplication::overrideCursor() == nullptr; });
    static_cast<TOldMsg*>(w)->reject();
  });
  Form1->ExtractButton->click();
  OldMsg->removeEventFilter(&watch);
  ASSERT_FALSE(watch.busy.empty());
  EXPECT_TRUE(watch.busy.front()) << "the message window paints under the wait cursor";
  EXPECT_TRUE(gone) << "and it goes once the window has painted";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

QAccessibleInterface* Accessible(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }
std::string Name(QWidget* w) { return Accessible(w)->text(QAccessible::Name).toStdString(); }
std::string Description(QWidget* w) { return Accessible(w)->text(QAccessible::Description).toStdString(); }

TEST_F(DesktopTest, PreviewsAndCuesTellWhatTheyShow) {
  for (TImage* preview : {Form1->OriginalImage, Form1->ModifiedImage})
    EXPECT_EQ(Accessible(preview)->role(), QAccessible::Graphic);
  EXPECT_EQ(Name(Form1->OriginalImage), "Original image");
  EXPECT_EQ(Name(Form1->ModifiedImage), "New image");
  EXPECT_EQ(Description(Form1->OriginalImage), "");

  Boxes({InformationBox()}).Open(Write(QStringLiteral("plain.bmp"), Bmp24(40, 30, Plain)));
  EXPECT_EQ(Description(Form1->OriginalImage), "40 by 30 pixels");
  EXPECT_EQ(Description(Form1->ModifiedImage), "40 by 30 pixels");
  Open(Write(QStringLiteral("carrier.bmp"), CarrierFile(12, 6, Plain, std::string("abc"))));
  EXPECT_EQ(Description(Form1->OriginalImage), "12 by 6 pixels");
  EXPECT_EQ(Description(Form1->ModifiedImage), "") << "the new image is silver";

  const std::pair<TImage*, const char*> cues[] = {
      {Form1->Ea1, "Extract Message"}, {Form1->Ea2, "Extract Message"}, {Form1->Ha1, "Hide New Message"},
      {Form1->Ha2, "Hide New Message"}, {Form1->Ha3, "Hide New Message"}, {Form1->Ha4, "Hide New Message"},
      {Form1->Eb1, "Open a New Bitmap"}, {Form1->Eb2, "Hide New Message"}, {Form1->Sa1, "Save Bitmap"},
      {Form1->Sa2, "Save Bitmap"}, {Form1->Sa3, "Save Bitmap"}, {Form1->Sa4, "Save Bitmap"},
  };
  for (const auto& [cue, button] : cues) {
    SCOPED_TRACE(cue->objectName().toStdString());
    EXPECT_EQ(Accessible(cue)->role(), QAccessible::Graphic);
    EXPECT_EQ(Name(cue), std::string("Hand pointing to ") + button);
  }
}

TEST_F(DesktopTest, CountersAreNamedByTheirLabels) {
  const std::pair<QLineEdit*, QLabel*> counters[] = {{NewMsg->Edit1, test::Control<QLabel>(NewMsg, "Label1")},
                                                     {NewMsg->Edit2, test::Control<QLabel>(NewMsg, "Label2")}};
  for (const auto& [edit, label] : counters) {
    SCOPED_TRACE(edit->objectName().toStdString());
    EXPECT_EQ(label->buddy(), edit);
    EXPECT_EQ(Name(edit), label->text().toStdString());
    bool labelled = false;
    for (const auto& [other, relation] : Accessible(edit)->relations(QAccessible::Label))
      labelled = labelled || other->object() == label;
    EXPECT_TRUE(labelled);
  }
  EXPECT_EQ(Name(NewMsg->Memo1), "New message");
  EXPECT_EQ(Name(OldMsg->Memo1), "Hidden message");
  EXPECT_FALSE(Description(NewMsg->Memo1).empty());
  EXPECT_FALSE(Description(OldMsg->Memo1).empty());
}

// Every control of every window has a name a screen reader can say.
TEST_F(DesktopTest, EveryControlHasAnAccessibleName) {
  TAboutBox about(Form1);
  for (QWidget* window : std::initializer_list<QWidget*>{Form1, NewMsg, OldMsg, HelpForm, LicenseForm, &about}) {
    SCOPED_TRACE(window->objectName().toStdString());
    int controls = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                           qobject_cast<QPlainTextEdit*>(w) || qobject_cast<TMemo*>(w) || qobject_cast<QLabel*>(w) ||
                           qobject_cast<TImage*>(w);
      if (!control || !w->isVisibleTo(window) || qobject_cast<QFileDialog*>(w->window())) continue;
      ++controls;
      EXPECT_FALSE(Name(w).empty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    EXPECT_GE(controls, 2);
  }
  for (QPushButton* button : {Form1->OpenButton, Form1->ExtractButton, Form1->HideButton, Form1->SaveButton,
                              Form1->HelpButton, Form1->CloseButton})
    EXPECT_FALSE(Description(button).empty()) << button->objectName().toStdString();
  EXPECT_EQ(Name(Form1->CloseButton), "Close");
  EXPECT_EQ(Name(HelpForm->HelpMemo1), "Instructions");
  EXPECT_EQ(Name(LicenseForm->LicenseMemo1), "Conditions of use");
}

}  // namespace
}  // namespace velkast::test
