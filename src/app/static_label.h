#pragma once

#include <QLabel>
#include <QStaticText>

namespace ts {

/// A label of plain text that lays its text out once per change, not at every painting:
/// the window's panels and labels are painted up to thirty times a second while most of
/// them keep their text, and laying out text is most of what painting a label costs.
/// Otherwise a QLabel: same text, alignment, frame, margins and colours.
class StaticLabel final : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QStaticText laid_;
    QString laidText_;
    bool laidOut_ = false;
};

}  // namespace ts
