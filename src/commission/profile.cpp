/*
 * Reads, checks and writes commissioning profiles as INI text. keys() builds one static table from
 * the shared Setting definitions, pairing each "section/key" name with a setter that validates
 * text and a writer that formats the member. setProfileKey, profileKeys, profileText and
 * parseProfile all go through that table, so its order is the file's order and its names are the
 * only keys accepted. parseProfile walks the text line by line, tracks the current section and
 * passes each key = value to setProfileKey. It then asks mounting::limitsConflict whether the
 * limits fit together.
 */
#include "commission/profile.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace ts::commission {

// Micrometre settings go through mounting::gapValue() and then the range check. Whole settings
// must be consumed entirely by from_chars, so "12 ", "+5" and "1.5" are refused. For
// kCheckTimeout, "0" fails the check v < least, and "60" gives 60.0.
std::optional<double> Setting::read(std::string_view text) const {
    if (kind == Kind::Micrometres) {
        const std::optional<double> v = mounting::gapValue(text);
        if (!v || *v < static_cast<double>(least) || *v > static_cast<double>(most)) {
            return std::nullopt;
        }
        return v;
    }
    long long v = 0;
    const char* end = text.data() + text.size();
    const auto [last, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc{} || last != end || v < least || v > most) {
        return std::nullopt;
    }
    return static_cast<double>(v);
}

std::string Setting::expects() const {
    // For example, unit "seconds" with range 1..3600 gives "seconds from 1 to 3600"; with
    // mostNamed false only "... from 0" is written.
    std::string out = std::string(unit) + " from " + std::to_string(least);
    if (mostNamed) out += " to " + std::to_string(most);
    return out;
}

std::string Setting::refusal(std::string_view text) const {
    return "expects " + expects() + ", not '" + std::string(text) + "'";
}

namespace {

// Strips spaces, tabs and carriage returns, so CRLF lines read like LF lines; an all-blank input
// gives an empty string.
std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

/// A number as a file holds it: the shortest text that reads back as the same value.
template <typename T>
std::string numberText(T v) {
    // to_chars without a format writes the shortest form that reads back exactly, so 12.5 becomes
    // "12.5" and 60 becomes "60".
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string stepsText(const std::vector<Step>& steps) {
    std::string out;
    for (const Step s : steps) {
        if (!out.empty()) out += ',';
        out += stepName(s);
    }
    return out;
}

// Always returns false, so a setter can reject and return in one statement.
bool rejected(std::string& error, const char* expects, std::string_view value) {
    error = std::string("expects ") + expects + ", not '" + std::string(value) + "'";
    return false;
}

/// A key, its setter and its text, in the order the file holds them.
struct Key {
    std::string_view name;
    std::function<bool(Profile&, std::string_view, std::string&)> set;
    std::function<std::string(const Profile&)> text;
};

/// The key of a setting every profile holds; `field` gives the member, for a profile or a
/// const one.
template <typename T, typename Field>
Key settingKey(const Setting& setting, Field field) {
    // read() has already checked the value against least..most, so the cast to T keeps it within
    // the setting's range. For a zero position, that includes the full uint32 range up to
    // 0xFFFFFFFF.
    return {setting.key,
            [&setting, field](Profile& p, std::string_view v, std::string& error) {
                const std::optional<double> n = setting.read(v);
                if (!n) {
                    error = setting.refusal(v);
                    return false;
                }
                field(p) = static_cast<T>(*n);
                return true;
            },
            [field](const Profile& p) { return numberText(field(p)); }};
}

/// The key of a setting a profile may leave out (a limit): an empty value clears it.
template <typename T, typename Field>
Key optionalKey(const Setting& setting, Field field) {
    // setProfileKey has already trimmed the value, so an empty one means clear. Resetting the
    // optional makes profileText write an empty value, so a cleared limit survives writing and
    // reading back.
    return {setting.key,
            [&setting, field](Profile& p, std::string_view v, std::string& error) {
                std::optional<T>& into = field(p);
                if (v.empty()) {
                    into.reset();
                    return true;
                }
                const std::optional<double> n = setting.read(v);
                if (!n) {
                    error = setting.refusal(v);
                    return false;
                }
                into = static_cast<T>(*n);
                return true;
            },
            [field](const Profile& p) {
                const std::optional<T>& v = field(p);
                return v ? numberText(*v) : std::string();
            }};
}

// Splits on commas, trims each name, keeps the first occurrence of each step and sorts by enum
// order. For example, "verify, check,check" gives {Check, Verify}. An empty item, as in
// "check,,zero" or a trailing comma, fails stepNamed. "identify" is refused because a Procedure
// always runs it.
bool setSteps(Profile& p, std::string_view v, std::string& error) {
    constexpr const char* kExpects = "steps from check, selfcal, zero and verify";
    // A profile that runs nothing would certify nothing.
    if (v.empty()) return rejected(error, kExpects, v);
    std::vector<Step> steps;
    std::size_t from = 0;
    // The loop runs while from <= size, so the item after the last comma, or the whole text with
    // no comma, is read. A find that returns npos is clamped to v.size(), and from then passes the
    // end.
    while (from <= v.size()) {
        const std::size_t comma = std::min(v.find(',', from), v.size());
        const std::string name = trimmed(v.substr(from, comma - from));
        from = comma + 1;
        const auto step = stepNamed(name);
        if (!step || *step == Step::Identify) return rejected(error, kExpects, v);
        if (std::find(steps.begin(), steps.end(), *step) == steps.end()) steps.push_back(*step);
    }
    std::sort(steps.begin(), steps.end());
    p.steps = steps;
    return true;
}

// Built once on first use; profileText writes keys in this order and starts a new header whenever
// the section changes, so each section's keys must stay together.
const std::vector<Key>& keys() {
    using namespace settings;
    // Each field lambda takes auto&, so the same lambda serves the setter's Profile& and the
    // writer's const Profile&, returning a reference to the member.
    static const std::vector<Key> all{
        {"profile/name",
         [](Profile& p, std::string_view v, std::string&) {
             p.name = std::string(v);
             return true;
         },
         [](const Profile& p) { return p.name; }},
        {"profile/part_number",
         [](Profile& p, std::string_view v, std::string&) {
             p.partNumber = std::string(v);
             return true;
         },
         [](const Profile& p) { return p.partNumber; }},
        {"profile/steps", setSteps, [](const Profile& p) { return stepsText(p.steps); }},
        optionalKey<double>(
            kGapMin, [](auto& p) -> auto& { return p.limits.gapMinUm; }),
        optionalKey<double>(
            kGapMax, [](auto& p) -> auto& { return p.limits.gapMaxUm; }),
        optionalKey<double>(
            kGapVariationMax, [](auto& p) -> auto& { return p.limits.gapVariationMaxUm; }),
        optionalKey<int>(
            kSignalMin, [](auto& p) -> auto& { return p.limits.signalMin; }),
        optionalKey<double>(
            kGapNominal, [](auto& p) -> auto& { return p.gapNominalUm; }),
        settingKey<int>(
            kRevolutions, [](auto& p) -> auto& { return p.revolutions; }),
        settingKey<int>(
            kCheckTimeout, [](auto& p) -> auto& { return p.checkTimeoutSeconds; }),
        settingKey<int>(
            kSelfCalArc, [](auto& p) -> auto& { return p.selfCalArcDegrees; }),
        settingKey<int>(
            kSelfCalTimeout, [](auto& p) -> auto& { return p.selfCalTimeoutSeconds; }),
        settingKey<std::uint32_t>(
            kZeroPosition, [](auto& p) -> auto& { return p.zeroPositionCounts; }),
        settingKey<int>(
            kZeroTolerance, [](auto& p) -> auto& { return p.zeroToleranceCounts; }),
        settingKey<int>(
            kStillTimeout, [](auto& p) -> auto& { return p.stillTimeoutSeconds; }),
    };
    return all;
}

}  // namespace

// Derived once from keys(); the views refer to the names held by that static table, in file order.
const std::vector<std::string_view>& profileKeys() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const Key& k : keys()) out.push_back(k.name);
        return out;
    }();
    return names;
}

