#pragma once

#include <QLocale>
#include <QObject>
#include <QPainter>
#include <QRectF>
#include <QTextObjectInterface>
#include <vector>

#include "report/check_figures.h"

namespace ts::report {

/// The colours of the plot, for the report's legend and the tests that look at a drawing.
inline constexpr QRgb kPlotMeanColour = 0xFF1F4E9A;      ///< the mean air gap per degree
inline constexpr QRgb kPlotEnvelopeColour = 0xFFB7CFEE;  ///< smallest to largest per degree
inline constexpr QRgb kPlotBandColour = 0xFFE2F2E2;      ///< between the limits
inline constexpr QRgb kPlotLimitColour = 0xFFB00020;     ///< the limit lines

/// Draws the air gap against the angle into `area` (device pixels of `painter`): the
/// band between the limits, the envelope of the smallest and largest gap of each degree,
/// the mean as a line, axes with their figures in `locale`. Degrees no reply fell in are
/// left out (the line breaks there). A curve without a single value gets a frame and a note.
void drawGapPlot(QPainter& painter, const QRectF& area, const GapCurve& curve,
                 const QLocale& locale);

/// The lowest and highest value the vertical axis shows and the step of its figures: the
/// curve's values and the limits, widened to whole steps of 1, 2 or 5 times a power of ten.
struct PlotScale {
    double low = 0.0;
    double high = 1.0;
    double step = 0.5;
};
PlotScale plotScale(const GapCurve& curve);

/// Places gap plots into a QTextDocument as objects of their own (kObjectType), so that
/// the document lays them out and pages them like a line of text and the PDF gets them as
/// vector drawing. One handler draws every plot of a document: each object names its
/// curve by kCurveProperty, the index add() gave it.
class GapPlotObject final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
  public:
    static constexpr int kObjectType = QTextFormat::UserObject + 1;
    /// The format properties that carry the plot's size in the document's units.
    static constexpr int kWidthProperty = QTextFormat::UserProperty + 1;
    static constexpr int kHeightProperty = QTextFormat::UserProperty + 2;
    static constexpr int kCurveProperty = QTextFormat::UserProperty + 3;

    explicit GapPlotObject(QLocale locale, QObject* parent = nullptr)
        : QObject(parent), locale_(std::move(locale)) {}
    /// Adds a curve to draw; its index, for kCurveProperty.
    int add(GapCurve curve) {
        curves_.push_back(std::move(curve));
        return static_cast<int>(curves_.size()) - 1;
    }

    QSizeF intrinsicSize(QTextDocument* doc, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int position,
                    const QTextFormat& format) override;

  private:
    std::vector<GapCurve> curves_;
    QLocale locale_;
};

}  // namespace ts::report
