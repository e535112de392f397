/*
 * Draws an air-gap curve as a vector plot and lets a text document place such plots inline.
 * plotScale() fits the vertical axis to every value of the curve and its limits. drawGapPlot()
 * then paints, in order, the band between the limits, the grid with its figures, the envelope, the
 * mean, the limit lines, the frame and the legend. Every length is a multiple of a unit tied to
 * the area's width. GapPlotObject keeps the curves that add() was given and draws the one whose
 * index a document object names.
 */
#include "report/gap_plot.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace ts::report {

namespace {

/// Air gaps beyond a metre are no air gaps: drawn at the edge, never scaled to.
constexpr double kLargestDrawn = 1e6;

// Both plotScale() and y() pass values through here, so a value beyond a metre neither stretches
// the axis nor lands anywhere but at its edge.
double bounded(double v) {
    return std::clamp(v, -kLargestDrawn, kLargestDrawn);
}

/// 1, 2 or 5 times a power of ten, at least `rough`.
double niceStep(double rough) {
    // This catches zero, negative and NaN alike. For example, rough 37 gives power 10, and 10 and
    // 20 fall short, so the step is 50.
    if (!(rough > 0.0)) return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= rough) return m * power;
    }
    return 10.0 * power;
}

/// Runs of consecutive degrees where `has(i)` holds: [first, last] pairs.
template <typename Has>
std::vector<std::pair<int, int>> runs(Has has) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < kBins; ++i) {
        if (!has(i)) continue;
        // A bin directly after the run's end extends that run; any other starts a new one. For
        // example, bins 3, 4, 5 and 9 give {3,5} and {9,9}.
        if (!out.empty() && out.back().second == i - 1) {
            out.back().second = i;
        } else {
            out.push_back({i, i});
        }
    }
    return out;
}

}  // namespace

PlotScale plotScale(const GapCurve& curve) {
    // The bounds start inverted, so any one value sets both of them; with no value at all, low
    // stays above high.
    double low = HUGE_VAL;
    double high = -HUGE_VAL;
    auto take = [&](const std::optional<double>& v) {
        if (!v) return;
        low = std::min(low, bounded(*v));
        high = std::max(high, bounded(*v));
    };
    for (int i = 0; i < kBins; ++i) {
        take(curve.min[i]);
        take(curve.mean[i]);
        take(curve.max[i]);
    }
    take(curve.limitMin);
    take(curve.limitMax);
    // With nothing to scale to, the defaults of PlotScale (0 to 1, step 0.5) are used.
    if (low > high) return {};  // nothing to scale to
    // A flat curve would give a zero span and a division by zero in y(). For example, values all
    // at 200 become 199.5 to 200.5.
    if (high - low < 1.0) {
        low -= 0.5;
        high += 0.5;
    }
    const double margin = (high - low) * 0.08;
    PlotScale s;
    // Worked example: values from 150 to 250 give a margin of 8 and a rough step of 116 / 6 ≈
    // 19.3, so the step is 20. The axis then runs from floor(142 / 20) · 20 = 140 to ceil(258 /
    // 20) · 20 = 260.
    s.step = niceStep((high - low + 2 * margin) / 6.0);
    s.low = std::floor((low - margin) / s.step) * s.step;
    s.high = std::ceil((high + margin) / s.step) * s.step;
    return s;
}

