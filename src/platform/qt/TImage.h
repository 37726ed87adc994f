#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <memory>

namespace velkast {

// A picture control. It shows either a fixed picture or its canvas, a bitmap the size
// of the control created on first use; before that it paints nothing, so the window's
// background shows through. The canvas has the screen's device pixel ratio: drawn in
// the control's own coordinates, with as many pixels as the screen shows there. Screen
// readers see the control as a picture.
class TImage : public QWidget {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent = nullptr);

  void SetPicture(const QPixmap& picture);
  const QPixmap& Picture() const { return picture_; }

  bool HasCanvas() const { return canvas_ != nullptr; }
  // The drawing surface, created at the control's size on the first call; its pixels
  // are the device pixels (Canvas().devicePixelRatio() per control pixel).
  QImage& Canvas();

  // Fills the rectangle (clipped to the canvas) with the colour; marks the control for painting.
  void FillRect(const QRect& rect, QColor colour);
  // Stretches the whole picture into the rectangle without smoothing.
  void StretchDraw(const QRect& rect, const QImage& picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
  std::unique_ptr<QImage> canvas_;
};

}  // namespace velkast
