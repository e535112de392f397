// Why a port did not open: what is at the path, whether this account may use it, what the
// open said; and the line a user reads for each cause.
#include "link/open_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "link/system_port_catalog.h"

#ifndef _WIN32
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#endif

namespace ts {
namespace {

using Type = PathFacts::Type;
using OpenError = PathFacts::OpenError;

// Each case's facts hold, in order: the stat error, the file type, an access error, the owning
// group, what the open reported and its text. A stat error decides alone: ENOENT or ENOTDIR mean
// no device, EACCES means denied, anything else keeps strerror's text. Next, anything but a
// character device is not serial, whatever the open said. Only then do EACCES or EPERM give a
// denial naming the group, and for a device this account may open, Refused means in use.
TEST(OpenFailure, WhatIsAtThePathComesFirstThenAccessThenWhatTheOpenSaid) {
    struct Case {
        const char* name;
        PathFacts facts;
        OpenFailure cause;
    };
    const Case cases[] = {
        {"nothing there",
         {ENOENT, Type::Unknown, 0, "", OpenError::NotFound, ""},
         {OpenFailureKind::NoSuchDevice}},
        {"a file on the way",
         {ENOTDIR, Type::Unknown, 0, "", OpenError::Other, "x"},
         {OpenFailureKind::NoSuchDevice}},
        {"a folder on the way it may not enter",
         {EACCES, Type::Unknown, 0, "", OpenError::Refused, ""},
         {OpenFailureKind::PermissionDenied}},
        {"stat fails otherwise",
         {EIO, Type::Unknown, 0, "", OpenError::Other, "x"},
         {OpenFailureKind::Other, std::strerror(EIO)}},
        {"a directory, whatever the open said",
         {0, Type::Directory, EACCES, "root", OpenError::Refused, ""},
         {OpenFailureKind::NotSerialDevice, "a directory"}},
        {"a regular file",
         {0, Type::RegularFile, 0, "me", OpenError::NotATerminal, ""},
         {OpenFailureKind::NotSerialDevice, "a regular file"}},
        {"a FIFO",
         {0, Type::OtherFile, 0, "me", OpenError::Other, "x"},
         {OpenFailureKind::NotSerialDevice, "not a character device"}},
        {"a device this account may not open",
         {0, Type::CharacterDevice, EACCES, "dialout", OpenError::Refused, ""},
         {OpenFailureKind::PermissionDenied, "dialout"}},
        {"EPERM alike",
         {0, Type::CharacterDevice, EPERM, "uucp", OpenError::Refused, ""},
         {OpenFailureKind::PermissionDenied, "uucp"}},
        {"a device it may open, refused: someone else has it",
         {0, Type::CharacterDevice, 0, "dialout", OpenError::Refused, ""},
         {OpenFailureKind::InUse}},
        {"a device that is no terminal",
         {0, Type::CharacterDevice, 0, "root", OpenError::NotATerminal, ""},
         {OpenFailureKind::NotSerialDevice, "not a terminal"}},
        {"a node without its hardware",
         {0, Type::CharacterDevice, 0, "dialout", OpenError::NotFound, ""},
         {OpenFailureKind::NoSuchDevice}},
        {"any other error keeps its text",
         {0, Type::CharacterDevice, 0, "dialout", OpenError::Other, "Input/output error"},
         {OpenFailureKind::Other, "Input/output error"}},
        {"nothing to go by",
         {0, Type::CharacterDevice, 0, "dialout", OpenError::None, ""},
         {OpenFailureKind::Unknown}},
    };
    // Streaming the case name makes a failure identify which row broke.
    for (const Case& k : cases) {
        EXPECT_EQ(classifyOpenFailure(k.facts), k.cause) << k.name;
    }
}

// A denial with group dialout, or with no group, gives the same advice to join dialout; another
// group is named in the text, which still points to dialout. Other appends its text after "cannot
// be opened: ", and Unknown is that phrase alone.
TEST(OpenFailure, EachCauseReadsAsWhatToDo) {
    struct Case {
        OpenFailure failure;
        const char* text;
    };
    const Case cases[] = {
        {{OpenFailureKind::NoSuchDevice}, "no such device"},
        {{OpenFailureKind::NotSerialDevice, "a directory"}, "not a serial device (a directory)"},
        {{OpenFailureKind::InUse}, "in use by another program"},
        {{OpenFailureKind::PermissionDenied, "dialout"},
         "permission denied: join the group dialout (sudo adduser $USER dialout), then log in "
         "again"},
        {{OpenFailureKind::PermissionDenied},
         "permission denied: join the group dialout (sudo adduser $USER dialout), then log in "
         "again"},
        {{OpenFailureKind::PermissionDenied, "uucp"},
         "permission denied: the device belongs to the group uucp (serial ports belong to "
         "dialout on Debian: sudo adduser $USER dialout, then log in again)"},
        {{OpenFailureKind::Other, "Input/output error"}, "cannot be opened: Input/output error"},
        {{OpenFailureKind::Unknown}, "cannot be opened"},
    };
    for (const Case& k : cases) EXPECT_EQ(describeOpenFailure(k.failure), k.text);
}

#ifndef _WIN32
// Real paths in a temporary directory cover a missing name, the directory itself, an empty regular
// file and /dev/null, a character device that is no terminal. Each open must fail, and
// lastOpenFailure gives the cause of that most recent attempt.
TEST(OpenFailure, TheSystemCatalogueReportsTheCauseOfTheLastFailedOpen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file name contains a space, so the path reaches the classification whole.
    const QString file = QDir(dir.path()).filePath(QStringLiteral("plain file"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Closed at once so an empty regular file exists at the path.
    f.close();
    struct Case {
        std::string path;
        OpenFailure cause;
    };
    const Case cases[] = {
        {QDir(dir.path()).filePath(QStringLiteral("none")).toStdString(),
         {OpenFailureKind::NoSuchDevice}},
        {dir.path().toStdString(), {OpenFailureKind::NotSerialDevice, "a directory"}},
        {file.toStdString(), {OpenFailureKind::NotSerialDevice, "a regular file"}},
        {"/dev/null", {OpenFailureKind::NotSerialDevice, "not a terminal"}},
    };
    SystemPortCatalog catalog({}, false);
    for (const Case& k : cases) {
        EXPECT_EQ(catalog.open(k.path), nullptr) << k.path;
        EXPECT_EQ(catalog.lastOpenFailure(), k.cause) << k.path;
    }
}
#endif

}  // namespace
}  // namespace ts
