#include "platform/qt/Controls.h"

#include "platform/qt/Art.h"

namespace velkast {

QPushButton* MakeBitBtn(QWidget* parent, const char* name, const char* glyph, const QString& caption,
                        const QRect& place) {
  auto* button = new QPushButton(ButtonGlyph(QString::fromLatin1(glyph)), caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setIconSize(QSize(16, 16));
  button->setGeometry(place);
  button->setAutoDefault(true);
  return button;
}

QFrame* MakePanel(QWidget* parent, const char* name, const QRect& place) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setGeometry(place);
  return panel;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  return label;
}

}  // namespace velkast
