/*
 * Finds and runs the separate turnscope-pdf program, and waits for it in a local event loop. The
 * loop ends when the process finishes, when it fails to start, or when the interruption signals.
 * The interruption is checked both before entering the loop and after it. When interrupted, the
 * child is terminated and then killed if it does not stop. Otherwise the child's standard error is
 * copied to ours first, then its standard output, and its exit code is mapped onto ours.
 */
#include "cli/pdf_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>

#include "cli/exit_codes.h"
#include "cli/interruption.h"
#include "cli/output.h"

namespace ts::cli {

namespace {

/// The PDF writer: beside this program (a build tree, Windows), or in the libexec folder
/// of an installation.
QString pdfWriter() {
    const QString here = QCoreApplication::applicationDirPath();
    // Given explicit paths, QStandardPaths::findExecutable searches only those, never PATH; it
    // returns an empty string when neither folder holds the program.
    return QStandardPaths::findExecutable(
        QStringLiteral("turnscope-pdf"),
        {here, QDir(here).filePath(QStringLiteral(TURNSCOPE_PDF_RELATIVE))});
}

}  // namespace

int runPdfWriter(CliPlatform& platform, const QStringList& args, const char* what) {
    const QString program = pdfWriter();
    if (program.isEmpty()) {
        platform.err << "turnscope-cli: the PDF writer turnscope-pdf is not installed with this "
                        "program; --format json needs none\n";
        return kExitFailed;
    }
    QProcess writer;
    // Separate channels keep the child's messages out of the bytes of its standard output.
    writer.setProcessChannelMode(QProcess::SeparateChannels);
    QEventLoop loop;
    QObject::connect(&writer, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&writer, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        // Other errors, such as a crash, are followed by QProcess::finished, which already ends
        // the loop. A failure to start emits no finished, so only that case has to quit here.
        if (e == QProcess::FailedToStart) loop.quit();
    });
    QObject::connect(&platform.interruption, &Interruption::interrupted, &loop, &QEventLoop::quit);
    writer.start(program, args);
    // The loop is skipped when the interruption came first or the process is already not running,
    // since its signal would then already be past and exec() would never return.
    if (!platform.interruption.triggered() && writer.state() != QProcess::NotRunning) loop.exec();
    if (platform.interruption.triggered()) {
        // The writer takes the same request: it ends its scan or its PDF and writes nothing.
        writer.terminate();
        // The child gets 10 s to stop on the terminate request; after that it is killed and given
        // 1 s more.
        if (!writer.waitForFinished(10000)) {
            writer.kill();
            writer.waitForFinished(1000);
        }
        platform.err << "turnscope-cli: interrupted; no " << what << " was written\n";
        return kExitLost;
    }
    const QByteArray said = writer.readAllStandardError();
    platform.err.write(said.constData(), said.size());
    // A crash or a failure to start counts as failed whatever exit code is reported.
    if (writer.exitStatus() != QProcess::NormalExit || writer.error() == QProcess::FailedToStart) {
        platform.err << "turnscope-cli: the PDF writer " << printable(program.toStdString())
                     << " failed: " << writer.errorString().toStdString() << "\n";
        return kExitFailed;
    }
    const QByteArray written = writer.readAllStandardOutput();
    platform.out.write(written.constData(), written.size());
    platform.out.flush();
    switch (writer.exitCode()) {
        case 0:
            // A clean exit still fails when our own standard output did not take the bytes, for
            // example a closed pipe.
            return platform.out ? kExitOk : kExitFailed;
        case kExitUsage:
        case kExitLost:
        case kExitNothingLogged:
            // These codes pass through unchanged; any other non-zero code becomes kExitFailed.
            return writer.exitCode();
        default:
            return kExitFailed;
    }
}

}  // namespace ts::cli
