/*
 * Turns a finished or running check into text for people: label and value lines, notes on coverage
 * and on pauses of the readings, harmonic, verdict and progress strings, and the bins as CSV.
 * Numbers go through fixed() with the caller's decimal separator `point`, and angles are passed
 * through normalDegrees before printing. checkNotes relies on pauseText and passedUnread, which
 * replay each pause's step over the bins to find the bins it crossed and then look up which of
 * them later readings filled. resultLines gathers every other text into one ordered list. The
 * functions only read the CheckResult and keep no state between calls.
 */
#include "mounting/check_texts.h"

#include <cmath>
#include <cstdio>

namespace ts::mounting {

namespace {

// The leading space lets it be appended straight after a formatted number, giving "180.2 µm".
constexpr const char* kMicrometres = " \u00B5m";

std::string degrees(double angle, std::string_view point) {
    return fixed(normalDegrees(angle), 1, point) + "\u00B0";
}

std::string gapAt(const std::optional<AngleValue>& v, std::string_view point) {
    // An absent figure prints as "-", as the other empty figures in resultLines do.
    if (!v) return "-";
    return fixed(v->value, 1, point) + kMicrometres + " at " + degrees(v->angleDegrees, point);
}

std::string micrometres(const std::optional<double>& v, std::string_view point) {
    return v ? fixed(*v, 1, point) + kMicrometres : "-";
}

std::string limitsText(const Limits& l, std::string_view point) {
    std::string out;
    // Joins the parts with ", " and puts no separator before the first.
    auto add = [&](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
    // With both gap limits set they read as one range; with only one, it reads as "at least" or
    // "at most".
    if (l.gapMinUm && l.gapMaxUm) {
        add("air gap " + fixed(*l.gapMinUm, 1, point) + " to " + fixed(*l.gapMaxUm, 1, point) +
            kMicrometres);
    } else if (l.gapMinUm) {
        add("air gap at least " + fixed(*l.gapMinUm, 1, point) + kMicrometres);
    } else if (l.gapMaxUm) {
        add("air gap at most " + fixed(*l.gapMaxUm, 1, point) + kMicrometres);
    }
    if (l.gapVariationMaxUm) {
        add("variation at most " + fixed(*l.gapVariationMaxUm, 1, point) + kMicrometres);
    }
    // The signal limit is an int, so it prints without decimals or separator.
    if (l.signalMin) add("signal level at least " + std::to_string(*l.signalMin));
    // With no limit set at all the text is "none" rather than empty.
    return out.empty() ? "none" : out;
}

/// The bins the shaft passed across a pause: those after the one read before it, up to the
/// one it landed in (which the readings after a long step do not count at once).
std::vector<int> passedBins(const Pause& p) {
    std::vector<int> out;
    // A step at least as long as all the bins together crossed every bin, so every index is
    // returned in order.
    if (std::fabs(p.stepDegrees) >= kBinCount) {
        for (int i = 0; i < kBinCount; ++i) out.push_back(i);
        return out;
    }
    // A bin index is the whole degree of the normalised angle, so the bins read before and after
    // the step are the floors of the two angles.
    const int from = static_cast<int>(std::floor(normalDegrees(p.fromDegrees)));
    const int to = static_cast<int>(std::floor(normalDegrees(p.fromDegrees + p.stepDegrees)));
    const int dir = p.stepDegrees >= 0 ? 1 : -1;
    // Walks from `from` to `to` in the step's direction, leaving out the start bin and including
    // the end bin. With 360 bins, 358.5° and a step of +3° give from 358 and to 1, so the list is
    // 359, 0, 1. A step that stays inside one bin gives an empty list.
    for (int i = from; i != to;) {
        // Adding kBinCount keeps the left operand non-negative when stepping back from 0, since %
        // on a negative int gives a negative result in C++.
        i = (i + dir + kBinCount) % kBinCount;
        out.push_back(i);
    }
    return out;
}

/// The bins a pause passed that no reading filled later.
std::vector<Range> passedUnread(const Pause& p, const Bins& bins) {
    // Marks each passed bin that has no reading by giving it a count of 1 in a fresh set of bins.
    // rangesOf then groups the marked bins into contiguous ranges.
    Bins unread{};
    for (const int i : passedBins(p)) {
        if (!bins[static_cast<std::size_t>(i)].seen())
            unread[static_cast<std::size_t>(i)].count = 1;
    }
    return rangesOf(unread, [](const Bin& b) { return b.seen(); });
}

// Milliseconds print with no decimals, so no separator is needed.
std::string msText(double ms) {
    return fixed(ms, 0) + " ms";
}

}  // namespace

std::string pauseText(const Pause& p, const Bins& bins, std::string_view point) {
    const std::string out = "readings paused for " + msText(p.durationMs) + " at " +
                            degrees(p.fromDegrees, point) + ": ";
    // A pause whose step stayed inside one bin crossed no bin.
    if (passedBins(p).empty()) return out + "no bin was passed";
    const std::vector<Range> unread = passedUnread(p, bins);
    // Every crossed bin was filled by a later reading.
    if (unread.empty()) return out + "the bins there were read on the next pass";
    return out + rangesText(unread) + " were not read";
}

std::vector<std::string> checkNotes(const CheckResult& r, std::string_view point) {
    std::vector<std::string> out;
    const Coverage& c = r.figures.coverage;
    // The coverage note appears only when something was read but not enough; a check that read
    // nothing gets no such note.
    if (c.readDegrees > 0 && !c.enough()) out.push_back(needsMoreOfTurnText(c.readDegrees));
    if (r.pauses.empty()) return out;
    // The longest pause, and every other one that left bins unread; the rest are counted.
    std::size_t longest = 0;
    // The comparison is strict, so when several pauses are equally long the earliest one is
    // chosen.
    for (std::size_t i = 1; i < r.pauses.size(); ++i) {
        if (r.pauses[i].durationMs > r.pauses[longest].durationMs) longest = i;
    }
    out.push_back(pauseText(r.pauses[longest], r.bins, point));
    // Counts the pauses, other than the longest, whose crossed bins were all read later; they are
    // summed rather than described one by one.
    std::uint64_t others = 0;
    for (std::size_t i = 0; i < r.pauses.size(); ++i) {
        if (i == longest) continue;
        if (passedUnread(r.pauses[i], r.bins).empty()) {
            ++others;
        } else {
            out.push_back(pauseText(r.pauses[i], r.bins, point));
        }
    }
    // pauseCount counts every pause and r.pauses holds only those kept, so the difference is the
    // pauses known only by number. This relies on pauseCount being at least the number kept.
    const std::uint64_t unkept = r.pauseCount - r.pauses.size();
    if (unkept > 0) {
        // When some pauses were not kept, the kept pauses whose bins were read are folded into one
        // count, without saying that their bins were read.
        out.push_back(std::to_string(others + unkept) + " more pauses of the readings");
    } else if (others > 0) {
        out.push_back(std::to_string(others) +
                      (others == 1 ? " shorter pause" : " shorter pauses") +
                      " of the readings: the bins there were read on the next pass");
    }
    return out;
}

std::string harmonicText(const Figures& f, bool twice, std::string_view point) {
    const std::optional<Harmonic>& h = twice ? f.twicePerTurn : f.oncePerTurn;
    if (!h) {
        // A missing harmonic is explained as too little of the turn read when that is the case;
        // otherwise it prints "-".
        if (f.coverage.readDegrees > 0 && !f.coverage.enough()) {
            return needsMoreOfTurnText(f.coverage.readDegrees);
        }
        return "-";
    }
    // When no harmonic was found, its resolution is given as the upper bound of what could have
    // gone unseen.
    if (!h->found())
        return "none found (at most " + fixed(h->resolutionUm(), 1, point) + kMicrometres + ")";
    std::string out = fixed(h->amplitudeUm, 1, point) + kMicrometres + ", closest at " +
                      degrees(h->closestDegrees, point);
    // A twice-per-turn harmonic has a second closest point 180° on, and degrees() normalises it:
    // 135.0° also gives 315.0°.
    if (twice) out += " and " + degrees(h->closestDegrees + 180.0, point);
    return out;
}

std::string verdictText(const CheckResult& r) {
    // judge() leaves the verdict empty only for a complete check with no failure and no limit set.
    if (!r.judgement.verdict) return "none (no limit set)";
    return std::string(verdictName(*r.judgement.verdict));
}

std::string turnSlowerText(const CheckResult& r, std::string_view point) {
    std::string out = "Turn slower: at most " + fixed(r.highestSpeedRpm, 1, point) +
                      " rpm for 1\u00B0 bins (" + fixed(r.exchangesPerSecond, 1, point) +
                      " exchanges a second)";
    // The measured speed is appended only when it is positive.
    if (r.fastestRpm > 0.0)
        out += "; the shaft turned at up to " + fixed(r.fastestRpm, 1, point) + " rpm";
    return out;
}

std::string progressText(const CheckResult& r, std::string_view point) {
    return "coverage " + fixed(r.coveragePercent, 1, point) + " %, " +
           std::to_string(r.fullPasses) + " of " + std::to_string(r.settings.revolutions) +
           (r.settings.revolutions == 1 ? " revolution, " : " revolutions, ") +
           fixed(r.durationSeconds, 1, point) + " s of " +
           fixed(r.settings.timeoutSeconds, 0, point) + " s, " + std::to_string(r.exchanges) +
           " exchanges";
}

std::vector<TextLine> resultLines(const CheckResult& r, std::string_view point) {
    const Figures& f = r.figures;
    // The lines come out in this fixed order; failures, advice, notes and the status lines follow.
    std::vector<TextLine> out{
        {"Verdict", verdictText(r)},
        {"Ended", std::string(endName(r.ended))},
        {"Coverage",
         fixed(r.coveragePercent, 1, point) + " % (not read: " + rangesText(r.missing) + ")"},
        {"Revolutions",
         std::to_string(r.fullPasses) + " of " + std::to_string(r.settings.revolutions)},
        {"Duration", fixed(r.durationSeconds, 1, point) + " s"},
        {"Exchanges",
         std::to_string(r.exchanges) + " (" + fixed(r.exchangesPerSecond, 1, point) + " a second)"},
        {"Turn slower",
         !r.turnSlower ? "no"
         : r.fastestRpm > 0.0
             ? "yes, the shaft turned at up to " + fixed(r.fastestRpm, 1, point) + " rpm"
             : "yes, steps of up to " + degrees(r.longestStepDegrees, point)},
        {"Longest pause", r.longestPauseMs > 0.0 ? msText(r.longestPauseMs) : "none"},
        {"Highest speed", fixed(r.highestSpeedRpm, 1, point) + " rpm for 1\u00B0 bins"},
        {"Figures from", f.coverage.readDegrees == 0 ? "-"
                         : f.coverage.wholeTurn()
                             ? "the whole turn"
                             : std::to_string(f.coverage.readDegrees) + "\u00B0 of the turn"},
        {"Air gap min", gapAt(f.gapMin, point)},
        {"Air gap max", gapAt(f.gapMax, point)},
        {"Air gap mean", micrometres(f.gapMeanUm, point)},
        {"Air gap peak to peak", micrometres(f.gapPeakToPeakUm, point)},
        {"Once per turn", harmonicText(f, false, point)},
        {"Twice per turn", harmonicText(f, true, point)},
        {"Lowest signal level", f.signalMin ? fixed(f.signalMin->value, 0) + " at " +
                                                  degrees(f.signalMin->angleDegrees, point)
                                            : "-"},
        {"Estimate", "\u00B1" + std::to_string(kGapUncertaintyUm) + kMicrometres},
        {"Limits", limitsText(r.settings.limits, point)},
    };
    // Each broken limit gets its own "Failed" line, in the order judge() added them.
    for (const Failure& failure : r.judgement.failures) {
        out.push_back({"Failed", failureText(failure, point)});
    }
    for (const std::string& line : adviceLines(r.advice, point)) out.push_back({"Advice", line});
    for (const std::string& note : checkNotes(r, point)) out.push_back({"Note", note});
    // "0x" plus four hex digits and the terminating NUL fit in the 8 bytes.
    char status[8];
    std::snprintf(status, sizeof status, "0x%04X", static_cast<unsigned>(r.statusSeen));
    out.push_back({"Status seen", status});
    out.push_back({"Error replies", std::to_string(r.errorReplies)});
    return out;
}

std::string binsCsv(const Bins& bins) {
    // The header comes from kBinsCsvHeader, so the columns and their names cannot drift apart.
    std::string out(kBinsCsvHeader);
    out += '\n';
    for (int i = 0; i < kBinCount; ++i) {
        const Bin& b = bins[static_cast<std::size_t>(i)];
        // The bin index is written as the angle column, with the count of readings beside it.
        out += std::to_string(i) + ',' + std::to_string(b.count);
        if (b.seen()) {
            // The values use the default "." separator, because a comma separator would split the
            // fields.
            out += ',' + fixed(b.gapMinUm, 1) + ',' + fixed(b.gapMeanUm(), 1) + ',' +
                   fixed(b.gapMaxUm, 1) + ',' + std::to_string(b.signalMin) + ',' +
                   fixed(b.signalMean(), 1) + ',' + std::to_string(b.signalMax);
        } else {
            // Six empty fields stand in for the six value columns after the count, so each row has
            // the same number of columns.
            out += ",,,,,,";
        }
        out += '\n';
    }
    return out;
}

}  // namespace ts::mounting
