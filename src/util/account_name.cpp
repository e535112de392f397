/*
 * Finds the effective user's account name: on POSIX from the password database, then USER, then
 * LOGNAME, and finally the numeric id; on Windows from USERNAME alone.
 */
#include "util/account_name.h"

#include <QtGlobal>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace ts {

QString accountName() {
#ifndef _WIN32
    // A buffer too small for the entry makes getpwuid_r fail, and the environment is used instead.
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && found->pw_name[0] != '\0') {
        return QString::fromLocal8Bit(found->pw_name);
    }
    for (const char* variable : {"USER", "LOGNAME"}) {
        const QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty()) return name;
    }
    // On POSIX the result is never empty, because the numeric id is the last resort.
    return QString::number(geteuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

}  // namespace ts
