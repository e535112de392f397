/*
 * Draws each shown series of the trend model in a horizontal lane of its own, under a line of
 * hints or cursor readings and above a time axis of wall-clock labels. refresh() reduces the
 * history to one column per pixel of plot width, and prepare() records what a painting would show
 * in a Shown snapshot. redraw() compares that snapshot with shown_ and asks for no painting, for a
 * partial one (scroll the pixels and repaint the newest columns and the texts), or for a whole
 * one. paintEvent() copies a cached background of lane frames and titles, then paints each part of
 * the region. Wheel, drag and mouse movement change the model's view or the cursor and ask for a
 * whole painting.
 */
#include "app/trend_plot.h"

#include <QDateTime>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

namespace ts {

using trend::Series;

namespace {

/// Decimals a series' values are shown with; its mean gets one more.
int decimalsOf(Series s) {
    // Every series other than these two is shown in whole numbers.
    switch (s) {
        case Series::Angle:
            return 2;
        case Series::AirGap:
            return 1;
        default:
            return 0;
    }
}

// Uses the system locale, so 12.5 with one decimal reads "12.5" or "12,5" as the user's settings
// have it.
QString shown(double v, int decimals) {
    return QLocale::system().toString(v, 'f', decimals);
}

// "name (unit)", or the bare name for a series without a unit.
QString titleOf(Series s) {
    const std::string_view name = trend::seriesName(s);
    const std::string_view unit = trend::seriesUnit(s);
    QString t = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (!unit.empty()) {
        t += QStringLiteral(" (") +
             QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size())) +
             QStringLiteral(")");
    }
    return t;
}

/// A round step (1, 2 or 5 times a power of ten) of at least `least`.
double roundStep(double least) {
    // Example: least 0.37 gives power 0.1; 0.1 and 0.2 are too small, so 0.5 is returned. Since
    // power ≤ least < 10·power, the loop returns by m = 10 for any finite positive least.
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= least) return m * power;
    }
    return 10.0 * power;
}

/// A step between time labels of at least `leastMs`, from a list of round steps.
std::int64_t labelStep(double leastMs) {
    // Example: labels at least 90 columns of 50 ms apart need 4500 ms, which gives 5000. Anything
    // beyond an hour stays at an hour.
    static constexpr std::int64_t steps[] = {
        100,    200,    500,     1'000,   2'000,   5'000,     10'000,    15'000,
        30'000, 60'000, 120'000, 300'000, 600'000, 1'200'000, 1'800'000, 3'600'000};
    for (std::int64_t s : steps) {
        if (s >= leastMs) return s;
    }
    return 3'600'000;
}

}  // namespace

// The colour of a series' title and line; any other value falls through to black.
QColor seriesColour(Series s) {
    switch (s) {
        case Series::Speed:
            return QColor(0x00, 0x00, 0x80);
        case Series::Temperature:
            return QColor(0xC0, 0x30, 0x00);
        case Series::SignalLevel:
            return QColor(0x00, 0x80, 0x00);
        case Series::AirGap:
            return QColor(0x80, 0x00, 0x80);
        case Series::Angle:
            return QColor(0x00, 0x70, 0xA0);
    }
    return Qt::black;
}

TrendPlot::TrendPlot(TrendModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // Moves arrive without a button held, so the cursor line and readings follow the pointer.
    setMouseTracking(true);
    // Every painted part is first covered by the background pixmap, so Qt need not clear it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 240);
    setCursor(Qt::CrossCursor);
}

int TrendPlot::plotWidth() const {
    // At least 1, so the column range and the division in mouseMoveEvent() stay defined when the
    // widget is narrower than its margins.
    return std::max(1, width() - kLeftMargin - kRightMargin);
}

const trend::ColumnRange& TrendPlot::refresh() {
    // One column per pixel, ending at the newest sample; the reduction is brought up to date from
    // the history for those columns.
    model_.reduction.update(model_.history, model_.view.columns(plotWidth(), model_.newestMs()));
    return model_.reduction.range();
}

