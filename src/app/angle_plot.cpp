#include "app/angle_plot.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

namespace ts {

namespace {

constexpr int kLeft = 52;    // room for the value labels
constexpr int kRight = 18;   // room for the last angle label
constexpr int kTop = 20;     // room for the title
constexpr int kBottom = 20;  // room for the angle labels

const QColor kEnvelope(0x60, 0x80, 0xD0);
const QColor kMean(0x00, 0x00, 0x80);
const QColor kBand(0xD8, 0xF4, 0xD8);
const QColor kLimit(0xD0, 0x00, 0x00);
const QColor kUnread(0xE4, 0xE4, 0xE4);
const QColor kNeedle(0xFF, 0x80, 0x40);
const QColor kPrevious(0xB8, 0xB8, 0xB8);
const QColor kTarget(0x00, 0xA0, 0x00);

/// A step of 1, 2 or 5 times a power of ten that cuts `span` into the number of parts closest
/// to `parts` (the next larger step alone could leave a single labelled line).
double niceStep(double span, int parts) {
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double best = power;
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (std::fabs(span / (m * power) - parts) < std::fabs(span / best - parts)) {
            best = m * power;
        }
    }
    return best;
}

}  // namespace

AnglePlot::AnglePlot(QString title, QString unit, int decimals, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), unit_(std::move(unit)), decimals_(decimals) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AnglePlot::setData(const AnglePlotData& data) {
    if (data == data_) return;
    AnglePlotData same = data;
    same.presentAngle = data_.presentAngle;
    const bool onlyTheShaftMoved = same == data_;
    const std::optional<double> before = data_.presentAngle;
    data_ = data;
    if (!onlyTheShaftMoved) {
        update();
        return;
    }
    // Only the shaft's marker moved (between checks, as the shaft turns): the strips where it
    // was and where it is are painted anew, not the whole plot.
    const int areaWidth = std::max(width() - kLeft - kRight, 1);
    for (const std::optional<double>& angle : {before, data_.presentAngle}) {
        if (!angle) continue;
        const int x = kLeft + static_cast<int>(std::lround(*angle * areaWidth / 360.0));
        update(QRect(x - 3, 0, 7, height()));
    }
}

std::pair<double, double> AnglePlot::valueRange() const {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const auto& bin : data_.bins) {
        if (!bin) continue;
        lo = std::min(lo, bin->min);
        hi = std::max(hi, bin->max);
    }
    for (const auto& limit : {data_.bandLow, data_.bandHigh}) {
        if (!limit) continue;
        lo = std::min(lo, *limit);
        hi = std::max(hi, *limit);
    }
    for (const auto& mean : data_.previous) {
        if (!mean) continue;
        lo = std::min(lo, *mean);
        hi = std::max(hi, *mean);
    }
    if (!std::isfinite(lo)) return {0.0, 100.0};
    const double margin = std::max((hi - lo) * 0.1, std::max(std::fabs(hi) * 0.01, 1.0));
    return {lo - margin, hi + margin};
}

