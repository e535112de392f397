#include "commission/profile.h"

#include <charconv>
#include <map>

#include "mounting/limit_values.h"

namespace ts::commission {

namespace {

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

std::optional<long long> whole(std::string_view text, long long least, long long most) {
    long long v = 0;
    const char* end = text.data() + text.size();
    const auto [last, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc{} || last != end || v < least || v > most) {
        return std::nullopt;
    }
    return v;
}

std::string fixedText(std::optional<double> v) {
    if (!v) return {};
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, *v);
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

using Setter = bool (*)(Profile&, std::string_view, std::string&);

bool rejected(std::string& error, const char* expects, std::string_view value) {
    error = std::string("expects ") + expects + ", not '" + std::string(value) + "'";
    return false;
}

bool gapLimit(std::optional<double>& out, std::string_view v, std::string& error) {
    if (v.empty()) {
        out.reset();
        return true;
    }
    out = mounting::gapValue(v);
    return out ? true : rejected(error, "micrometres from 0 to 10000", v);
}

bool wholeIn(int& out, std::string_view v, long long least, long long most, const char* expects,
             std::string& error) {
    const auto n = whole(v, least, most);
    if (!n) return rejected(error, expects, v);
    out = static_cast<int>(*n);
    return true;
}

/// Every key, its setter and its text, in the order the file holds them.
struct Key {
    std::string_view name;
    Setter set;
    std::string (*text)(const Profile&);
};

const std::vector<Key>& keys() {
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
        {"profile/steps",
         [](Profile& p, std::string_view v, std::string& error) {
             std::vector<Step> steps;
             std::size_t from = 0;
             while (from <= v.size()) {
                 const std::size_t comma = std::min(v.find(',', from), v.size());
                 const std::string name = trimmed(v.substr(from, comma - from));
                 from = comma + 1;
                 if (name.empty() && v.empty()) break;
                 const auto step = stepNamed(name);
                 if (!step || *step == Step::Identify) {
                     return rejected(error, "steps from check, selfcal, zero and verify", v);
                 }
                 if (std::find(steps.begin(), steps.end(), *step) == steps.end()) {
                     steps.push_back(*step);
                 }
             }
             std::sort(steps.begin(), steps.end());
             p.steps = steps;
             return true;
         },
         [](const Profile& p) { return stepsText(p.steps); }},
        {"limits/gap_min_um",
         [](Profile& p, std::string_view v, std::string& e) {
             return gapLimit(p.limits.gapMinUm, v, e);
         },
         [](const Profile& p) { return fixedText(p.limits.gapMinUm); }},
        {"limits/gap_max_um",
         [](Profile& p, std::string_view v, std::string& e) {
             return gapLimit(p.limits.gapMaxUm, v, e);
         },
         [](const Profile& p) { return fixedText(p.limits.gapMaxUm); }},
        {"limits/gap_variation_max_um",
         [](Profile& p, std::string_view v, std::string& e) {
             return gapLimit(p.limits.gapVariationMaxUm, v, e);
         },
         [](const Profile& p) { return fixedText(p.limits.gapVariationMaxUm); }},
        {"limits/signal_min",
         [](Profile& p, std::string_view v, std::string& e) {
             if (v.empty()) {
                 p.limits.signalMin.reset();
                 return true;
             }
             p.limits.signalMin = mounting::signalValue(v);
             return p.limits.signalMin ? true : rejected(e, "a signal level from 1 to 65535", v);
         },
         [](const Profile& p) {
             return p.limits.signalMin ? std::to_string(*p.limits.signalMin) : std::string();
         }},
        {"limits/gap_nominal_um",
         [](Profile& p, std::string_view v, std::string& e) {
             return gapLimit(p.gapNominalUm, v, e);
         },
         [](const Profile& p) { return fixedText(p.gapNominalUm); }},
        {"check/revolutions",
         [](Profile& p, std::string_view v, std::string& e) {
             return wholeIn(p.revolutions, v, 1, 100, "a whole number from 1 to 100", e);
         },
         [](const Profile& p) { return std::to_string(p.revolutions); }},
        {"check/timeout_s",
         [](Profile& p, std::string_view v, std::string& e) {
             return wholeIn(p.checkTimeoutSeconds, v, 1, 3600, "seconds from 1 to 3600", e);
         },
         [](const Profile& p) { return std::to_string(p.checkTimeoutSeconds); }},
        {"selfcal/arc_deg",
         [](Profile& p, std::string_view v, std::string& e) {
             return wholeIn(p.selfCalArcDegrees, v, 180, 360, "degrees from 180 to 360", e);
         },
         [](const Profile& p) { return std::to_string(p.selfCalArcDegrees); }},
        {"selfcal/timeout_s",
         [](Profile& p, std::string_view v, std::string& e) {
             return wholeIn(p.selfCalTimeoutSeconds, v, 1, 40, "seconds from 1 to 40", e);
         },
         [](const Profile& p) { return std::to_string(p.selfCalTimeoutSeconds); }},
        {"zero/position_counts",
         [](Profile& p, std::string_view v, std::string& e) {
             const auto n = whole(v, 0, 0xFFFFFFFFLL);
             if (!n) return rejected(e, "a position in counts from 0", v);
             p.zeroPositionCounts = static_cast<std::uint32_t>(*n);
             return true;
         },
         [](const Profile& p) { return std::to_string(p.zeroPositionCounts); }},
        {"zero/tolerance_counts",
         [](Profile& p, std::string_view v, std::string& e) {
             return wholeIn(p.zeroToleranceCounts, v, 0, 1000000, "counts from 0 to 1000000", e);
         },
         [](const Profile& p) { return std::to_string(p.zeroToleranceCounts); }},
        {"zero/still_timeout_s",
         [](Profile& p, std::string_view v, std::string& e) {
             return wholeIn(p.stillTimeoutSeconds, v, 1, 3600, "seconds from 1 to 3600", e);
         },
         [](const Profile& p) { return std::to_string(p.stillTimeoutSeconds); }},
    };
    return all;
}

}  // namespace

const std::vector<std::string_view>& profileKeys() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const Key& k : keys()) out.push_back(k.name);
        return out;
    }();
    return names;
}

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
    Profile p;
    std::string section;
    int number = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string line = trimmed(text.substr(from, end - from));
        from = end + 1;
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                error = where + "a section's name ends with ]";
                return std::nullopt;
            }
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
        if (section.empty()) {
            error = where + name + " stands before any section";
            return std::nullopt;
        }
        std::string why;
        if (!setProfileKey(p, section + "/" + name, value, why)) {
            error = where + "[" + section + "] " + name + ": " + why;
            return std::nullopt;
        }
    }
    if (const auto conflict = profileConflict(p)) {
        error = "the limits cannot hold together: " + *conflict;
        return std::nullopt;
    }
    return p;
}

}  // namespace ts::commission
