// history read as a stream: the same entries in the same order as reading the whole log and
// sorting it, whatever the order of the lines, with only a little of the log held at once.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QTimeZone>
#include <algorithm>
#include <random>

#include "cli/service_history.h"

namespace ts::cli {
namespace {

const QDateTime kMorning(QDate(2026, 12, 13), QTime(8, 0), QTimeZone::utc());

QByteArray timeText(std::int64_t ms) {
    return kMorning.addMSecs(ms).toString(Qt::ISODateWithMs).toLatin1();
}

QByteArray opening(const char* kind, const QByteArray& id, std::int64_t ms, const char* action,
                   const QByteArray& serial) {
    return "{\"time\":\"" + timeText(ms) + "\",\"id\":\"" + id + "\",\"kind\":\"" + kind +
           "\",\"front_end\":\"cli\",\"host\":\"bench\",\"user\":\"ana\",\"action\":\"" + action +
           "\",\"port\":\"/dev/ttyUSB0\",\"baud\":115200,\"encoder\":{\"part_number\":"
           "\"KR106BAA19M00000\",\"serial_number\":\"" +
           serial + "\",\"firmware\":\"2.9.1.300\"},\"inputs\":{},\"state\":null}\n";
}

QByteArray outcome(const QByteArray& id, std::int64_t ms, const char* action) {
    return "{\"time\":\"" + timeText(ms) + "\",\"id\":\"" + id +
           "\",\"kind\":\"outcome\",\"action\":\"" + action +
           "\",\"result\":\"done\",\"after\":{}}\n";
}

/// What an entry is, for comparing orders: its id and whether it has an outcome.
std::string nameOf(const HistoryEntry& e) {
    const QJsonObject& own = e.opening.isEmpty() ? e.outcome : e.opening;
    return own.value(QStringLiteral("id")).toString().toStdString() +
           (e.outcome.isEmpty() ? "" : "+");
}

/// The history as reading the whole log at once makes it: pairs in file order, then a
/// stable sort by time.
std::vector<std::string> wholeThenSorted(const QByteArray& log, const HistoryFilter& filter) {
    std::vector<HistoryEntry> entries;
    QHash<QString, std::size_t> open;
    for (const QByteArray& line : log.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        const QString kind = o.value(QStringLiteral("kind")).toString();
        if (kind.isEmpty()) continue;
        const QString id = o.value(QStringLiteral("id")).toString();
        HistoryEntry e;
        e.time =
            QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        if (kind == QStringLiteral("outcome")) {
            const auto intent = open.find(id);
            if (intent != open.end()) {
                entries[intent.value()].outcome = o;
                open.erase(intent);
                continue;
            }
            e.outcome = o;
        } else {
            e.opening = o;
            if (kind == QStringLiteral("intent")) open.insert(id, entries.size());
        }
        entries.push_back(e);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.time < b.time; });
    std::vector<std::string> out;
    for (const HistoryEntry& e : entries) {
        if (matches(e, filter)) out.push_back(nameOf(e));
    }
    return out;
}

std::vector<std::string> streamed(QIODevice& log, const HistoryFilter& filter,
                                  std::size_t* mostHeld = nullptr, int* unreadable = nullptr) {
    HistoryReader reader(filter);
    reader.scan(log);
    log.seek(0);
    std::vector<std::string> out;
    reader.entries(log, [&](const HistoryEntry& e) {
        out.push_back(nameOf(e));
        return true;
    });
    if (mostHeld) *mostHeld = reader.mostHeld();
    if (unreadable) *unreadable = reader.unreadable();
    return out;
}

/// Two programs on two encoders for a long morning: changes whose outcome comes many lines
/// later, programs killed between intent and outcome, a clock that steps back now and then,
/// the same id twice, events, outcomes without an intent, and lines that are no log lines.
QByteArray morning(std::uint32_t seed, int lines, std::int64_t startMs = 0) {
    std::mt19937 random(seed);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    QByteArray log;
    std::int64_t ms = startMs;
    int next = 0;
    struct Open {
        QByteArray id;
        const char* action;
        int dueAt;
    };
    std::vector<Open> open;
    const char* actions[] = {"zero", "selfcal", "reset-status"};
    for (int n = 0; n < lines; ++n) {
        ms += random() % 2000;
        // A program whose clock is behind: its line is earlier than the one before.
        const std::int64_t stamp =
            chance(5) ? ms - static_cast<std::int64_t>(random() % 60000) : ms;
        const auto due =
            std::find_if(open.begin(), open.end(), [&](const Open& o) { return o.dueAt <= n; });
        if (due != open.end()) {
            log += outcome(due->id, stamp, due->action);
            open.erase(due);
            continue;
        }
        const QByteArray serial = chance(50) ? "SIM001" : "SIM002";
        const int what = static_cast<int>(random() % 100);
        if (what < 60) {
            const QByteArray id =
                chance(2) && next > 0 ? QByteArray::number(next - 1) : QByteArray::number(++next);
            const char* action = actions[random() % 3];
            log += opening("intent", id, stamp, action, serial);
            // Most end soon; a calibration now and then much later; some never (killed).
            if (!chance(3)) {
                const int later = chance(5) ? 300 + static_cast<int>(random() % 900)
                                            : 1 + static_cast<int>(random() % 5);
                open.push_back({id, action, n + later});
            }
        } else if (what < 85) {
            log += opening("event", "e" + QByteArray::number(n), stamp, "recording", serial);
        } else if (what < 92) {
            log += outcome("lone" + QByteArray::number(n), stamp, "zero-multiturn");
        } else if (what < 96) {
            log += "not a line of the log\n";
        } else {
            log += "\n";
        }
    }
    return log;
}

TEST(HistoryStream, TheSameEntriesInTheSameOrderAsReadingTheWholeLog) {
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        QByteArray log = morning(seed, 6000);
        const HistoryFilter filters[] = {
            {},
            {"SIM002", std::nullopt, ""},
            {"", std::nullopt, "selfcal"},
            {"SIM001", kMorning.addSecs(3600), ""},
        };
        for (const HistoryFilter& filter : filters) {
            QBuffer buffer(&log);
            ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
            int unreadable = 0;
            const std::vector<std::string> got = streamed(buffer, filter, nullptr, &unreadable);
            EXPECT_EQ(got, wholeThenSorted(log, filter)) << filter.serial << filter.action;
            EXPECT_EQ(unreadable, log.count("not a line"));
        }
        // A pipe is read once, all of it held.
        QBuffer once(&log);
        ASSERT_TRUE(once.open(QIODevice::ReadOnly));
        HistoryReader reader{HistoryFilter{}};
        std::vector<std::string> got;
        reader.entries(once, [&](const HistoryEntry& e) {
            got.push_back(nameOf(e));
            return true;
        });
        EXPECT_EQ(got, wholeThenSorted(log, {}));
    }
}

