#include "platform/qt/TCheckBox.h"

#include <QShortcutEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace velkast {

namespace {
constexpr int kCaptionFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
}

TCheckBox::TCheckBox(QWidget* parent, const char* name, const QString& caption, const QRect& place)
    : QCheckBox(caption, parent) {
  setObjectName(QString::fromLatin1(name));
  setGeometry(place);
}

QRect TCheckBox::CaptionRect() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  const int gap = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
  return QRect(indicator.right() + 1 + gap, 0, width() - indicator.right() - 1 - gap, height());
}

QSize TCheckBox::sizeHint() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
  const int gap = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
  const QRect caption = fontMetrics().boundingRect(QRect(0, 0, width() - indicator - gap, 1000), kCaptionFlags, text());
  return QSize(width(), std::max(caption.height(), indicator));
}

void TCheckBox::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  p.drawPrimitive(QStyle::PE_IndicatorCheckBox, option);
  const QRect caption = CaptionRect();
  p.drawItemText(caption, kCaptionFlags, palette(), isEnabled(), text(), QPalette::WindowText);
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = p.fontMetrics().boundingRect(caption, kCaptionFlags, text()).adjusted(-1, 0, 1, 0) & rect();
    p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

bool TCheckBox::event(QEvent* e) {
  // A button's mnemonic clicks it only after a moment of showing it pressed.
  if (e->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(e)->isAmbiguous() && isEnabled()) {
    setFocus(Qt::ShortcutFocusReason);
    click();
    return true;
  }
  return QCheckBox::event(e);
}

bool TCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

}  // namespace velkast