void AnglePlot::paintEvent(QPaintEvent*) {
    ++paintings_;
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect area(kLeft, kTop, std::max(width() - kLeft - kRight, 1),
                     std::max(height() - kTop - kBottom, 1));
    const auto [lo, hi] = valueRange();
    const double xPerDegree = area.width() / 360.0;
    auto yOf = [&](double v) { return area.bottom() - (v - lo) / (hi - lo) * area.height(); };
    auto xOf = [&](double degrees) { return area.left() + degrees * xPerDegree; };

    // The band the limits allow, and the limits themselves.
    if (data_.bandLow || data_.bandHigh) {
        const double top = data_.bandHigh ? yOf(*data_.bandHigh) : area.top();
        const double bottom = data_.bandLow ? yOf(*data_.bandLow) : area.bottom();
        p.fillRect(QRectF(area.left(), top, area.width(), bottom - top), kBand);
    }

    // One pixel column at a time: the bins it covers, reduced to their least and largest
    // value, or shaded when none of them has been read.
    const int columns = area.width();
    QPainterPath mean;
    bool meanOpen = false;
    for (int x = 0; x < columns; ++x) {
        const int first = std::clamp(static_cast<int>(std::floor(x / xPerDegree)), 0, 359);
        const int last =
            std::clamp(static_cast<int>(std::ceil((x + 1) / xPerDegree)) - 1, first, 359);
        std::optional<AnglePlotData::Span> column;
        double meanSum = 0.0;
        int read = 0;
        for (int b = first; b <= last; ++b) {
            const auto& bin = data_.bins[static_cast<std::size_t>(b)];
            if (!bin) continue;
            if (!column) {
                column = *bin;
            } else {
                column->min = std::min(column->min, bin->min);
                column->max = std::max(column->max, bin->max);
            }
            meanSum += bin->mean;
            ++read;
        }
        const int px = area.left() + x;
        if (!column) {
            p.fillRect(QRect(px, area.top(), 1, area.height()), kUnread);
            meanOpen = false;
            continue;
        }
        p.setPen(QPen(kEnvelope, 1));
        const double top = yOf(column->max);
        const double bottom = yOf(column->min);
        p.drawLine(QPointF(px + 0.5, top), QPointF(px + 0.5, std::max(bottom, top + 1.0)));
        const QPointF at(px + 0.5, yOf(meanSum / read));
        if (meanOpen) {
            mean.lineTo(at);
        } else {
            mean.moveTo(at);
            meanOpen = true;
        }
    }
    // The check before, faintly, over the shading of what this one has not read: its means as
    // a line broken where it read nothing.
    {
        QPainterPath before;
        bool open = false;
        for (int b = 0; b < mounting::kBinCount; ++b) {
            const auto& mean = data_.previous[static_cast<std::size_t>(b)];
            if (!mean) {
                open = false;
                continue;
            }
            const QPointF at(xOf(b + 0.5), yOf(*mean));
            if (open) {
                before.lineTo(at);
            } else {
                before.moveTo(at);
                open = true;
            }
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kPrevious, 2));
        p.drawPath(before);
        p.setRenderHint(QPainter::Antialiasing, false);
    }

    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kMean, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mean);
    p.setRenderHint(QPainter::Antialiasing, false);

    QPen limitPen(kLimit, 1, Qt::DashLine);
    p.setPen(limitPen);
    for (const auto& limit : {data_.bandLow, data_.bandHigh}) {
        if (limit)
            p.drawLine(QPointF(area.left(), yOf(*limit)), QPointF(area.right(), yOf(*limit)));
    }

    // Axes, grid and labels.
    const QLocale locale = QLocale::system();
    p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1, Qt::DotLine));
    const QFontMetrics fm = fontMetrics();
    for (int d = 0; d <= 360; d += 45) {
        const double x = xOf(d);
        p.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 1, Qt::DotLine));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        p.setPen(Qt::black);
        const QString label = QString::number(d) + QChar(0x00B0);
        p.drawText(QPointF(x - fm.horizontalAdvance(label) / 2.0, area.bottom() + fm.ascent() + 3),
                   label);
    }
    const double step = niceStep(hi - lo, 4);
    for (double v = std::ceil(lo / step) * step; v <= hi; v += step) {
        const double y = yOf(v);
        p.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 1, Qt::DotLine));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(Qt::black);
        const QString label = locale.toString(v, 'f', decimals_);
        p.drawText(
            QPointF(area.left() - 4 - fm.horizontalAdvance(label), y + fm.ascent() / 2.0 - 1),
            label);
    }
    p.setPen(Qt::black);
    p.drawRect(area.adjusted(0, 0, -1, -1));
    const QString unit = unit_.isEmpty() ? QString() : QStringLiteral(" (") + unit_ + QChar(')');
    const QString title = title_ + unit + QStringLiteral(" against the angle");
    p.drawText(QPointF(area.left(), kTop - 5), title);
    QString legend =
        QStringLiteral("least to largest in each degree, the line their means; grey: not read");
    if (std::any_of(data_.previous.begin(), data_.previous.end(),
                    [](const auto& mean) { return mean.has_value(); })) {
        legend += QStringLiteral("; light: the check before");
    }
    // The legend keeps clear of the title: in a narrow plot its first part goes, then its end.
    const int room = area.width() - fm.horizontalAdvance(title) - 12;
    if (fm.horizontalAdvance(legend) > room) legend = legend.mid(legend.indexOf(QChar(';')) + 2);
    legend = fm.elidedText(legend, Qt::ElideRight, std::max(room, 0));
    p.setPen(QColor(0x70, 0x70, 0x70));
    p.drawText(QPointF(area.right() - fm.horizontalAdvance(legend), kTop - 5), legend);

    // Where the fitter is to work, and where the shaft is now.
    if (data_.targetAngle) {
        p.setPen(QPen(kTarget, 2, Qt::DashLine));
        const double x = xOf(*data_.targetAngle);
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    if (data_.presentAngle) {
        p.setPen(QPen(kNeedle, 2));
        const double x = xOf(*data_.presentAngle);
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
}

}  // namespace ts
