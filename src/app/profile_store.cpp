#include "app/profile_store.h"

#include <QByteArray>

#include "app/user_settings.h"

namespace ts {

namespace {

/// A part number in a settings key: as hexadecimal, the encoder's text can be no key's syntax.
QString hex(const std::string& partNumber) {
    return QString::fromLatin1(
        QByteArray(partNumber.data(), static_cast<qsizetype>(partNumber.size())).toHex());
}

QString profileKey(const std::string& partNumber) {
    return QStringLiteral("Commission/profiles/") + hex(partNumber);
}

/// Where the mounting check's window kept a part number's limits before profiles held them.
QString oldLimitsGroup(const std::string& partNumber) {
    return QStringLiteral("MountingCheck/limits/") + hex(partNumber);
}

/// An old limit: its text as typed ("" for none) under `text`; settings written before the
/// fields took text hold a number under `number`, 0 for none. The profile key it becomes.
struct OldLimit {
    const char* text;
    const char* number;
    const char* profileKey;
};
constexpr OldLimit kOldLimits[] = {
    {"gap_min_text", "gap_min_um", "limits/gap_min_um"},
    {"gap_max_text", "gap_max_um", "limits/gap_max_um"},
    {"gap_variation_max_text", "gap_variation_max_um", "limits/gap_variation_max_um"},
    {"signal_min_text", "signal_min", "limits/signal_min"},
    {"gap_nominal_text", nullptr, "limits/gap_nominal_um"},
};

QString oldText(const QSettings& stored, const OldLimit& limit) {
    const QString text = QString::fromLatin1(limit.text);
    if (stored.contains(text)) return stored.value(text).toString().trimmed();
    if (limit.number == nullptr) return {};
    const double v = stored.value(QString::fromLatin1(limit.number), 0.0).toDouble();
    return v > 0.0 ? QString::number(v, 'g', 10) : QString();
}

/// The old limits of `partNumber` over the defaults, each taken by the profile's own rule; a
/// text the profile does not take, or one that would not hold together with those taken
/// before it, is left out (the old fields kept what was typed, to be mended). Empty when none
/// were kept.
std::optional<commission::Profile> oldLimits(const std::string& partNumber) {
    UserSettings stored;
    stored.beginGroup(oldLimitsGroup(partNumber));
    if (stored.childKeys().isEmpty()) return std::nullopt;
    commission::Profile p;
    for (const OldLimit& limit : kOldLimits) {
        commission::Profile tried = p;
        std::string error;
        if (commission::setProfileKey(tried, limit.profileKey, oldText(stored, limit).toStdString(),
                                      error) &&
            !commission::profileConflict(tried)) {
            p = tried;
        }
    }
    return p;
}

/// A stored profile that the rules of this version refuse as a whole (a value another version
/// took): every key it holds that they take, so that its limits are not lost with the rest.
commission::Profile eachKeyTaken(const QString& stored) {
    commission::Profile p;
    QString section;
    for (const QString& raw : stored.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || line.startsWith(QLatin1Char(';'))) continue;
        const std::string key =
            (section + QLatin1Char('/') + line.left(equals).trimmed()).toStdString();
        commission::Profile tried = p;
        std::string error;
        if (commission::setProfileKey(tried, key, line.mid(equals + 1).trimmed().toStdString(),
                                      error) &&
            !commission::profileConflict(tried)) {
            p = tried;
        }
    }
    return p;
}

}  // namespace

ProfileStore& ProfileStore::shared() {
    static ProfileStore store;
    return store;
}

commission::Profile ProfileStore::load(const std::string& partNumber) {
    commission::Profile p;
    if (partNumber.empty()) return p;
    const QString stored = UserSettings().value(profileKey(partNumber)).toString();
    if (!stored.isEmpty()) {
        std::string error;
        const std::optional<commission::Profile> read =
            commission::parseProfile(stored.toStdString(), error);
        p = read ? *read : eachKeyTaken(stored);
    } else if (std::optional<commission::Profile> old = oldLimits(partNumber)) {
        // Once: from now on the profile holds them, and nothing else does.
        p = *old;
        p.partNumber = partNumber;
        store(partNumber, p);
        UserSettings().remove(oldLimitsGroup(partNumber));
    }
    p.partNumber = partNumber;
    return p;
}

bool ProfileStore::store(const std::string& partNumber, const commission::Profile& profile) {
    if (partNumber.empty() || commission::profileConflict(profile)) return false;
    // The key names the part number; its bytes in the text could break the file's lines.
    commission::Profile kept = profile;
    kept.partNumber.clear();
    UserSettings().setValue(profileKey(partNumber),
                            QString::fromStdString(commission::profileText(kept)));
    emit stored(partNumber);
    return true;
}

}  // namespace ts
