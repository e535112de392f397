#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "util/colours.h"

namespace ts {

/// Sets a control's background colour; colourOf() reads it back (the face colour when unset).
void setColour(QWidget* w, Rgb rgb);
/// Resets the background to the window's face colour.
void setFaceColour(QWidget* w);
Rgb colourOf(const QWidget* w);

/// Sets a label's or panel's caption; a label that sizes itself to its text (the window's
/// plain labels) grows or shrinks with it, as the captions are longer than the design sizes.
void setCaption(QLabel* label, const QString& text);
/// Marks a label as sizing itself to its text.
void setAutoSize(QLabel* label);
/// Whether a label was marked as sizing itself.
bool sizesItself(const QLabel* label);

/// A radio group: a captioned box of exclusive items with a selected index.
class RadioGroup final : public QGroupBox {
    Q_OBJECT
  public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent);
    int itemIndex() const;
    void setItemIndex(int index);
    int count() const { return static_cast<int>(group_.buttons().size()); }
    /// Makes every item's caption fit the box in the font it has now: when one does not, the
    /// items take a narrow font of the same size, then smaller sizes, down to 8 pixels.
    void fitItems();

  private:
    QButtonGroup group_;
};

/// A box that paints through a callback (the angle dial).
class PaintBox final : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    std::function<void(QPainter&)> onPaint;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A filled rectangle with an optional outline (the harmonic bars and their background).
class Shape final : public QWidget {
    Q_OBJECT
  public:
    Shape(Rgb fill, bool outline, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Rgb fill_;
    bool outline_;
};

}  // namespace ts
