/*
 * LimitField reads a typed limit from its trimmed text: empty means none, and anything else is
 * parsed by gapValue or signalValue according to its kind. On every text change, showMark restyles
 * the field and resets its tooltip from problem(). A conflict set by setConflict is kept until it
 * is cleared, so it shows whenever the text itself parses.
 */
#include "app/limit_field.h"

#include "mounting/limit_values.h"

namespace ts {

namespace {

constexpr const char* kMarkStyle = "QLineEdit { background: #FFD0D0; border: 1px solid #D00000; }";

}  // namespace

LimitField::LimitField(Kind kind, QWidget* parent) : QLineEdit(parent), kind_(kind) {
    setPlaceholderText(QStringLiteral("none"));
    setClearButtonEnabled(true);
    // Also fires for setValue's setText, so a value set from code is marked at once.
    connect(this, &QLineEdit::textChanged, this, [this] { showMark(); });
}

bool LimitField::acceptable() const {
    const std::string t = text().trimmed().toStdString();
    if (t.empty()) return true;
    return kind_ == Kind::Micrometres ? mounting::gapValue(t).has_value()
                                      : mounting::signalValue(t).has_value();
}

std::optional<double> LimitField::value() const {
    const std::string t = text().trimmed().toStdString();
    if (t.empty()) return std::nullopt;
    if (kind_ == Kind::Micrometres) return mounting::gapValue(t);
    const std::optional<int> level = mounting::signalValue(t);
    // A signal level becomes a double so both kinds share one return type.
    return level ? std::optional<double>(*level) : std::nullopt;
}

void LimitField::setValue(std::optional<double> limit) {
    // With 'g' and ten digits, 12.5 shows as "12.5" and 250 as "250"; none clears the text so the
    // placeholder shows.
    setText(limit ? QString::number(*limit, 'g', 10) : QString());
}

void LimitField::setConflict(const QString& why) {
    conflict_ = why;
    showMark();
}

QString LimitField::problem() const {
    // A text that does not parse outranks a conflict; the stored conflict reason shows again once
    // the text parses.
    if (!acceptable()) {
        return kind_ == Kind::Micrometres
                   ? QStringLiteral("\"") + text().trimmed() +
                         QStringLiteral(
                             "\" is no air gap: micrometres from 0 to 10000, or empty "
                             "for none")
                   : QStringLiteral("\"") + text().trimmed() +
                         QStringLiteral(
                             "\" is no signal level: a whole number from 1 to 65535, "
                             "or empty for none");
    }
    return conflict_;
}

void LimitField::showMark() {
    const bool mark = marked();
    // An empty style sheet puts back the field's usual look.
    setStyleSheet(mark ? QString::fromLatin1(kMarkStyle) : QString());
    setToolTip(problem());
}

}  // namespace ts
