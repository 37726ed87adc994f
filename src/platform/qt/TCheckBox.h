#pragma once

#include <QCheckBox>
#include <QRect>
#include <QString>

namespace velkast {

// A check box whose caption wraps onto further lines within its width, so that it fits a
// narrow space beside a window's buttons. Clicking anywhere in it toggles it; the
// caption's mnemonic (Alt and the underlined letter) does too, at once and with the focus,
// so that a key pressed right after it (Return for the window's default button) finds it
// toggled.
class TCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  TCheckBox(QWidget* parent, const char* name, const QString& caption, const QRect& place);

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  // Where the caption stands, right of the indicator.
  QRect CaptionRect() const;
};

}  // namespace velkast