void drawGapPlot(QPainter& p, const QRectF& area, const GapCurve& curve, const QLocale& locale) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double u = area.width() / 1000.0;  // one unit of a plot 1000 wide
    QFont font = p.font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(15 * u))));
    p.setFont(font);
    // Room is left for the figures on the left (70 units), the title and legend on top (34 units)
    // and the angle labels below (46 units).
    const QRectF plot(area.left() + 70 * u, area.top() + 34 * u, area.width() - 84 * u,
                      area.height() - 80 * u);
    const PlotScale s = plotScale(curve);
    const auto x = [&](double degrees) { return plot.left() + degrees / 360.0 * plot.width(); };
    const auto y = [&](double gap) {
        // Screen y grows downward, so the larger gaps are placed nearer the top.
        return plot.bottom() - (bounded(gap) - s.low) / (s.high - s.low) * plot.height();
    };
    const QPen grid(QColor(0xD8, 0xD8, 0xD8), 1 * u);
    const QPen text(QColor(0x30, 0x30, 0x30));

    // The band between the limits: the whole height where a side has none.
    if (curve.limitMin || curve.limitMax) {
        const double top = curve.limitMax ? y(*curve.limitMax) : plot.top();
        const double bottom = curve.limitMin ? y(*curve.limitMin) : plot.bottom();
        // The band is clipped to the frame.
        p.fillRect(QRectF(QPointF(plot.left(), std::max(top, plot.top())),
                          QPointF(plot.right(), std::min(bottom, plot.bottom()))),
                   QColor::fromRgb(kPlotBandColour));
    }
    // Grid and figures.
    p.setPen(grid);
    // Rounding absorbs floating error in the quotient. For example, 140 to 260 by 20 gives 6
    // steps, which is 7 lines.
    const int steps = static_cast<int>(std::lround((s.high - s.low) / s.step));
    for (int i = 0; i <= steps; ++i) {
        const double v = s.low + i * s.step;
        p.setPen(grid);
        p.drawLine(QPointF(plot.left(), y(v)), QPointF(plot.right(), y(v)));
        p.setPen(text);
        // A step below 1 is 0.5 or smaller; these figures need one decimal.
        const int decimals = s.step < 1.0 ? 1 : 0;
        QString figure = locale.toString(v, 'f', decimals);
        // With the group separator removed, 1000 reads as one figure and not as "1,000".
        figure.remove(locale.groupSeparator());
        p.drawText(QRectF(area.left(), y(v) - 10 * u, 62 * u, 20 * u),
                   Qt::AlignRight | Qt::AlignVCenter, figure);
    }
    // A line every 45 degrees, including 360 at the right edge.
    for (int degrees = 0; degrees <= 360; degrees += 45) {
        p.setPen(grid);
        p.drawLine(QPointF(x(degrees), plot.top()), QPointF(x(degrees), plot.bottom()));
        p.setPen(text);
        p.drawText(QRectF(x(degrees) - 40 * u, plot.bottom() + 4 * u, 80 * u, 20 * u),
                   Qt::AlignHCenter | Qt::AlignTop, QString::number(degrees) + QChar(0x00B0));
    }
    p.drawText(QRectF(area.left(), area.top(), 400 * u, 24 * u), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Air gap (\u00B5m)"));
    p.drawText(QRectF(plot.right() - 300 * u, plot.bottom() + 26 * u, 300 * u, 20 * u),
               Qt::AlignRight | Qt::AlignTop, QStringLiteral("Angle (\u00B0)"));

    if (curve.empty()) {
        p.drawText(plot, Qt::AlignCenter, QStringLiteral("No air gap was measured."));
    } else {
        // The envelope: from the largest gap of each degree down to its smallest.
        for (const auto& [first, last] :
             runs([&](int i) { return curve.min[i] && curve.max[i]; })) {
            // Each degree i spans x(i) to x(i+1). The top edge follows the largest gaps from left
            // to right and the bottom edge follows the smallest gaps back, closing into one filled
            // shape for each run.
            QPolygonF shape;
            for (int i = first; i <= last; ++i) {
                shape << QPointF(x(i), y(*curve.max[i])) << QPointF(x(i + 1), y(*curve.max[i]));
            }
            for (int i = last; i >= first; --i) {
                shape << QPointF(x(i + 1), y(*curve.min[i])) << QPointF(x(i), y(*curve.min[i]));
            }
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgb(kPlotEnvelopeColour));
            p.drawPolygon(shape);
        }
        // The mean through the middle of each degree; a lone degree is a short dash.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgb(kPlotMeanColour), 2.5 * u, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        for (const auto& [first, last] : runs([&](int i) { return curve.mean[i].has_value(); })) {
            QPolygonF line;
            // A single point draws nothing, so a lone degree gets a dash across its own width.
            if (first == last) {
                line << QPointF(x(first), y(*curve.mean[first]))
                     << QPointF(x(first + 1), y(*curve.mean[first]));
            }
            // The mean sits at the middle of each degree.
            for (int i = first; first != last && i <= last; ++i) {
                line << QPointF(x(i + 0.5), y(*curve.mean[i]));
            }
            p.drawPolyline(line);
        }
    }
    // The limits over everything else.
    p.setPen(QPen(QColor::fromRgb(kPlotLimitColour), 1.5 * u, Qt::DashLine));
    // The limit lines are drawn after the curves, so the curves never hide them.
    for (const auto& limit : {curve.limitMin, curve.limitMax}) {
        if (limit) p.drawLine(QPointF(plot.left(), y(*limit)), QPointF(plot.right(), y(*limit)));
    }
    p.setPen(QPen(Qt::black, 1 * u));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);

    // Legend, top right.
    struct Key {
        QRgb colour;
        const char* text;
        bool line;
    };
    const Key keys[] = {{kPlotMeanColour, "mean", true},
                        {kPlotEnvelopeColour, "smallest to largest", false},
                        {kPlotLimitColour, "limits", true}};
    // There are three keys of 190 units each, so the legend starts 560 units left of the frame's
    // right edge.
    double left = plot.right() - 560 * u;
    for (const Key& k : keys) {
        const QRectF swatch(left, area.top() + 6 * u, 24 * u, 12 * u);
        if (k.line) {
            p.setPen(QPen(QColor::fromRgb(k.colour), 2.5 * u,
                          k.colour == kPlotLimitColour ? Qt::DashLine : Qt::SolidLine));
            p.drawLine(QPointF(swatch.left(), swatch.center().y()),
                       QPointF(swatch.right(), swatch.center().y()));
        } else {
            p.fillRect(swatch, QColor::fromRgb(k.colour));
        }
        p.setPen(text);
        p.drawText(QRectF(swatch.right() + 6 * u, area.top(), 170 * u, 24 * u),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(k.text));
        left += 190 * u;
    }
    p.restore();
}

QSizeF GapPlotObject::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
    // A property the format lacks reads as 0, which gives an object of zero size.
    return {format.doubleProperty(kWidthProperty), format.doubleProperty(kHeightProperty)};
}

void GapPlotObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                               const QTextFormat& format) {
    const int curve = format.intProperty(kCurveProperty);
    // An index that add() never gave draws nothing, leaving the object's space blank.
    if (curve < 0 || curve >= static_cast<int>(curves_.size())) return;
    drawGapPlot(*painter, rect, curves_[static_cast<std::size_t>(curve)], locale_);
}

}  // namespace ts::report