std::int64_t TrendPlot::timeAtX(int x) const {
    const trend::ColumnRange r = model_.view.columns(plotWidth(), model_.newestMs());
    // The pixel's column, taken at its middle. Example: first 1000, 100 ms per column, three
    // pixels into the plot gives 1003.5 × 100 = 100350 ms.
    const double column = static_cast<double>(r.first + (x - kLeftMargin)) + 0.5;
    return static_cast<std::int64_t>(std::floor(column * r.columnMs));
}

int TrendPlot::xAtTime(std::int64_t timeMs) const {
    const trend::ColumnRange r = model_.view.columns(plotWidth(), model_.newestMs());
    // The inverse of timeAtX(), through the column that holds the time.
    return kLeftMargin + static_cast<int>(trend::columnOf(timeMs, r.columnMs) - r.first);
}

QString TrendPlot::clockText(std::int64_t timeMs, bool milliseconds) const {
    // Times are counted from the model's zero; adding epochMsAtZero makes them wall-clock times.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(model_.epochMsAtZero + timeMs);
    return at.toString(milliseconds ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

// Statistics of the reduced columns in view, with the mean shown one decimal finer than the
// values.
QString TrendPlot::statisticsText(Series s) const {
    const int d = decimalsOf(s);
    if (s == Series::Angle) {
        // An angle's: the smallest arc that holds the values, across 0° where it must.
        const trend::AngleStatistics st = trend::angleStatisticsOf(model_.reduction.series(s));
        if (st.count == 0) return QStringLiteral("no values");
        if (st.allRound) return QStringLiteral("all round the turn: no arc, no mean");
        return QStringLiteral("from %1 to %2   mean %3   p-p %4")
            .arg(shown(st.from, d), shown(st.to, d),
                 st.mean ? shown(*st.mean, d + 1) : QStringLiteral("-"), shown(st.peakToPeak, d));
    }
    const trend::SeriesStatistics st = trend::statisticsOf(model_.reduction.series(s));
    if (st.count == 0) return QStringLiteral("no values");
    return QStringLiteral("min %1   max %2   mean %3   p-p %4")
        .arg(shown(st.min, d), shown(st.max, d), shown(st.mean, d + 1), shown(st.peakToPeak(), d));
}

QString TrendPlot::cursorText(int x) const {
    // Empty outside the plot's columns, or while no reply has come.
    if (x < kLeftMargin || x >= kLeftMargin + plotWidth() || model_.history.empty()) return {};
    const std::int64_t t = timeAtX(x);
    const trend::ColumnRange r = model_.view.columns(plotWidth(), model_.newestMs());
    // The time at the view's left edge, which valueAt() is given together with the cursor's time.
    const auto leftEdge = static_cast<std::int64_t>(std::floor(r.first * r.columnMs));
    QString text = clockText(t, true);
    for (Series s : trend::kAllSeries) {
        if (!model_.isShown(s)) continue;
        const std::string_view name = trend::seriesName(s);
        const std::optional<float> v = trend::valueAt(model_.history, s, t, leftEdge);
        text += QStringLiteral("   ") +
                QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                QStringLiteral(": ") + (v ? shown(*v, decimalsOf(s)) : QStringLiteral("-"));
    }
    return text;
}

const QStaticText& TrendPlot::laidOut(QPainter& p, const QString& text) {
    // The whole cache is dropped past 400 entries, which bounds it while statistics texts keep
    // changing.
    if (texts_.size() > 400) texts_.clear();
    auto it = texts_.find(text);
    if (it == texts_.end()) {
        QStaticText laid(text);
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        // Laid out in the painter's font at the first use of the text; later uses of the same text
        // reuse it.
        laid.prepare(QTransform(), p.font());
        it = texts_.insert(text, laid);
    }
    return *it;
}

// Places the cached text as the alignment asks within the box, rounded to whole pixels.
void TrendPlot::drawText(QPainter& p, const QRect& box, Qt::Alignment align, const QString& text) {
    const QStaticText& laid = laidOut(p, text);
    const QSizeF size = laid.size();
    double x = box.left();
    if (align & Qt::AlignRight) x = box.right() + 1 - size.width();
    if (align & Qt::AlignHCenter) x = box.left() + (box.width() - size.width()) / 2;
    double y = box.top();
    if (align & Qt::AlignBottom) y = box.bottom() + 1 - size.height();
    if (align & Qt::AlignVCenter) y = box.top() + (box.height() - size.height()) / 2;
    p.drawStaticText(QPointF(std::round(x), std::round(y)), laid);
}

std::vector<Series> TrendPlot::lanes() const {
    // The shown series in kAllSeries order; a series' position here is its lane's index.
    std::vector<Series> out;
    for (Series s : trend::kAllSeries) {
        if (model_.isShown(s)) out.push_back(s);
    }
    return out;
}

QRect TrendPlot::laneRect(int i, int count) const {
    // The space between the top line and the axis is split evenly. Example: 300 pixels for three
    // lanes gives lanes 100 apart, each drawn 96 tall to leave a gap.
    const int laneHeight = (height() - kBottomAxis - kTopLine) / std::max(1, count);
    return QRect(kLeftMargin, kTopLine + i * laneHeight, plotWidth(), laneHeight - 4);
}

void TrendPlot::paintBackground() {
    // Made in device pixels, so the lane frames and titles stay sharp on scaled screens.
    const qreal ratio = devicePixelRatioF();
    background_ = QPixmap(size() * ratio);
    background_.setDevicePixelRatio(ratio);
    background_.fill(Qt::white);
    // Recorded so paintEvent() makes the background again when the shown series change.
    backgroundShown_ = model_.shown;
    QPainter p(&background_);
    p.setFont(font());
    const std::vector<Series> shown = lanes();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QRect lane = laneRect(static_cast<int>(i), static_cast<int>(shown.size()));
        p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 0));
        p.drawRect(lane.adjusted(0, 0, -1, -1));
        p.setPen(seriesColour(shown[i]));
        drawText(p, lane.adjusted(4, 1, -4, -1), Qt::AlignLeft | Qt::AlignTop, titleOf(shown[i]));
    }
}

