#pragma once

#include <string>

namespace ts {

/// Why a port could not be opened, as far as the system tells.
enum class OpenFailureKind {
    Unknown,           ///< nothing more is known
    NoSuchDevice,      ///< nothing at that path (or a device without its hardware)
    NotSerialDevice,   ///< something there that is no serial device: a folder, a plain file
    InUse,             ///< another program holds it: its lock file, exclusive use, busy
    PermissionDenied,  ///< this account may not open it
    Other,             ///< another error of the system; `detail` has its text
};

struct OpenFailure {
    OpenFailureKind kind = OpenFailureKind::Unknown;
    /// NotSerialDevice: what is there ("a directory"); PermissionDenied: the name of the
    /// device's group, when known; Other: the system's text.
    std::string detail = {};
    bool operator==(const OpenFailure&) const = default;
};

/// The cause for a user, with what to do about it where there is something to do: "no such
/// device", "not a serial device (a directory)", "in use by another program", "permission
/// denied: join the group dialout ...".
std::string describeOpenFailure(const OpenFailure& failure);

/// What a POSIX system tells about a path that did not open as a serial port.
struct PathFacts {
    enum class Type { Unknown, Directory, RegularFile, CharacterDevice, OtherFile };
    /// How opening it as a serial port failed, as the serial port library reports it.
    enum class OpenError {
        None,          ///< no report
        NotFound,      ///< no device there (ENOENT, ENODEV)
        Refused,       ///< a lock file held by another program, exclusive use (EBUSY), EACCES
        NotATerminal,  ///< the terminal settings cannot be read (ENOTTY, EINVAL)
        Other,         ///< any other error; `openErrorText` has it
    };
    int statError = 0;  ///< errno of stat() on the path; 0 when it succeeded
    Type type = Type::Unknown;
    int accessError = 0;  ///< errno of access() for reading and writing; 0 when allowed
    std::string group;    ///< the name of the file's group
    OpenError openError = OpenError::None;
    std::string openErrorText;
};

/// The cause that `facts` point to. What is (not) at the path comes first, then whether
/// this account may use it, then what opening it said: a refusal by a device this account
/// may open means another program holds it.
OpenFailure classifyOpenFailure(const PathFacts& facts);

#ifndef _WIN32
/// Collects PathFacts for `path` (stat, access, the group's name) and classifies them, with
/// `openError` and `openErrorText` from the failed open. Reads; never opens the device.
OpenFailure diagnoseOpenFailure(const std::string& path, PathFacts::OpenError openError,
                                const std::string& openErrorText);
#endif

}  // namespace ts
