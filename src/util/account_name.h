#pragma once

#include <QString>

namespace ts {

/// The account this program runs as: the system's name for its user id on Linux (then the
/// environment's USER or LOGNAME, then the id itself), USERNAME on Windows.
QString accountName();

}  // namespace ts