// The value is trimmed before the setter sees it, so " 60 " is accepted. On an unknown key or a
// refused value, the profile is left unchanged.
bool setProfileKey(Profile& profile, std::string_view key, std::string_view value,
                   std::string& error) {
    for (const Key& k : keys()) {
        if (k.name == key) return k.set(profile, trimmed(value), error);
    }
    error = "no such key";
    return false;
}

std::optional<std::string> profileConflict(const Profile& p) {
    return mounting::limitsConflict(p.limits, p.gapNominalUm);
}

// The first line written is shorter than 40 characters, so the first section header follows it
// directly and each later header gets a blank line before it.
std::string profileText(const Profile& p) {
    std::string out = "; A Turnscope commissioning profile\n";
    std::string section;
    for (const Key& k : keys()) {
        const std::string_view name = k.name;
        const std::string_view sec = name.substr(0, name.find('/'));
        if (sec != section) {
            section = std::string(sec);
            out += (out.size() > 40 ? "\n[" : "[") + section + "]\n";
        }
        out += std::string(name.substr(name.find('/') + 1)) + " = " + k.text(p) + "\n";
    }
    return out;
}

std::optional<Profile> parseProfile(std::string_view text, std::string& error) {
    // Windows' Notepad, among others, begins a UTF-8 file with a byte-order mark.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    Profile p;
    std::string section;
    // Counts every physical line, blank and comment lines included, so each message names the line
    // an editor shows.
    int number = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string line = trimmed(text.substr(from, end - from));
        from = end + 1;
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        // Only a line that begins with ; or # is a comment; either sign later in a line is part of
        // the value.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                error = where + "a section's name ends with ]";
                return std::nullopt;
            }
            // The name is trimmed inside the brackets, so "[ limits ]" is accepted; a section is
            // known only when some key in profileKeys() has that prefix.
            section = trimmed(std::string_view(line).substr(1, line.size() - 2));
            bool known = false;
            for (const std::string_view k : profileKeys()) {
                known = known || k.substr(0, k.find('/')) == section;
            }
            if (!known) {
                error = where + "no section [" + section + "] in a profile";
                return std::nullopt;
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            error = where + "expects key = value";
            return std::nullopt;
        }
        const std::string name = trimmed(std::string_view(line).substr(0, equals));
        const std::string value = trimmed(std::string_view(line).substr(equals + 1));
        // A key that comes before any section header is refused rather than given a guessed
        // section.
        if (section.empty()) {
            error = where + name + " stands before any section";
            return std::nullopt;
        }
        std::string why;
        // The first refused key stops the parse. A key repeated later overwrites the earlier
        // value, and keys left out keep Profile's defaults.
        if (!setProfileKey(p, section + "/" + name, value, why)) {
            error = where + "[" + section + "] " + name + ": " + why;
            return std::nullopt;
        }
    }
    // Checked only after every key is read, since the limits and the nominal gap may come in any
    // order; this message therefore names no line.
    if (const auto conflict = profileConflict(p)) {
        error = "the limits cannot hold together: " + *conflict;
        return std::nullopt;
    }
    return p;
}

}  // namespace ts::commission
