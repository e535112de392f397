#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

#include "mounting/advice.h"
#include "mounting/verdict.h"

namespace ts {

/// What the live gauge shows.
struct GaugeData {
    std::optional<double> gapUm;               ///< the present air gap
    std::optional<int> signalLevel;            ///< the present signal level
    mounting::Limits limits;                   ///< the bands
    std::optional<double> nominalUm;           ///< the gap the readhead is set to
    std::optional<double> angle;               ///< where the shaft is
    std::optional<mounting::RingAdvice> ring;  ///< a centring advice that stands
    /// Why there are no readings ("Read encoder" off, not connected); empty while they come.
    QString quiet;

    bool operator==(const GaugeData&) const = default;
};

/// The fitter's gauge while the readhead is adjusted: the present air gap on a scale with the
/// band the limits allow and the nominal gap, the signal level against its least, the distance
/// advice from the present gap, and, while a centring advice stands, how far the shaft is from
/// the angle to work at. Painted with QPainter; drawn anew only when what it shows changes.
class GapGauge final : public QWidget {
    Q_OBJECT
  public:
    explicit GapGauge(QWidget* parent = nullptr);

    void setData(const GaugeData& data);
    const GaugeData& data() const { return data_; }
    /// The lines of text it shows under its scales, as shown.
    QStringList lines() const;
    std::uint64_t paintings() const { return paintings_; }

    /// Room for the scales and up to nine lines of text: the readhead's and the shaft's
    /// words wrap to three lines each in the mounting window's side column.
    QSize sizeHint() const override { return {300, 250}; }
    QSize minimumSizeHint() const override { return {220, 240}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    GaugeData data_;
    std::uint64_t paintings_ = 0;
};

}  // namespace ts
