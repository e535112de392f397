/*
 * Turns a serial port that failed to open into a cause a user can act on. On POSIX,
 * diagnoseOpenFailure gathers stat, access and group facts about the path. classifyOpenFailure
 * ranks those facts into an OpenFailure without touching the system, and describeOpenFailure
 * renders it as text.
 */
#include "link/open_failure.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ts {

namespace {

/// The group that owns serial ports on Debian and its derivatives.
constexpr const char* kSerialGroup = "dialout";

std::string systemText(int error) {
    // The text is copied into a std::string at once, since strerror may reuse its buffer on a
    // later call.
    return std::strerror(error);
}

}  // namespace

std::string describeOpenFailure(const OpenFailure& failure) {
    switch (failure.kind) {
        case OpenFailureKind::NoSuchDevice:
            return "no such device";
        case OpenFailureKind::NotSerialDevice:
            return "not a serial device (" + failure.detail + ")";
        case OpenFailureKind::InUse:
            return "in use by another program";
        case OpenFailureKind::PermissionDenied: {
            const std::string join = std::string("sudo adduser $USER ") + kSerialGroup;
            // An unknown group or the serial group itself gets the join advice. Another group is
            // named with it, so detail "uucp" gives "permission denied: the device belongs to the
            // group uucp (serial ports belong to dialout on Debian: sudo adduser $USER dialout,
            // then log in again)".
            if (failure.detail.empty() || failure.detail == kSerialGroup) {
                return "permission denied: join the group " + std::string(kSerialGroup) + " (" +
                       join + "), then log in again";
            }
            return "permission denied: the device belongs to the group " + failure.detail +
                   " (serial ports belong to " + kSerialGroup + " on Debian: " + join +
                   ", then log in again)";
        }
        case OpenFailureKind::Other:
            return "cannot be opened: " + failure.detail;
        case OpenFailureKind::Unknown:
            break;
    }
    // Unknown, and any value outside the enum, end up with this generic text.
    return "cannot be opened";
}

OpenFailure classifyOpenFailure(const PathFacts& facts) {
    using Type = PathFacts::Type;
    using OpenError = PathFacts::OpenError;
    if (facts.statError == ENOENT || facts.statError == ENOTDIR) {
        return {OpenFailureKind::NoSuchDevice};
    }
    // No group is known here, so the description falls back to the advice to join dialout.
    if (facts.statError == EACCES)
        return {OpenFailureKind::PermissionDenied};  // a folder on the way
    if (facts.statError != 0) return {OpenFailureKind::Other, systemText(facts.statError)};
    switch (facts.type) {
        case Type::Directory:
            return {OpenFailureKind::NotSerialDevice, "a directory"};
        case Type::RegularFile:
            return {OpenFailureKind::NotSerialDevice, "a regular file"};
        case Type::OtherFile:
            // Covers fifos, sockets and block devices.
            return {OpenFailureKind::NotSerialDevice, "not a character device"};
        case Type::CharacterDevice:
        // Unknown goes on like a character device, so facts without a type still reach the access
        // and open checks.
        case Type::Unknown:
            break;
    }
    // Checked before the open error, so Refused means InUse only when this account may read and
    // write the device: EACCES from opening with access allowed gives InUse.
    if (facts.accessError == EACCES || facts.accessError == EPERM) {
        return {OpenFailureKind::PermissionDenied, facts.group};
    }
    switch (facts.openError) {
        case OpenError::NotFound:
            return {OpenFailureKind::NoSuchDevice};
        case OpenError::Refused:
            // This account may open it: someone else has it.
            return {OpenFailureKind::InUse};
        case OpenError::NotATerminal:
            return {OpenFailureKind::NotSerialDevice, "not a terminal"};
        case OpenError::Other:
            return {OpenFailureKind::Other, facts.openErrorText};
        case OpenError::None:
            break;
    }
    // With no stat, type, access or open error, the kind stays Unknown.
    return {};
}

#ifndef _WIN32

OpenFailure diagnoseOpenFailure(const std::string& path, PathFacts::OpenError openError,
                                const std::string& openErrorText) {
    PathFacts facts;
    facts.openError = openError;
    facts.openErrorText = openErrorText;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        facts.statError = errno;
        // After a failed stat only statError is set; type, access and group stay at their
        // defaults.
        return classifyOpenFailure(facts);
    }
    facts.type = S_ISDIR(st.st_mode)   ? PathFacts::Type::Directory
                 : S_ISREG(st.st_mode) ? PathFacts::Type::RegularFile
                 : S_ISCHR(st.st_mode) ? PathFacts::Type::CharacterDevice
                                       : PathFacts::Type::OtherFile;
    // access checks with the real user and group IDs, for reading and writing together.
    if (::access(path.c_str(), R_OK | W_OK) != 0) facts.accessError = errno;
    // The reentrant form: the window opens ports on the session's thread.
    struct group entry {};
    struct group* found = nullptr;
    char buffer[4096];
    // If the group has no entry or does not fit in the buffer, group stays empty, and a permission
    // failure then gets the plain advice to join dialout.
    if (::getgrgid_r(st.st_gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        facts.group = found->gr_name;
    }
    return classifyOpenFailure(facts);
}

#endif

}  // namespace ts
