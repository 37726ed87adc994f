#pragma once

#include <QWidget>

namespace velkast {

// A sunken line along the top edge of the control.
class TBevel : public QWidget {
  Q_OBJECT
 public:
  explicit TBevel(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace velkast
