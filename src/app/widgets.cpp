/*
 * Small widget helpers: colours packed as 0xRRGGBB set on or read from a widget's palette, labels
 * that resize to their text, a group box of radio buttons, and two widgets painted by hand. The
 * auto-size flag lives in StaticLabel's own field or, for other labels, in a dynamic property;
 * setAutoSize writes it, and sizesItself reads it for setCaption.
 */
#include "app/widgets.h"

#include "app/static_label.h"

#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ts {

void setColour(QWidget* w, Rgb rgb) {
    QPalette pal = w->palette();
    // 0x336699 gives red 0x33, green 0x66, blue 0x99.
    const QColor c(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                   static_cast<int>(rgb & 0xFF));
    pal.setColor(QPalette::Window, c);
    // Window and Base both change, so the face and any entry area match; autoFillBackground makes
    // a plain widget paint Window.
    pal.setColor(QPalette::Base, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

void setFaceColour(QWidget* w) {
    // A default palette brings back the face colour the widget would otherwise inherit.
    w->setPalette(QPalette());
    w->setAutoFillBackground(false);
}

Rgb colourOf(const QWidget* w) {
    // The colour set is the palette's; without one, the face colour the widget inherits.
    return static_cast<Rgb>(w->palette().color(QPalette::Window).rgb() & 0xFFFFFF);
}

namespace {
const char* const kAutoSizeProperty = "tsAutoSize";
}

void setAutoSize(QLabel* label) {
    if (auto* own = qobject_cast<StaticLabel*>(label)) {
        own->sizesItself = true;
    } else {
        label->setProperty(kAutoSizeProperty, true);
    }
}

bool sizesItself(const QLabel* label) {
    const auto* own = qobject_cast<const StaticLabel*>(label);
    return own != nullptr ? own->sizesItself : label->property(kAutoSizeProperty).toBool();
}

void setCaption(QLabel* label, const QString& text) {
    label->setText(text);
    if (sizesItself(label)) label->adjustSize();
}

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 2, 2, 2);
    layout->setSpacing(0);
    // Ids follow the order of items from 0, so itemIndex is a position; checkedId gives -1 when
    // none is checked.
    int id = 0;
    for (const QString& text : items) {
        auto* b = new QRadioButton(text, this);
        group_.addButton(b, id++);
        layout->addWidget(b);
    }
}

int RadioGroup::itemIndex() const {
    return group_.checkedId();
}

void RadioGroup::setItemIndex(int index) {
    // An unknown index finds no button and changes nothing.
    if (QAbstractButton* b = group_.button(index)) b->setChecked(true);
}

void RadioGroup::fitItems() {
    const QList<QAbstractButton*> items = group_.buttons();
    const QMargins margins = layout()->contentsMargins();
    const int room = contentsRect().width() - margins.left() - margins.right();
    auto fits = [&] {
        return std::all_of(items.begin(), items.end(),
                           [&](QAbstractButton* b) { return b->sizeHint().width() <= room; });
    };
    // Nothing changes while every item fits; otherwise narrow families are tried, then the pixel
    // size drops by one while some item is too wide and the size is above 8.
    if (items.isEmpty() || fits()) return;
    QFont f = font();
    f.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
                   QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")});
    for (QAbstractButton* b : items) b->setFont(f);
    while (!fits() && f.pixelSize() > 8) {
        f.setPixelSize(f.pixelSize() - 1);
        for (QAbstractButton* b : items) b->setFont(f);
    }
}

void PaintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // onPaint may be unset; then the box paints nothing.
    if (onPaint) onPaint(p);
}

Shape::Shape(Rgb fill, bool outline, QWidget* parent)
    : QWidget(parent), fill_(fill), outline_(outline) {}

void Shape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(fill_));
    if (outline_) {
        p.setPen(Qt::black);
        // One pixel in on the right and bottom, so the outline falls inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace ts
