/*
 * Finds the latest logged mounting check of one encoder by reading the service log backwards from
 * its end in blocks of kBlock bytes, never further back than kPreviousCheckSearchBytes. Each block
 * is split into lines from its last newline towards its first, and checkOn judges each line: it
 * parses only lines that name a mount check, and keeps one only when it is an event for the same
 * encoder and not the excluded id. The broken first line of a block is kept as `rest` and joined
 * to the end of the next block read, so every line is judged whole.
 */
#include "app/previous_check.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include "report/check_figures.h"

namespace ts {

namespace {

// One mebibyte per read; `cancelled` is asked once per block.
constexpr qint64 kBlock = 1024 * 1024;

std::string latin1(const QJsonValue& v) {
    return v.toString().toLatin1().toStdString();
}

/// The check on `line` when it is a mounting check of `encoder`.
std::optional<LoggedCheck> checkOn(const QByteArray& line, const EncoderIdentity& encoder,
                                   const QString& except) {
    // Most lines are no check: only those naming one are parsed.
    if (!line.contains("\"mount-check\"")) return std::nullopt;
    QJsonParseError error{};
    const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
    // A line that does not parse as JSON gives no check.
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    if (o.value(QStringLiteral("kind")).toString() != QStringLiteral("event") ||
        o.value(QStringLiteral("action")).toString() != QStringLiteral("mount-check") ||
        !o.value(QStringLiteral("check")).isObject()) {
        return std::nullopt;
    }
    const QJsonObject e = o.value(QStringLiteral("encoder")).toObject();
    // Missing fields read as empty strings, and sameEncoder() decides on them as they are.
    const EncoderIdentity logged{latin1(e.value(QStringLiteral("part_number"))),
                                 latin1(e.value(QStringLiteral("serial_number"))),
                                 latin1(e.value(QStringLiteral("firmware")))};
    if (!sameEncoder(logged, encoder)) return std::nullopt;
    const QString id = o.value(QStringLiteral("id")).toString();
    // An empty `except` excludes nothing.
    if (!except.isEmpty() && id == except) return std::nullopt;
    return LoggedCheck{
        QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs), id,
        report::cleanCheck(o.value(QStringLiteral("check")))};
}

}  // namespace

std::optional<LoggedCheck> latestLoggedCheck(const QString& path, const EncoderIdentity& encoder,
                                             const QString& except,
                                             const std::function<bool()>& cancelled) {
    if (!serialKnown(encoder)) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    qint64 end = file.size();
    // Example: a 100 MiB log with a 64 MiB search gives stop at 36 MiB; a log smaller than the
    // search is read from offset 0.
    const qint64 stop = std::max<qint64>(0, end - kPreviousCheckSearchBytes);
    QByteArray rest;  // the start of the last line read, whose beginning lies further back
    while (end > stop) {
        if (cancelled && cancelled()) return std::nullopt;
        const qint64 from = std::max(stop, end - kBlock);
        if (!file.seek(from)) return std::nullopt;
        QByteArray block = file.read(end - from);
        // A short read counts as a failed read, not as a partial block.
        if (block.size() != end - from) return std::nullopt;
        // `rest` is the broken first line of the block read before, which lies just after this one
        // in the file, so appending it completes that line.
        block += rest;
        end = from;
        // Every line but the first is whole; the first may begin in the block before.
        qsizetype lineEnd = block.size();
        // Each line runs from nl + 1 to lineEnd, without its newline; an empty line between two
        // newlines reaches checkOn and is dismissed there.
        for (qsizetype nl = block.lastIndexOf('\n', lineEnd - 1); nl >= 0;
             nl = block.lastIndexOf('\n', lineEnd - 1)) {
            if (auto found = checkOn(block.mid(nl + 1, lineEnd - nl - 1), encoder, except)) {
                return found;
            }
            lineEnd = nl;
            // A search from lineEnd - 1 = -1 would start again at the block's end, since
            // QByteArray counts a negative start from the end.
            if (nl == 0) break;
        }
        // With no newline in the block this is the whole block, so a line longer than a block
        // grows over several reads.
        rest = block.left(lineEnd);
        // At the file's start the text left is a whole line with nothing before it.
        if (end == 0) return checkOn(rest, encoder, except);
    }
    // A search window that ends above the file's start leaves the broken line at `stop` unchecked.
    return std::nullopt;
}

}  // namespace ts
