/*
 * Draws a live mounting gauge: a horizontal air-gap scale in micrometres, a signal-level scale,
 * then wrapped text lines. setData stores a new GaugeData and schedules a repaint only when it
 * differs, and paintEvent works from that stored data alone, counting each painting in paintings_.
 * Both scales go through drawScale, which shades the allowed band, marks the nominal value and
 * places the reading as a marker. When the data carries a quiet text, the markers are left out and
 * that text is the only line shown.
 */
#include "app/gap_gauge.h"

#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "mounting/live_advice.h"

namespace ts {

namespace {

const QColor kBand(0xB8, 0xE8, 0xB8);
const QColor kOutside(0xF4, 0xD0, 0xD0);
const QColor kScale(0xF2, 0xF2, 0xF2);
const QColor kMarker(0x00, 0x00, 0x80);
const QColor kNominal(0x00, 0x80, 0x00);
constexpr int kBarHeight = 16;
constexpr int kMargin = 6;

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

/// One horizontal scale: `low` to `high` across the widget, the band between the limits
/// shaded, the value as a marker.
void drawScale(QPainter& p, const QRect& bar, double low, double high,
               std::optional<double> bandLow, std::optional<double> bandHigh,
               std::optional<double> nominal, std::optional<double> value) {
    auto xOf = [&](double v) {
        // Values outside low..high are clamped to the bar's ends. With low 50 and high 350, a
        // value of 200 lands halfway across. Both callers give a range of at least 50, so the
        // division is defined.
        return bar.left() + std::clamp((v - low) / (high - low), 0.0, 1.0) * bar.width();
    };
    // With only one limit, the band reaches the bar's edge on the other side. The whole bar is
    // first painted in the outside colour and the band is laid over it.
    const bool banded = bandLow || bandHigh;
    p.fillRect(bar, banded ? kOutside : kScale);
    if (banded) {
        const double from = bandLow ? xOf(*bandLow) : bar.left();
        const double to = bandHigh ? xOf(*bandHigh) : bar.right();
        p.fillRect(QRectF(from, bar.top(), to - from, bar.height()), kBand);
    }
    if (nominal) {
        p.setPen(QPen(kNominal, 2, Qt::DashLine));
        const double x = xOf(*nominal);
        // The dashed nominal line reaches 3 px beyond the bar above and below.
        p.drawLine(QPointF(x, bar.top() - 3), QPointF(x, bar.bottom() + 3));
    }
    p.setPen(QColor(0x90, 0x90, 0x90));
    p.setBrush(Qt::NoBrush);
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    if (value) {
        const double x = xOf(*value);
        p.setPen(Qt::NoPen);
        p.setBrush(kMarker);
        // The marker is 4 px wide, centred on the value, and reaches 4 px past the bar on each
        // side.
        p.drawRect(QRectF(x - 2, bar.top() - 4, 4, bar.height() + 8));
    }
}

}  // namespace

GapGauge::GapGauge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GapGauge::setData(const GaugeData& data) {
    // Equal data asks for no repaint, so repeated identical updates cost no painting.
    if (data == data_) return;
    data_ = data;
    update();
}

QStringList GapGauge::lines() const {
    const QLocale locale = QLocale::system();
    const std::string point = locale.decimalPoint().toStdString();
    const GaugeData& d = data_;
    QStringList out;
    // A quiet text replaces every other line.
    if (!d.quiet.isEmpty()) {
        out << d.quiet;
        return out;
    }
    out << QStringLiteral("Air gap now: ") +
               (d.gapUm ? locale.toString(*d.gapUm, 'f', 1) + QStringLiteral(" \u00B5m")
                        : QStringLiteral("-"));
    out << QStringLiteral("Signal level now: ") +
               (d.signalLevel ? QString::number(*d.signalLevel) : QStringLiteral("-"));
    out << text(mounting::liveReadheadLine(d.gapUm, d.nominalUm, point));
    if (d.ring && d.angle) out << text(mounting::angleGuidance(*d.angle, *d.ring, point));
    return out;
}

void GapGauge::paintEvent(QPaintEvent*) {
    ++paintings_;
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QFontMetrics fm = fontMetrics();
    const GaugeData& d = data_;
    const int width = std::max(this->width() - 2 * kMargin, 10);
    int y = kMargin;

    // The air gap: a scale round the band and the nominal gap, wide enough for the value.
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QPointF(kMargin, y + fm.ascent()), QStringLiteral("Air gap (\u00B5m)"));
    y += fm.height() + 4;
    // The scale spans whichever of the two limits, the nominal gap and the reading are present.
    // With none of them, 0 to 500 is used.
    double low = 1e300;
    double high = -1e300;
    for (const auto& v : {d.limits.gapMinUm, d.limits.gapMaxUm, d.nominalUm, d.gapUm}) {
        if (!v) continue;
        low = std::min(low, *v);
        high = std::max(high, *v);
    }
    if (low > high) {
        low = 0.0;
        high = 500.0;
    }
    // The padding is a quarter of the span, and at least 25. Limits of 100 and 300 give a scale of
    // 50 to 350, and a single value of 200 gives 175 to 225.
    const double margin = std::max((high - low) * 0.25, 25.0);
    drawScale(p, QRect(kMargin, y, width, kBarHeight), low - margin, high + margin,
              d.limits.gapMinUm, d.limits.gapMaxUm, d.nominalUm,
              d.quiet.isEmpty() ? d.gapUm : std::nullopt);
    y += kBarHeight + 6;

    // The signal level: from none to twice its least, or to what it reads.
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QPointF(kMargin, y + fm.ascent()), QStringLiteral("Signal level"));
    y += fm.height() + 4;
    const double least = d.limits.signalMin ? *d.limits.signalMin : 0.0;
    // For example, a least level of 60 and a reading of 200 give max(120, 250, 100) = 250. The top
    // is never below 100.
    const double top = std::max({least * 2.0, d.signalLevel ? *d.signalLevel * 1.25 : 0.0, 100.0});
    drawScale(
        p, QRect(kMargin, y, width, kBarHeight), 0.0, top,
        d.limits.signalMin ? std::optional<double>(least) : std::nullopt, std::nullopt,
        std::nullopt,
        d.signalLevel && d.quiet.isEmpty() ? std::optional<double>(*d.signalLevel) : std::nullopt);
    y += kBarHeight + 8;

    p.setPen(palette().color(QPalette::WindowText));
    for (const QString& line : lines()) {
        const QRect box(kMargin, y, width, height() - y);
        // boundingRect measures the wrapped height of the line, so the next line starts 2 px below
        // it.
        const QRect used = p.boundingRect(box, Qt::TextWordWrap, line);
        p.drawText(box, Qt::TextWordWrap, line);
        y += used.height() + 2;
    }
}

}  // namespace ts