TrendPlot::Scale TrendPlot::scaleOf(Series s, const trend::SeriesStatistics& st) {
    // Angles always span the full turn.
    if (s == Series::Angle) return Scale{0.0, 360.0};
    // The scale's ends are round numbers around the visible values, so they stay put while
    // the values move within them.
    const double min = st.count > 0 ? st.min : 0.0;
    const double max = st.count > 0 ? st.max : 1.0;
    // Example: values 12.3 to 17.9 with no decimals: (17.9 − 12.3) / 4 = 1.4 rounds up to a step
    // of 2, so the scale runs from 12 to 18. The least step is one unit of the last decimal shown.
    const double step = roundStep(std::max((max - min) / 4.0, std::pow(10.0, -decimalsOf(s))));
    Scale scale{std::floor(min / step) * step, std::ceil(max / step) * step};
    // A flat series, such as all values 20 with step 1, would give a scale of zero height; it
    // becomes 19 to 21.
    if (scale.hi - scale.lo < step * 2) {
        scale.lo -= step;
        scale.hi += step;
    }
    return scale;
}

TrendPlot::Shown TrendPlot::prepare() {
    refresh();
    // The statistics lines, renewed when the view changed or a fifth of a second passed.
    const trend::ColumnRange& range = model_.reduction.range();
    // A live view that moved both ends by the same count is not "moved". Example: from 100–499 to
    // 103–502 it is not, and the statistics are then renewed only every 200 ms. A paused view
    // counts as moved at every call.
    const bool moved =
        range.columnMs != statisticsRange_.columnMs ||
        range.first != statisticsRange_.first + (range.last - statisticsRange_.last) ||
        !model_.view.live();
    if (moved || !statisticsAge_.isValid() || statisticsAge_.elapsed() >= 200) {
        for (Series s : trend::kAllSeries) {
            statistics_[static_cast<std::size_t>(s)] = statisticsText(s);
        }
        statisticsAge_.start();
    }
    statisticsRange_ = range;

    // Everything redraw() compares: when two snapshots agree, a painting would show the same
    // pixels.
    Shown now;
    now.valid = true;
    now.size = size();
    now.series = model_.shown;
    now.range = range;
    now.rebuilds = model_.reduction.rebuilds();
    now.empty = model_.history.empty();
    now.newestColumn = range.last;
    const std::vector<Series> shownSeries = lanes();
    for (std::size_t i = 0; i < shownSeries.size(); ++i) {
        const Series s = shownSeries[i];
        const auto at = static_cast<std::size_t>(s);
        const trend::SeriesColumns& series = model_.reduction.series(s);
        now.scales[at] = scaleOf(s, trend::statisticsOf(series));
        if (series.columns().empty()) continue;
        const trend::Column& newest = series.columns().back();
        // The oldest of the shown series' newest columns, where redraw() starts repainting.
        now.newestColumn = std::min(now.newestColumn, newest.index);
        const QRect lane = laneRect(static_cast<int>(i), static_cast<int>(shownSeries.size()));
        // The newest column's rows, its index and the column count, so a change in the newest
        // column alone is seen.
        now.tails[at] = Tail{series.columns().size(), newest.index,
                             static_cast<int>(rowOf(now.scales[at], lane, newest.firstValue())),
                             static_cast<int>(rowOf(now.scales[at], lane, newest.secondValue())),
                             newest.joinsPrevious};
    }
    return now;
}

