#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

#include "mounting/angle_bins.h"

namespace ts {

/// What an angle plot shows: one quantity over the turn.
struct AnglePlotData {
    /// The least, mean and largest value read in a bin.
    struct Span {
        double min = 0.0;
        double mean = 0.0;
        double max = 0.0;
        bool operator==(const Span&) const = default;
    };
    std::array<std::optional<Span>, mounting::kBinCount> bins{};  ///< empty: never read
    std::optional<double> bandLow;  ///< the limits' band; an open side is the plot's edge
    std::optional<double> bandHigh;
    std::optional<double> presentAngle;  ///< the angle read last
    /// The check before, drawn faintly behind: its bins' means (empty: not read).
    std::array<std::optional<double>, mounting::kBinCount> previous{};
    /// Where the advice asks the fitter to work (the ring's closest point).
    std::optional<double> targetAngle;

    bool operator==(const AnglePlotData&) const = default;
};

/// A quantity against the angle, 0 to 360°: the envelope of each bin (its least to its
/// largest value) with the bins' means as a line, the band the limits allow, the bins not
/// read yet shaded, and the present angle as a needle. Drawn with QPainter, one min/max pair
/// per pixel column whatever the width.
class AnglePlot final : public QWidget {
    Q_OBJECT
  public:
    /// `title` with its `unit`, e.g. "Air gap", "µm"; `decimals` of the axis labels.
    AnglePlot(QString title, QString unit, int decimals, QWidget* parent = nullptr);

    /// Shows `data`; drawn anew only when it differs from what is shown.
    void setData(const AnglePlotData& data);
    const AnglePlotData& data() const { return data_; }
    /// Paintings so far (tests).
    std::uint64_t paintings() const { return paintings_; }
    /// The value range the vertical axis shows.
    std::pair<double, double> valueRange() const;

    QSize sizeHint() const override { return {640, 200}; }
    QSize minimumSizeHint() const override { return {240, 120}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString title_;
    QString unit_;
    int decimals_;
    AnglePlotData data_;
    std::uint64_t paintings_ = 0;
};

}  // namespace ts
