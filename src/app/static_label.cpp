#include "app/static_label.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace ts {

void StaticLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        laidOut_ = false;
        measuredValid_ = false;
        xAdvance_ = -1;
    }
    QLabel::changeEvent(event);
}

bool StaticLabel::plain() const {
    // A mnemonic (with a buddy) and tabs change what is shown: QLabel handles those.
    return textFormat() == Qt::PlainText && !wordWrap() && pixmap().isNull() &&
           buddy() == nullptr && !text().contains(QLatin1Char('\t'));
}

int StaticLabel::xAdvance() const {
    if (xAdvance_ < 0) xAdvance_ = fontMetrics().horizontalAdvance(QLatin1Char('x'));
    return xAdvance_;
}

QSize StaticLabel::textSize() const {
    ensurePolished();
    const QFontMetrics fm = fontMetrics();
    int hextra = 2 * margin();
    int vextra = hextra;
    const Qt::Alignment align = alignment();
    int m = indent();
    if (m < 0 && frameWidth() > 0) m = xAdvance() - margin() * 2;
    if (m > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight)) hextra += m;
        if (align & (Qt::AlignTop | Qt::AlignBottom)) vextra += m;
    }
    // QLabel leaves the centring out, which changes nothing of the size.
    const int flags = static_cast<int>(align & ~(Qt::AlignVCenter | Qt::AlignHCenter));
    if (!measuredValid_ || measuredFlags_ != flags || measuredText_ != text()) {
        measuredText_ = text();
        measuredFlags_ = flags;
        measured_ = fm.boundingRect(0, 0, 2000, 2000, flags, measuredText_);
        measuredValid_ = true;
    }
    const QMargins cm = contentsMargins();
    const QSize contents(measured_.width() + hextra + cm.left() + cm.right(),
                         measured_.height() + vextra + cm.top() + cm.bottom());
    return contents.expandedTo(minimumSize());
}

bool StaticLabel::measuresItself() const {
    // QLabel sizes an empty text in a way of its own.
    return plain() && !text().isEmpty();
}

QSize StaticLabel::sizeHint() const {
    return measuresItself() ? textSize() : QLabel::sizeHint();
}

QSize StaticLabel::minimumSizeHint() const {
    return measuresItself() ? textSize() : QLabel::minimumSizeHint();
}

void StaticLabel::paintEvent(QPaintEvent* event) {
    if (!plain()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    // The text's box as QLabel works it out: the contents less the margin, and for a framed
    // label without an indent of its own, half an "x" in from the aligned sides.
    QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    int indentation = indent();
    if (indentation < 0 && frameWidth() > 0) {
        indentation = xAdvance() / 2 - margin();
    }
    if (indentation > 0) {
        if (align & Qt::AlignLeft) box.setLeft(box.left() + indentation);
        if (align & Qt::AlignRight) box.setRight(box.right() - indentation);
        if (align & Qt::AlignTop) box.setTop(box.top() + indentation);
        if (align & Qt::AlignBottom) box.setBottom(box.bottom() - indentation);
    }
    if (!laidOut_ || laidText_ != text()) {
        laidText_ = text();
        QString lines = laidText_;
        lines.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
        lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
        laid_.setText(lines);
        laid_.setTextFormat(Qt::PlainText);
        laid_.prepare(QTransform(), font());
        laidOut_ = true;
    }
    const QSizeF size = laid_.size();
    // The laid-out text counts the font's leading below its last line too; QLabel places the
    // lines without it (a font with leading, as on Windows, would sit higher otherwise).
    const double height = size.height() - std::max(0.0, QFontMetricsF(font()).leading());
    double x = box.left();
    if (align & Qt::AlignRight) x = box.right() + 1 - size.width();
    if (align & Qt::AlignHCenter) x = box.left() + (box.width() - size.width()) / 2.0;
    double y = box.top();
    if (align & Qt::AlignBottom) y = box.bottom() + 1 - height;
    if (align & Qt::AlignVCenter) y = box.top() + (box.height() - height) / 2.0;
    painter.setClipRect(box);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawStaticText(QPointF(std::floor(x), std::floor(y)), laid_);
}

}  // namespace ts
