#pragma once

#include <QSettings>

namespace ts {

/// The user's settings of Turnscope, whatever the running program calls itself: an INI file
/// in the user's configuration folder on every system (~/.config/Turnscope/Turnscope.ini,
/// %APPDATA%\Turnscope\Turnscope.ini).
class UserSettings final : public QSettings {
  public:
    UserSettings()
        : QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Turnscope"),
                    QStringLiteral("Turnscope")) {}
};

}  // namespace ts