double TrendPlot::rowOf(const Scale& scale, const QRect& lane, float value) {
    // The lane's bottom row stands for lo, and its top row for hi. Example: top 10 and height 100
    // give bottom 109, and hi lands on 109 − 99 = 10.
    const double perUnit = (lane.height() - 1) / (scale.hi - scale.lo);
    return std::round(lane.bottom() - (value - scale.lo) * perUnit);
}

void TrendPlot::paintWhole() {
    // The next paintEvent() prepares a new snapshot rather than trusting shown_.
    wholePending_ = true;
    update();
}

QRect TrendPlot::lanesArea() const {
    // With no lanes shown, the area of a single lane.
    const int count = std::max<int>(1, static_cast<int>(lanes().size()));
    const QRect first = laneRect(0, count);
    const QRect last = laneRect(count - 1, count);
    return QRect(first.topLeft(), last.bottomRight());
}

// Returns whether any painting was asked for.
bool TrendPlot::redraw() {
    if (wholePending_ || !shown_.valid) {
        paintWhole();
        return true;
    }
    // Copied before prepare(), which may renew the statistics texts.
    const std::array<QString, trend::kSeriesCount> statisticsBefore = statistics_;
    const Shown now = prepare();
    const Shown& was = shown_;
    const std::int64_t shift = now.range.first - was.range.first;
    // Nothing that is painted differs: no painting at all.
    if (!cursorX_ && statistics_ == statisticsBefore && now.size == was.size &&
        now.series == was.series && now.range == was.range && now.rebuilds == was.rebuilds &&
        now.empty == was.empty && now.scales == was.scales && now.tails == was.tails) {
        return false;
    }
    // Moving the pixels needs them as painted, and the same scales and columns on both sides.
    const bool whole = (partPending_ && shift != 0) || cursorX_ || !model_.view.live() ||
                       devicePixelRatioF() != 1.0 || now.size != was.size ||
                       now.series != was.series || now.range.columnMs != was.range.columnMs ||
                       now.range.width() != was.range.width() || now.rebuilds != was.rebuilds ||
                       now.empty != was.empty || now.scales != was.scales || shift < 0 ||
                       shift > plotWidth() / 4;
    if (whole) {
        paintWhole();
        return true;
    }
    const QRect area = lanesArea();
    const int lineHeight = fontMetrics().lineSpacing() + 2;
    auto texts = [&] {
        const std::vector<Series> shownSeries = lanes();
        const int count = static_cast<int>(shownSeries.size());
        for (int i = 0; i < count; ++i) {
            const QRect lane = laneRect(i, count);
            update(QRect(lane.left(), lane.top(), lane.width(), lineHeight));
        }
    };
    if (shift > 0) {
        const int dx = static_cast<int>(shift);
        // One column per pixel, so a shift of n columns moves the lanes n pixels left.
        scroll(-dx, 0, area);
        // The frame's left edge, which stays where it is, and what the titles, statistics
        // and time labels show. (The right edge lies in the newest columns, below.)
        update(QRect(area.left(), area.top(), 4, area.height()));
        update(QRect(0, height() - kBottomAxis, width(), kBottomAxis));
        texts();
    } else if (statistics_ != statisticsBefore) {
        texts();
    }
    // The columns the replies since the last drawing changed, and the line into them.
    const int from = area.left() + static_cast<int>(was.newestColumn - now.range.first) - 3;
    if (from <= area.right()) {
        update(QRect(std::max(from, area.left()), area.top(),
                     area.right() + 1 - std::max(from, area.left()), area.height()));
    }
    // Only the partial path stores the snapshot here; a whole painting stores it in paintEvent().
    shown_ = now;
    partPending_ = true;
    return true;
}