TEST(HistoryStream, OnlyALittleOfALongLogIsHeldAtOnce) {
    // A long log with every kind of line, a file as on the disk: the entries held at once stay
    // within a block or two of lines, however many lines there are.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    for (int day = 0; day < 3; ++day) file.write(morning(7 + day, 20000, day * 86400000LL));
    file.seek(0);
    std::size_t mostHeld = 0;
    const std::vector<std::string> all = streamed(file, {}, &mostHeld);
    EXPECT_GT(all.size(), 30000u);
    // Calibrations that end 1200 lines later and a clock a minute behind hold entries back.
    EXPECT_LT(mostHeld, 4 * static_cast<std::size_t>(HistoryReader::kBlockLines));
    // A filter that lets nothing through holds nothing.
    file.seek(0);
    const std::vector<std::string> none = streamed(file, {"SIM999", std::nullopt, ""}, &mostHeld);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(mostHeld, 0u);
}

TEST(HistoryStream, ALineLongerThanAnyLineOfTheLogIsSkippedNotHeld) {
    QByteArray log = opening("event", "a", 0, "recording", "SIM001");
    log += QByteArray(HistoryReader::kLongestLine + 10, '{') + "\n";
    log += opening("event", "b", 1000, "recording", "SIM001");
    log += QByteArray(HistoryReader::kLongestLine * 2, 'x');  // and one that never ends
    QBuffer buffer(&log);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    int unreadable = 0;
    EXPECT_EQ(streamed(buffer, {}, nullptr, &unreadable), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(unreadable, 2);
}

}  // namespace
}  // namespace ts::cli
