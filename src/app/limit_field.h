#pragma once

#include <QLineEdit>
#include <optional>

namespace ts {

/// A limit typed by the user, taken as turnscope-cli takes its limits: empty is no limit
/// ("none" stands there); otherwise the text must be a number the limit accepts, which is then
/// its value exactly as typed. A text it does not accept is marked (and says why on hover);
/// it is never turned into another value or into none.
class LimitField final : public QLineEdit {
    Q_OBJECT
  public:
    enum class Kind {
        Micrometres,  ///< an air gap: 0 to 10000 µm, decimals and exponents as a number has them
        SignalLevel,  ///< a signal level: a whole number from 1 to 65535
    };

    LimitField(Kind kind, QWidget* parent = nullptr);

    /// Whether the text is empty or a value the limit accepts.
    bool acceptable() const;
    /// The limit; empty for none, and for a text it does not accept.
    std::optional<double> value() const;
    /// Shows `limit` (none: empty).
    void setValue(std::optional<double> limit);
    /// Marks the field as one whose value conflicts with another (`why`), or clears that mark
    /// (an empty `why`); a text it does not accept stays marked.
    void setConflict(const QString& why);
    /// Marked: not acceptable, or in conflict.
    bool marked() const { return !acceptable() || !conflict_.isEmpty(); }
    /// Why it is marked; empty when it is not.
    QString problem() const;

  private:
    void showMark();

    Kind kind_;
    QString conflict_;
};

}  // namespace ts