void TrendPlot::paintEvent(QPaintEvent* event) {
    // Remade when the size, the pixel ratio or the shown series changed.
    if (background_.isNull() || background_.size() != size() * devicePixelRatioF() ||
        backgroundShown_ != model_.shown) {
        paintBackground();
    }
    const QRegion region = event->region();
    // The snapshot is taken here, when the painting is whole, so the scales painted match what the
    // next redraw() compares with.
    if (wholePending_ || !shown_.valid || shown_.size != size() || shown_.series != model_.shown) {
        shown_ = prepare();
        wholePending_ = false;
        ++wholePaintings_;
        // Only part of it may be painted now (an exposure): the rest follows at once.
        if (region != QRegion(rect())) update();
    } else if (model_.reduction.range() != shown_.range ||
               model_.reduction.rebuilds() != shown_.rebuilds) {
        // The columns moved on since the parts were asked for (someone else brought them up
        // to date): these parts would not fit the rest; all of it follows.
        paintWhole();
    }
    // Any scroll asked for has now been painted, so redraw() may scroll again.
    partPending_ = false;
    QPainter p(this);
    const qreal ratio = background_.devicePixelRatio();
    const std::vector<Series> shown = lanes();
    const int count = static_cast<int>(shown.size());
    const QRect top(kLeftMargin, 0, width() - kLeftMargin - kRightMargin, kTopLine);
    const int bottom = height() - kBottomAxis;
    const QRect axis(0, bottom, width(), kBottomAxis);
    // Each rectangle is clipped and painted alone, from the background up.
    for (const QRect& part : region) {
        p.setClipRect(part);
        p.drawPixmap(part, background_,
                     QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
        if (part.intersects(top)) {
            p.setPen(Qt::black);
            if (model_.history.empty()) {
                drawText(p, top, Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Waiting for replies from the encoder"));
            } else if (cursorX_) {
                // Drawn directly, not through the cache, which would otherwise gain a text per
                // pointer position.
                p.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, cursorText(*cursorX_));
            } else {
                p.setPen(Qt::darkGray);
                drawText(p, top, Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Wheel: zoom   Drag: pan   Space: pause"));
            }
        }
        for (int i = 0; i < count; ++i) {
            const QRect lane = laneRect(i, count);
            const QRect withLabels(0, lane.top(), lane.right() + 1, lane.height());
            if (part.intersects(withLabels))
                paintLane(p, shown[static_cast<std::size_t>(i)], lane, part);
        }
        if (part.intersects(axis))
            paintTimeAxis(p, QRect(kLeftMargin, bottom, plotWidth(), kBottomAxis));
        if (cursorX_ && *cursorX_ >= kLeftMargin && *cursorX_ < kLeftMargin + plotWidth()) {
            p.setPen(QPen(Qt::darkGray, 0, Qt::DashLine));
            p.drawLine(*cursorX_, kTopLine, *cursorX_, bottom);
        }
    }
}

void TrendPlot::paintLane(QPainter& p, Series s, const QRect& lane, const QRect& part) {
    // The snapshot's scale, not a new one, so the pixels painted fit those around them.
    const Scale scale = shown_.scales[static_cast<std::size_t>(s)];
    const int d = decimalsOf(s);
    p.setPen(Qt::black);
    const QRect labels(0, lane.top(), kLeftMargin - 4, lane.height());
    if (part.intersects(labels)) {
        drawText(p, labels, Qt::AlignRight | Qt::AlignTop, shown(scale.hi, d));
        drawText(p, labels, Qt::AlignRight | Qt::AlignBottom, shown(scale.lo, d));
    }
    const QRect inner = lane.adjusted(4, 1, -4, -1);
    // The statistics line, right-aligned at the top: drawn only where the part meets it (the
    // newest columns, painted at every drawing, lie under its end only).
    const QString& statistics = statistics_[static_cast<std::size_t>(s)];
    // Repainted only where the part meets the statistics line, widened a few pixels on each side.
    const int statisticsWidth = static_cast<int>(std::ceil(laidOut(p, statistics).size().width()));
    if (part.intersects(QRect(inner.right() - statisticsWidth - 3, inner.top(), statisticsWidth + 5,
                              fontMetrics().lineSpacing() + 1))) {
        p.setPen(Qt::black);
        drawText(p, inner, Qt::AlignRight | Qt::AlignTop, statistics);
    }
    const QRect plot = part & lane;
    if (plot.isEmpty()) return;

    const trend::SeriesColumns& series = model_.reduction.series(s);
    const trend::ColumnRange& r = shown_.range;
    auto y = [&](float v) { return rowOf(scale, lane, v); };
    p.setPen(QPen(seriesColour(s), 0));
    p.setClipRect(plot);
    // The columns over the part, and two on each side of it: the lines into the part and out
    // of it are drawn as a painting of the whole lane draws them.
    const std::int64_t firstIndex = r.first + (plot.left() - lane.left());
    const std::int64_t lastIndex = r.first + (plot.right() - lane.left());
    const auto& columns = series.columns();
    auto it = std::lower_bound(columns.begin(), columns.end(), firstIndex,
                               [](const trend::Column& c, std::int64_t i) { return c.index < i; });
    // Two columns more on each side, where there are any.
    it -= std::min<std::ptrdiff_t>(2, it - columns.begin());
    auto end = std::upper_bound(it, columns.end(), lastIndex,
                                [](std::int64_t i, const trend::Column& c) { return i < c.index; });
    end += std::min<std::ptrdiff_t>(2, columns.end() - end);
    // A line cut off by those ends is no lone value, even when one point of it is left.
    bool cutOff = it != columns.end() && it->joinsPrevious;
    QPolygonF line;
    // A lone point is drawn as a 2×2 square, since a one-point polyline shows nothing. A point
    // whose line runs past the chosen columns is not lone.
    auto flush = [&](bool cutAfter) {
        const bool lone = line.size() == 1 || (line.size() == 2 && line[0] == line[1]);
        if (lone && !cutOff && !cutAfter) {
            p.drawRect(QRectF(line[0].x() - 1, line[0].y() - 1, 2, 2));
        } else if (!lone && !line.isEmpty()) {
            p.drawPolyline(line);
        }
        line.clear();
        cutOff = false;
    };
    for (; it != end; ++it) {
        const trend::Column& c = *it;
        if (!c.joinsPrevious) flush(false);
        const double x = lane.left() + static_cast<double>(c.index - r.first) + 0.5;
        line.append(QPointF(x, y(c.firstValue())));
        // A column whose values differ adds a second point at the same x: a vertical stroke over
        // that pixel.
        if (c.max != c.min) line.append(QPointF(x, y(c.secondValue())));
    }
    // The line is cut after the last column when the next column, not drawn, joins it.
    flush(end != columns.end() && end->joinsPrevious);
    p.setClipRect(part);
}

void TrendPlot::paintTimeAxis(QPainter& p, const QRect& area) {
    const trend::ColumnRange& r = model_.reduction.range();
    if (model_.history.empty() || r.width() <= 0) return;
    // Labels at least 90 columns apart, which is the width of each label's box.
    const std::int64_t step = labelStep(90.0 * r.columnMs);
    const auto from = static_cast<std::int64_t>(std::floor(r.first * r.columnMs));
    const auto to = static_cast<std::int64_t>(std::floor((r.last + 1) * r.columnMs));
    // Labels at round wall-clock times.
    const std::int64_t wallFrom = model_.epochMsAtZero + from;
    // The first multiple of the step after the left edge. Example: step 5000 and a left edge at
    // 123456789 give 123460000.
    std::int64_t wall = (wallFrom / step + 1) * step;
    p.setPen(Qt::black);
    for (; wall - model_.epochMsAtZero < to; wall += step) {
        const std::int64_t t = wall - model_.epochMsAtZero;
        const int x = area.left() + static_cast<int>((t - from) / r.columnMs);
        // Stops before a label would run past the widget's right edge.
        if (x + 45 > width()) break;
        p.drawLine(x, area.top(), x, area.top() + 3);
        if (clockTexts_.size() > 200) clockTexts_.clear();
        // The same wall time with and without milliseconds gets two keys.
        const std::int64_t key = wall * 2 + (step < 1000 ? 1 : 0);
        auto label = clockTexts_.find(key);
        if (label == clockTexts_.end()) label = clockTexts_.insert(key, clockText(t, step < 1000));
        drawText(p, QRect(x - 45, area.top() + 3, 90, area.height() - 3), Qt::AlignHCenter, *label);
    }
}

void TrendPlot::wheelEvent(QWheelEvent* event) {
    // One notch is 120; finer deltas round to no step and are ignored.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0 || model_.history.empty()) return;
    // 0.8 per notch forward and 1.25 per notch back, about the time under the pointer.
    const double factor = std::pow(0.8, steps);
    model_.view.zoom(factor, timeAtX(static_cast<int>(event->position().x())), model_.newestMs(),
                     model_.oldestMs());
    if (onViewChanged) onViewChanged();
    paintWhole();
    event->accept();
}

void TrendPlot::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragX_ = static_cast<int>(event->position().x());
}

void TrendPlot::mouseMoveEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x());
    if (dragX_ && x != *dragX_ && !model_.history.empty()) {
        // Milliseconds per pixel. Example: a 60000 ms span over 600 pixels gives 100, so a drag 10
        // pixels left pans by +1000 ms.
        const double columnMs = static_cast<double>(model_.view.spanMs()) / plotWidth();
        model_.view.pan(static_cast<std::int64_t>(std::llround((*dragX_ - x) * columnMs)),
                        model_.newestMs(), model_.oldestMs());
        dragX_ = x;
        if (onViewChanged) onViewChanged();
    }
    // The cursor follows the pointer whether or not a button is held, and its line and readings
    // need a whole painting.
    cursorX_ = x;
    paintWhole();
}

void TrendPlot::mouseReleaseEvent(QMouseEvent*) {
    dragX_.reset();
}

void TrendPlot::leaveEvent(QEvent*) {
    // Without a cursor, the top line shows the hints again.
    cursorX_.reset();
    paintWhole();
}

}  // namespace ts
