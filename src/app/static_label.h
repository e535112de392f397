#pragma once

#include <QLabel>
#include <QStaticText>

namespace ts {

/// A label of plain text that lays its text out once per change, not at every painting:
/// the window's panels and labels are painted up to thirty times a second while most of
/// them keep their text, and laying out text is most of what painting a label costs.
/// Otherwise a QLabel: same text, alignment, frame, margins, colours and size hints. The
/// size hints of such a label measure its text once per change too (QLabel measures it three
/// times for every hint it is asked after a change).
class StaticLabel final : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /// Whether setCaption() sizes the label to its text.
    bool sizesItself = false;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    /// Plain text on one or more lines without wrapping, tabs, a picture or a mnemonic: what
    /// this label lays out and paints itself.
    bool plain() const;
    /// Plain text that is not empty: what this label measures itself.
    bool measuresItself() const;
    /// The size QLabel works out for the text: on unwrapped lines, the same at any width.
    QSize textSize() const;
    /// The width of an "x" in the label's font, which a framed label's indent derives from;
    /// measured once per font.
    int xAdvance() const;

    mutable QRect measured_;
    mutable QString measuredText_;
    mutable int measuredFlags_ = 0;
    mutable bool measuredValid_ = false;
    QStaticText laid_;
    mutable int xAdvance_ = -1;  ///< see xAdvance(); -1 until measured in this font
    QString laidText_;
    bool laidOut_ = false;
};

}  // namespace ts
