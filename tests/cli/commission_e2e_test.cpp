// turnscope-cli commission as a production line runs it: the program against turnscope-sim's
// off-centre ring over a pseudo-terminal, with real time; the certificate's first page read
// back as text, the frames the encoder received, and history's row per procedure.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include "sim_behind_link.h"

namespace ts::cli {
namespace {

using Sim = SimBehindLink;

// Result of one program run: exit holds the exit code only when the process ended normally and is
// -1 otherwise, for example after a crash; out and err are standard output and error decoded as
// UTF-8.
struct Ran {
    int exit = -1;
    QString out;
    QString err;
};

struct CommissionProgram : ::testing::Test {
    QTemporaryDir dir;
    // The link path contains a space. QProcess passes it to the program as a single argument, with
    // no shell to split it.
    QString link = QDir(dir.path()).filePath(QStringLiteral("the encoder"));
    // Every run appends this log with --log. Later runs in the same test, such as history,
    // therefore read back what earlier runs wrote.
    QString log = QDir(dir.path()).filePath(QStringLiteral("service-log.jsonl"));
    std::unique_ptr<Sim> sim;

    // This skip applies to every test in the fixture, including those that never read a PDF.
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: scripts/deps installs it";
    }
    void startSim(const QStringList& options) {
        // The simulator lives in the fixture until teardown, so the link stays open across all
        // runs of a test.
        sim = std::make_unique<Sim>(link);
        ASSERT_TRUE(sim->start(options));
    }
    Ran run(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(TURNSCOPE_CLI), args + QStringList{"--log", log});
        // A four-minute limit leaves room for steps that run in real time. EXPECT rather than
        // ASSERT lets a timed-out run still return whatever output it collected.
        EXPECT_TRUE(p.waitForFinished(240000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    /// The first page of a PDF as text.
    static QString pageOne(const QString& pdf) {
        QProcess p;
        // -f 1 -l 1 limits the text to page one, -layout keeps columns in place, and - sends the
        // text to standard output.
        p.start(QStringLiteral("pdftotext"), {"-f", "1", "-l", "1", "-layout", pdf, "-"});
        // A timeout yields an empty string, so the callers' contains checks fail instead of
        // hanging.
        if (!p.waitForFinished(60000)) return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TEST_F(CommissionProgram, APassAndAFailEachWriteTheirCertificateAndHistoryListsBoth) {
    // The 170–230 limits of the first run lie 30 either side of the simulated air gap of 200.
    startSim({"--rpm", "10", "--air-gap", "200", "--ring-runout", "20", "--ring-closest", "60",
              "--selfcal-ms", "1000"});
    const QString passed = QDir(dir.path()).filePath(QStringLiteral("passed.pdf"));
    // The customer name carries HTML-like markup and an ampersand, so the page check below shows
    // they are printed literally.
    const QStringList people{"--customer", "<b>ACME</b> & Co", "--machine", "Press 4", "--axis",
                             "Z",          "--operator",       "Ana"};
    const Ran pass =
        run(QStringList{"commission", "--port", link, "--steps", "check,selfcal,verify",
                        "--gap-min", "170", "--gap-max", "230", "--output", passed} +
            people);
    // ASSERT stops the test here, so no page is read when the run itself failed.
    ASSERT_EQ(pass.exit, 0) << pass.err.toStdString();
    EXPECT_TRUE(pass.err.contains(QStringLiteral("commission: Self-calibration: PASS")))
        << pass.err.toStdString();
    const QString page = pageOne(passed);
    EXPECT_TRUE(page.contains(QStringLiteral("PASS"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("SIM001"))) << page.toStdString();
    // Typed markup is text on the page, not markup.
    EXPECT_TRUE(page.contains(QStringLiteral("<b>ACME</b> & Co"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Press 4"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Ana"))) << page.toStdString();

    // Limits the ring breaks: the check fails, nothing after it runs, the certificate says so.
    const QString failed = QDir(dir.path()).filePath(QStringLiteral("failed.pdf"));
    // Raising only the minimum to 190 turns the same simulated ring into a failure.
    const Ran fail = run({"commission", "--port", link, "--steps", "check,selfcal,verify",
                          "--gap-min", "190", "--output", failed, "--operator", "Ana"});
    // Exit 1 marks a failed procedure. The later steps are reported as not run.
    ASSERT_EQ(fail.exit, 1) << fail.err.toStdString();
    EXPECT_TRUE(fail.err.contains(QStringLiteral("Self-calibration: not run")))
        << fail.err.toStdString();
    EXPECT_TRUE(pageOne(failed).contains(QStringLiteral("FAIL")));

    const Ran history = run({"history", "--action", "commission", "--format", "csv"});
    ASSERT_EQ(history.exit, 0) << history.err.toStdString();
    // trimmed() drops the final newline, so the split yields no empty last row.
    const QStringList rows = history.out.trimmed().split(QChar('\n'));
    // The rows come in run order: the header, then the pass, then the fail.
    ASSERT_EQ(rows.size(), 3) << history.out.toStdString();  // the header and one row each
    EXPECT_TRUE(rows[1].contains(QStringLiteral(",PASS,")) &&
                rows[1].contains(QStringLiteral("Ana")))
        << rows[1].toStdString();
    EXPECT_TRUE(rows[2].contains(QStringLiteral(",FAIL,"))) << rows[2].toStdString();
}

TEST_F(CommissionProgram, TheZeroOnAStillShaftSendsTheZeroSequence) {
    const QString frames = QDir(dir.path()).filePath(QStringLiteral("frames.log"));
    // With rpm 0 the shaft stands still. The frame log records each frame the encoder receives.
    startSim({"--rpm", "0", "--position", "1000", "--frame-log", frames});
    const Ran r = run({"commission", "--port", link, "--steps", "zero", "--format", "json",
                       "--output", QDir(dir.path()).filePath(QStringLiteral("zero.json"))});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    QFile f(frames);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList sent;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // Only two-field, tab-separated lines whose frame starts with the given prefix are kept;
        // every other line is skipped.
        if (fields.size() == 2 && fields[1].startsWith("71 2E B4 58")) sent << fields[1];
    }
    // The zero sequence, as "Set zero here" sends it: the offset 2, the multiturn zero, the
    // offset read, the multiturn zero, store, the multiturn zero.
    ASSERT_EQ(sent.size(), 6) << sent.join(QChar('|')).toStdString();
    EXPECT_EQ(sent[0], QStringLiteral("71 2E B4 58 5A 00 00 00 02"));
    EXPECT_EQ(sent[1], QStringLiteral("71 2E B4 58 4D 00 00 00 00"));
    // Only the start of the third frame is pinned, so its remaining bytes may differ between runs.
    EXPECT_TRUE(sent[2].startsWith(QStringLiteral("71 2E B4 58 5A ")));
    EXPECT_EQ(sent[4], QStringLiteral("71 2E B4 58 63"));
    QFile cert(QDir(dir.path()).filePath(QStringLiteral("zero.json")));
    ASSERT_TRUE(cert.open(QIODevice::ReadOnly));
    // The match expects compact JSON, with no spaces around the colon.
    EXPECT_TRUE(cert.readAll().contains("\"verdict\":\"PASS\""));
}

TEST_F(CommissionProgram, ABadProfileIsRefusedAndNothingRuns) {
    const QString profile = QDir(dir.path()).filePath(QStringLiteral("bad.ini"));
    QFile f(profile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The minimum, 260, is above the maximum, 250, which makes the profile contradictory.
    f.write("[limits]\ngap_min_um = 260\ngap_max_um = 250\n");
    f.close();
    // No simulator is started for this test, and the command reaches its refusal without one.
    const Ran r = run({"commission", "--port", link, "--profile", profile});
    EXPECT_EQ(r.exit, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("the least air gap is above the largest")))
        << r.err.toStdString();
    // The log file never appears, which shows the refusal came before anything was logged.
    EXPECT_FALSE(QFile::exists(log)) << "nothing was searched or logged";
}

}  // namespace
}  // namespace ts::cli
