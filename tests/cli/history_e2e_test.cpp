// turnscope-cli history as a user runs it: the user's own log, or the one --log names.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace ts::cli {
namespace {

// Creates the parent folders first, since both logs below lie in subfolders of the temporary
// folder that do not exist yet; a failed open ends only this helper, and the test goes on marked
// as failed.
void writeFile(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(name).path());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Two lines sharing one id: an intent carrying the encoder, port and user, then its outcome a
// second later carrying the result. History joins them into one row, which is why each log below
// yields exactly one row.
QByteArray change(const char* id, const char* serial, const char* result) {
    return QByteArray("{\"time\":\"2026-12-13T09:46:27.123Z\",\"id\":\"") + id +
           "\",\"kind\":\"intent\",\"front_end\":\"window\",\"host\":\"bench\",\"user\":\"ana\","
           "\"action\":\"zero\",\"port\":\"/dev/ttyUSB0\",\"baud\":115200,\"encoder\":{"
           "\"part_number\":\"KR106\",\"serial_number\":\"" +
           serial +
           "\",\"firmware\":\"2.9.1.300\"},\"inputs\":{},\"state\":null}\n"
           "{\"time\":\"2026-12-13T09:46:28.000Z\",\"id\":\"" +
           id + "\",\"kind\":\"outcome\",\"action\":\"zero\",\"result\":\"" + result +
           "\",\"after\":{\"position_counts\":0}}\n";
}

// Runs the built program as a separate process, so arguments, environment and standard output are
// seen as a user sees them.
struct HistoryProgram : ::testing::Test {
    QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    void SetUp() override {
        ASSERT_TRUE(data.isValid());
        // With XDG_DATA_HOME pointed here, the first test expects the user's own log to be found
        // at Turnscope/service-log.jsonl inside this temporary folder.
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    }
    /// The JSON rows `args` print; `exit` gets the exit code.
    std::vector<QJsonObject> rows(const QStringList& args, int& exit) {
        QProcess p;
        p.setProcessEnvironment(env);
        // history --format json always comes first and the caller's arguments after, so every row
        // arrives as one JSON object per line.
        p.start(QStringLiteral(TURNSCOPE_CLI),
                QStringList{QStringLiteral("history"), QStringLiteral("--format"),
                            QStringLiteral("json")} +
                    args);
        EXPECT_TRUE(p.waitForFinished(30000));
        // A crash is reported as -1, so it can never pass a check for exit code 0.
        exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        std::vector<QJsonObject> out;
        // The final newline leaves an empty last piece, which is skipped; a line that is not JSON
        // becomes an empty object.
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty()) out.push_back(QJsonDocument::fromJson(line).object());
        }
        return out;
    }
};

TEST_F(HistoryProgram, ReadsTheUsersTurnscopeLogOrTheOneLogNames) {
    writeFile(data.filePath(QStringLiteral("Turnscope/service-log.jsonl")),
              change("1-a-1", "SIM001", "done"));
    // The folder name has a space, and QProcess passes the path as a single argument, so the
    // program must accept it unquoted.
    const QString other = data.filePath(QStringLiteral("line 3/shared.jsonl"));
    writeFile(other, change("2-b-1", "SIM002", "refused"));

    int exit = -1;
    // With no --log, only the SIM001 change in the default log appears, not the one in the other
    // file.
    const std::vector<QJsonObject> own = rows({}, exit);
    EXPECT_EQ(exit, 0);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].value("serial_number"), "SIM001");
    EXPECT_EQ(own[0].value("result"), "done");
    EXPECT_EQ(own[0].value("user"), "ana");

    // --log replaces the default log rather than adding to it, so only the SIM002 row appears.
    const std::vector<QJsonObject> named = rows({QStringLiteral("--log"), other}, exit);
    EXPECT_EQ(exit, 0);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].value("serial_number"), "SIM002");
    EXPECT_EQ(named[0].value("result"), "refused");
}

/// A commissioning procedure's line, as the procedure writes it when it has ended.
QByteArray procedure(const char* id, const char* time, const char* serial, const char* verdict,
                     const char* op) {
    // One event line for the whole procedure. started repeats the line's time, and the customer
    // holds a comma, which the CSV output must quote.
    return QByteArray("{\"time\":\"") + time + "\",\"id\":\"" + id +
           "\",\"kind\":\"event\",\"front_end\":\"window\",\"host\":\"bench\",\"user\":"
           "\"ana\",\"action\":\"commission\",\"port\":\"/dev/ttyUSB0\",\"baud\":115200,"
           "\"encoder\":{\"part_number\":\"KR106\",\"serial_number\":\"" +
           serial + "\",\"firmware\":\"2.9.1.300\"},\"commission\":{\"verdict\":\"" + verdict +
           "\",\"started\":\"" + time +
           "\",\"customer\":\"ACME, Inc.\",\"machine\":\"Press 4\","
           "\"axis\":\"C\",\"operator\":\"" +
           op +
           "\",\"note\":\"\",\"profile\":null,"
           "\"limits\":{},\"zero_position_counts\":0,\"steps\":[]}}\n";
}

TEST_F(HistoryProgram, ListsOneRowPerCommissioningForAShiftsYield) {
    const QString log = data.filePath(QStringLiteral("line3.jsonl"));
    // A zero change at 09:46 is written first, then procedures at 07:10, 08:20 and 09:30, so file
    // order is not time order.
    writeFile(log, change("1-a-1", "SIM001", "done") +
                       procedure("1-a-2", "2026-12-13T07:10:00.000Z", "SIM001", "PASS", "Ana") +
                       procedure("1-a-3", "2026-12-13T08:20:00.000Z", "SIM002", "FAIL", "Ana") +
                       procedure("2-b-1", "2026-12-13T09:30:00.000Z", "SIM003", "PASS", "Bo"));
    QProcess p;
    p.setProcessEnvironment(env);
    // --action commission drops the change and --since 08:00 drops the 07:10 procedure, leaving
    // two rows. Their CSV has commission columns (verdict, operator, customer, machine, axis) in
    // place of the general ones.
    p.start(
        QStringLiteral(TURNSCOPE_CLI),
        {QStringLiteral("history"), QStringLiteral("--log"), log, QStringLiteral("--action"),
         QStringLiteral("commission"), QStringLiteral("--since"),
         QStringLiteral("2026-12-13T08:00"), QStringLiteral("--format"), QStringLiteral("csv")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
              QStringLiteral(
                  "time,part_number,serial_number,verdict,operator,customer,machine,axis,"
                  "front_end,host,id\n"
                  "2026-12-13T08:20:00.000Z,KR106,SIM002,FAIL,Ana,\"ACME, Inc.\",Press 4,C,"
                  "window,bench,1-a-3\n"
                  "2026-12-13T09:30:00.000Z,KR106,SIM003,PASS,Bo,\"ACME, Inc.\",Press 4,C,window,"
                  "bench,2-b-1\n"));

    // In the whole history a procedure is a row like the others, its verdict the result.
    int exit = -1;
    // Sorted by time, the four rows are 07:10, 08:20, 09:30 and the change at 09:46. So index 1 is
    // the failed procedure and index 3 the zero change.
    const std::vector<QJsonObject> all = rows({QStringLiteral("--log"), log}, exit);
    EXPECT_EQ(exit, 0);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1].value("action"), "commission");
    EXPECT_EQ(all[1].value("result"), "FAIL");
    EXPECT_EQ(all[3].value("action"), "zero");
    EXPECT_EQ(all[3].value("result"), "done");
}

}  // namespace
}  // namespace ts::cli
