// The main window as it comes up: geometry, captions, fonts, menu, pictures, tab order,
// start-up state, and the preview arithmetic.
#include <QFontInfo>
#include <QKeySequence>

#include "platform/qt/Art.h"
#include "ui_main/MainTestUtil.h"

namespace velkast::test {
namespace {

using LayoutTest = MainWindowTest;

TEST_F(LayoutTest, TheWindowHasItsCaptionSizeAndFixedBorder) {
  EXPECT_EQ(Form1->objectName(), QStringLiteral("Form1"));
  EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Velkast"));
  EXPECT_FALSE(Form1->windowIcon().isNull());
  QWidget* client = Form1->centralWidget();
  EXPECT_EQ(client->size(), QSize(688, 312));
  EXPECT_EQ(client->y(), Form1->menuBar()->height()) << "the client area starts under the menu bar";
  EXPECT_EQ(Form1->size(), QSize(688, 312 + Form1->menuBar()->height()));
  EXPECT_EQ(Form1->minimumSize(), Form1->maximumSize()) << "the window cannot be resized";
  const Qt::WindowFlags flags = Form1->windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_EQ(Form1->pos(), QPoint(193, 106));
}

TEST_F(LayoutTest, EveryControlHasItsPlaceSizeAndCaption) {
  struct Case {
    QWidget* widget;
    QWidget* parent;
    QRect geometry;
    QString caption;  // empty for pictures
  };
  QWidget* client = Form1->centralWidget();
  const Case cases[] = {
      {Form1->Bevel1, client, {0, 0, 688, 3}, {}},
      {Form1->OriginalImage, client, {0, 3, 250, 250}, {}},
      {Form1->ModifiedImage, client, {438, 3, 250, 250}, {}},
      {Form1->OpenButton, client, {256, 15, 125, 25}, QStringLiteral("Open a New Bitmap")},
      {Form1->ExtractButton, client, {280, 60, 125, 25}, QStringLiteral("Extract Message")},
      {Form1->HideButton, client, {304, 105, 125, 25}, QStringLiteral("Hide New Message")},
      {Form1->SaveButton, client, {304, 140, 125, 25}, QStringLiteral("Save Bitmap")},
      {Form1->HelpButton, client, {280, 185, 125, 25}, QStringLiteral("Help - Instructions")},
      {Form1->Panel1, client, {0, 253, 688, 59}, {}},
      {Form1->Label1, Form1->Panel1, {64, 16, 122, 24}, QStringLiteral("Original Image")},
      {Form1->Label2, Form1->Panel1, {515, 16, 96, 24}, QStringLiteral("New Image")},
      {Form1->CloseButton, Form1->Panel1, {280, 17, 125, 25}, QStringLiteral("&Close")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget->objectName().toStdString());
    EXPECT_EQ(c.widget->parentWidget(), c.parent);
    EXPECT_EQ(c.widget->geometry(), c.geometry);
    EXPECT_TRUE(c.widget->isVisible());
    if (auto* button = qobject_cast<QPushButton*>(c.widget)) {
      EXPECT_EQ(button->text(), c.caption);
    } else if (auto* label = qobject_cast<QLabel*>(c.widget)) {
      EXPECT_EQ(label->text(), c.caption);
    }
  }
}

TEST_F(LayoutTest, FontsAreLiberationSansAtTheStatedPixelHeights) {
  const QFontInfo window(Form1->font());
  EXPECT_EQ(window.family(), QStringLiteral("Liberation Sans")) << "fonts-liberation2 must be installed";
  EXPECT_EQ(window.pixelSize(), 11);
  EXPECT_EQ(QFontInfo(Form1->OpenButton->font()).pixelSize(), 11);
  EXPECT_EQ(QFontInfo(Form1->CloseButton->font()).pixelSize(), 11);
  for (QLabel* label : {Form1->Label1, Form1->Label2}) {
    const QFontInfo info(label->font());
    EXPECT_EQ(info.family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(info.pixelSize(), 19);
    // The caption's ink fits; at most the faint antialiased edge column of "Original Image" falls outside.
    EXPECT_LE(label->fontMetrics().tightBoundingRect(label->text()).right(), label->width()) << "the caption fits";
  }
}

TEST_F(LayoutTest, TheMenuHasItsItemsCaptionsAndSeparators) {
  ASSERT_EQ(Form1->MainMenu1, Form1->menuBar());
  EXPECT_EQ(Form1->MainMenu1->actions(), (QList<QAction*>{Form1->File1->menuAction(), Form1->Help1->menuAction()}));
  EXPECT_EQ(Form1->File1->title(), QStringLiteral("&File"));
  EXPECT_EQ(Form1->Help1->title(), QStringLiteral("&Help"));
  // Hide a File is added after Open Bitmap.
  EXPECT_EQ(Form1->File1->actions(), (QList<QAction*>{Form1->OpenBitmap1, Form1->HideAFile1, Form1->N1, Form1->Exit1}));
  EXPECT_EQ(Form1->Help1->actions(),
            (QList<QAction*>{Form1->Instructions1, Form1->N2, Form1->About1, Form1->N3, Form1->License1}));
  EXPECT_EQ(Form1->OpenBitmap1->text(), QStringLiteral("&Open Bitmap"));
  EXPECT_EQ(Form1->Exit1->text(), QStringLiteral("E&xit"));
  EXPECT_EQ(Form1->Instructions1->text(), QStringLiteral("&Instructions"));
  EXPECT_EQ(Form1->About1->text(), QStringLiteral("&About"));
  EXPECT_EQ(Form1->License1->text(), QStringLiteral("&License"));
  for (QAction* separator : {Form1->N1, Form1->N2, Form1->N3}) EXPECT_TRUE(separator->isSeparator());
}

TEST_F(LayoutTest, OnlyTheUnderlinedLettersAreShortcuts) {
  QList<QAction*> actions = Form1->MainMenu1->actions() + Form1->File1->actions() + Form1->Help1->actions();
  actions += Form1->actions();
  for (QAction* action : actions) EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
  for (QPushButton* button : Form1->centralWidget()->findChildren<QPushButton*>()) {
    if (button == Form1->CloseButton) continue;
    EXPECT_TRUE(button->shortcut().isEmpty()) << button->text().toStdString();
  }
  EXPECT_EQ(Form1->CloseButton->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
}

TEST_F(LayoutTest, CuesStandInTheirPlacesPointingTheirWays) {
  struct Case {
    TImage* cue;
    const char* name;
    QPoint at;
    const char* hand;
  };
  const Case cases[] = {
      {Form1->Ea1, "Ea1", {260, 44}, "hand-down"},  {Form1->Ea2, "Ea2", {260, 64}, "hand-right"},
      {Form1->Ha1, "Ha1", {385, 19}, "hand-right"}, {Form1->Ha2, "Ha2", {410, 19}, "hand-down"},
      {Form1->Ha3, "Ha3", {410, 51}, "hand-down"},  {Form1->Ha4, "Ha4", {410, 85}, "hand-down"},
      {Form1->Eb1, "Eb1", {335, 42}, "hand-up"},    {Form1->Eb2, "Eb2", {335, 87}, "hand-down"},
      {Form1->Sa1, "Sa1", {284, 109}, "hand-left"}, {Form1->Sa2, "Sa2", {264, 109}, "hand-down"},
      {Form1->Sa3, "Sa3", {264, 144}, "hand-right"}, {Form1->Sa4, "Sa4", {284, 144}, "hand-right"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.cue->objectName(), QString::fromLatin1(c.name));
    EXPECT_EQ(c.cue->parentWidget(), Form1->centralWidget());
    EXPECT_EQ(c.cue->geometry(), QRect(c.at, QSize(16, 16)));
    EXPECT_TRUE(c.cue->isHidden());
    const QImage hand = Picture(QString::fromLatin1(c.hand)).toImage();
    ASSERT_EQ(hand.size(), QSize(16, 16));
    EXPECT_EQ(c.cue->Picture().toImage(), hand);
  }
  // Shown, a cue is drawn over whatever lies under it.
  Form1->Ha1->show();
  const QImage shot = Form1->centralWidget()->grab().toImage();
  const QImage hand = Picture(QStringLiteral("hand-right")).toImage().convertToFormat(QImage::Format_ARGB32);
  int opaque = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      if (qAlpha(hand.pixel(x, y)) != 255) continue;
      ++opaque;
      EXPECT_EQ(shot.pixel(385 + x, 19 + y) & 0xFFFFFF, hand.pixel(x, y) & 0xFFFFFF) << x << "," << y;
    }
  EXPECT_GT(opaque, 40);
}

TEST_F(LayoutTest, ButtonsCarryTheirGlyphsInNormalAndGreyedLooks) {
  const std::pair<QPushButton*, const char*> cases[] = {
      {Form1->OpenButton, "open"}, {Form1->ExtractButton, "extract"}, {Form1->HideButton, "hide"},
      {Form1->SaveButton, "save"}, {Form1->HelpButton, "help"},       {Form1->CloseButton, "close"},
  };
  for (const auto& [button, glyph] : cases) {
    SCOPED_TRACE(glyph);
    const QString name = QString::fromLatin1(glyph);
    EXPECT_EQ(button->iconSize(), QSize(16, 16));
    const QImage normal = button->icon().pixmap(QSize(16, 16), QIcon::Normal).toImage();
    const QImage greyed = button->icon().pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    EXPECT_EQ(normal, Picture(name).toImage());
    EXPECT_EQ(greyed, Picture(name + QStringLiteral("-disabled")).toImage());
    EXPECT_NE(normal, greyed);
  }
}

TEST_F(LayoutTest, StartUpStateHasOnlyOpenAndHelpAvailable) {
  EXPECT_EQ(Snapshot(), "|");
  EXPECT_TRUE(Form1->OpenButton->isEnabled());
  EXPECT_TRUE(Form1->HelpButton->isEnabled());
  EXPECT_TRUE(Form1->CloseButton->isEnabled());
  EXPECT_EQ(Focus(), "OpenButton");
  EXPECT_TRUE(BitmapFileName.isEmpty());
  EXPECT_TRUE(OriginalBitmap->Empty());
  EXPECT_TRUE(ModifiedBitmap->Empty());
  // No canvas yet: the previews show the window's background.
  for (TImage* image : {Form1->OriginalImage, Form1->ModifiedImage}) {
    EXPECT_FALSE(image->HasCanvas());
    const QImage shot = image->grab().toImage();
    const QRgb background = Form1->centralWidget()->palette().color(QPalette::Window).rgb();
    for (const QPoint p : {QPoint(0, 0), QPoint(125, 125), QPoint(249, 249)})
      EXPECT_EQ(shot.pixel(p), background) << image->objectName().toStdString();
  }
}

TEST_F(LayoutTest, ClearPreviewsCreatesSilverCanvasesOfThePreviewSize) {
  Form1->ClearPreviews();
  for (TImage* image : {Form1->OriginalImage, Form1->ModifiedImage}) {
    ASSERT_TRUE(image->HasCanvas());
    EXPECT_EQ(image->Canvas().size(), QSize(250, 250));
    for (int y = 0; y < 250; ++y)
      for (int x = 0; x < 250; ++x) ASSERT_EQ(CanvasColour(image, x, y), kSilver) << x << "," << y;
    // The control shows its canvas unscaled at its top-left corner.
    EXPECT_EQ(image->grab().toImage().pixel(0, 0) & 0xFFFFFF, 0xC0C0C0u);
  }
}

TEST_F(LayoutTest, TabMovesThroughTheEnabledButtonsInOrder) {
  Form1->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  const auto tour = [] {
    std::vector<std::string> names;
    Form1->OpenButton->setFocus();
    for (int i = 0; i < 7; ++i) {
      names.push_back(Focus());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return names;
  };
  EXPECT_EQ(tour(), (std::vector<std::string>{"OpenButton", "HelpButton", "CloseButton", "OpenButton", "HelpButton",
                                              "CloseButton", "OpenButton"}));
  for (QPushButton* b : {Form1->ExtractButton, Form1->HideButton, Form1->SaveButton}) b->setEnabled(true);
  EXPECT_EQ(tour(), (std::vector<std::string>{"OpenButton", "ExtractButton", "HideButton", "SaveButton", "HelpButton",
                                              "CloseButton", "OpenButton"}));
  Form1->ExtractButton->setEnabled(false);
  Form1->SaveButton->setEnabled(false);
  EXPECT_EQ(tour(), (std::vector<std::string>{"OpenButton", "HideButton", "HelpButton", "CloseButton", "OpenButton",
                                              "HideButton", "HelpButton"}));
}

TEST_F(LayoutTest, FitPreviewGivesTheTable) {
  struct Case {
    std::int32_t width;
    std::int32_t height;
    TRect rect;
  };
  const Case cases[] = {
      {400, 300, {0, 31, 250, 218}}, {300, 400, {31, 0, 218, 250}}, {640, 480, {0, 31, 250, 218}},
      {100, 100, {0, 0, 250, 250}},  {49, 49, {0, 0, 250, 249}},    {251, 250, {0, 0, 250, 249}},
      {10, 4, {0, 75, 250, 175}},    {1000, 10, {0, 124, 250, 126}},
      // Taller than wide by the same ratios, and the extremes a bitmap can have.
      {4, 10, {75, 0, 175, 250}},    {10, 1000, {124, 0, 126, 250}}, {250, 250, {0, 0, 250, 250}},
      {1, 1, {0, 0, 250, 250}},
      // Too thin to reach one pixel by the scale: one row or column, centred as usual.
      {20000, 10, {0, 124, 250, 125}}, {10, 20000, {124, 0, 125, 250}}, {100000, 4, {0, 124, 250, 125}},
      {1000, 1, {0, 124, 250, 125}},   {300, 2, {0, 124, 250, 125}},
  };
  for (const Case& c : cases) {
    Form1->FitPreview(c.width, c.height);
    EXPECT_EQ(PreviewRect, c.rect) << c.width << " x " << c.height << " gave (" << PreviewRect.Left << ", "
                                   << PreviewRect.Top << ", " << PreviewRect.Right << ", " << PreviewRect.Bottom << ")";
  }
}

}  // namespace
}  // namespace velkast::test
