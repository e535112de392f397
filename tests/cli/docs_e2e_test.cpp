// The help of every program, its documentation and the manual page agree with each other and
// with what the programs do: the options each takes, turnscope-cli's commands and exit codes,
// and the output of the examples docs/cli.md shows, run against the simulated encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace ts::cli {
namespace {

using Names = std::set<std::string>;

std::string fileText(const char* relative) {
    QFile f(QDir(QStringLiteral(TURNSCOPE_SOURCE_DIR)).filePath(QString::fromLatin1(relative)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative;
    return f.readAll().toStdString();
}

struct Ran {
    int exit = -1;
    std::string out;
    std::string err;
};

Ran runProgram(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

Names matches(const std::string& text, const QString& pattern) {
    Names out;
    auto it = QRegularExpression(pattern, QRegularExpression::MultilineOption)
                  .globalMatch(QString::fromStdString(text));
    while (it.hasNext()) out.insert(it.next().captured(1).toStdString());
    return out;
}

/// The options a help text lists, as QCommandLineParser and turnscope-sim lay them out:
/// "  --name", "  -h, --help", "  --help, -h".
Names helpOptions(const std::string& help) {
    Names names = matches(help, QStringLiteral("^ {2}(?:-[a-zA-Z], )?--([a-z0-9][a-z0-9-]*)"));
    names.erase("help-all");  // Qt's own: the help with Qt's options
    return names;
}

/// The options a text names: --name in Markdown, \fB\-\-name\fR in a manual page.
Names mentioned(const std::string& text) {
    QString plain = QString::fromStdString(text);
    plain.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    plain.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    return matches(plain.toStdString(), QStringLiteral("(?<![\\w-])--([a-z][a-z0-9-]*)"));
}

Names minus(const Names& a, const Names& b) {
    Names out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

std::string listed(const Names& names) {
    std::string out;
    for (const std::string& n : names) out += " " + n;
    return out.empty() ? " (none)" : out;
}

/// The text of a section of `text`, from the line `heading` to the next line that starts
/// with `next`.
std::string section(const std::string& text, const std::string& heading, const std::string& next) {
    const std::size_t from = text.find(heading);
    if (from == std::string::npos) return {};
    const std::size_t end = text.find(next, from + heading.size());
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

struct Helps {
    std::string cli = runProgram(QStringLiteral(TURNSCOPE_CLI), {"--help"}).out;
    std::string sim = runProgram(QStringLiteral(TURNSCOPE_SIM), {"--help"}).out;
    std::string window = runProgram(QStringLiteral(TURNSCOPE_WINDOW), {"--help"}).out;
};

TEST(Documentation, EveryProgramsOptionsAreDocumentedAndEveryOptionDocumentedExists) {
    const Helps help;
    const Names cli = helpOptions(help.cli);
    const Names sim = helpOptions(help.sim);
    const Names window = helpOptions(help.window);
    ASSERT_TRUE(cli.count("reconnect-wait") && sim.count("rpm") && window.count("port"))
        << help.cli << help.sim << help.window;
    // Every simulator option is the others' too, with --simulate; --baud and --serial carry
    // a meaning of their own there.
    EXPECT_EQ(minus(minus(sim, {"help", "version"}), cli), Names{});
    EXPECT_EQ(minus(minus(sim, {"help", "version"}), window), Names{});
    const Names own = {"baud", "serial"};
    const Names cliOwn = minus(cli, minus(minus(sim, own), {"help", "version"}));
    const Names windowOwn = minus(window, minus(minus(sim, own), {"help", "version"}));

    struct Doc {
        const char* file;
        Names mustName;  ///< options the document describes
        Names mayName;   ///< all it may name: options of the programs it shows, and of others
    };
    Names all = cli;
    all.insert(sim.begin(), sim.end());
    all.insert(window.begin(), window.end());
    Names cliAndTimeout = cli;
    cliAndTimeout.insert("preserve-status");  // GNU timeout's, in the scripts' advice
    const Doc docs[] = {
        {"docs/cli.md", cliOwn, cliAndTimeout},
        {"packaging/turnscope-cli.1", cliOwn, cliAndTimeout},
        {"docs/simulator.md", sim, all},
        // The README also shows cmake's and the scripts' options: only what it must name.
        {"README.md", minus(windowOwn, {"serial"}), {}},
    };
    for (const Doc& d : docs) {
        const Names named = mentioned(fileText(d.file));
        EXPECT_EQ(minus(d.mustName, named), Names{})
            << d.file << " does not describe:" << listed(minus(d.mustName, named));
        if (d.mayName.empty()) continue;
        EXPECT_EQ(minus(named, d.mayName), Names{})
            << d.file << " names options no program takes:" << listed(minus(named, d.mayName));
    }
}

TEST(Documentation, TheCommandsAndExitCodesAreTheSameInTheHelpTheDocsAndTheManualPage) {
    const Helps help;
    const std::string docs = fileText("docs/cli.md");
    const std::string man = fileText("packaging/turnscope-cli.1");

    const Names helpCommands =
        matches(section(help.cli, "Commands:", "\n\n"), QStringLiteral("^  ([a-z][a-z-]*)  "));
    Names docCommands;
    for (const std::string& heading :
         matches(section(docs, "## Commands", "\n## "), QStringLiteral("^### (.+)$"))) {
        for (const QString& word : QString::fromStdString(heading).split(QStringLiteral(", "))) {
            docCommands.insert(word.toStdString());
        }
    }
    std::string manCommands = section(man, ".SH COMMANDS", "\n.SH ");
    manCommands =
        QString::fromStdString(manCommands).replace(QStringLiteral("\\-"), "-").toStdString();
    const Names manNames =
        matches(manCommands, QStringLiteral("^\\.TP\\n(?:\\.B |\\\\fB)([a-z][a-z-]*)"));
    EXPECT_EQ(helpCommands.size(), 13u) << listed(helpCommands);
    EXPECT_EQ(docCommands, helpCommands) << listed(docCommands);
    EXPECT_EQ(manNames, helpCommands) << listed(manNames);

    const Names helpCodes =
        matches(section(help.cli, "Exit codes:", "\n\n"), QStringLiteral("^  (\\d+)  "));
    const Names docCodes =
        matches(section(docs, "## Exit codes", "\n## "), QStringLiteral("^\\| (\\d+) \\|"));
    const Names manCodes =
        matches(section(man, ".SH EXIT STATUS", "\n.SH "), QStringLiteral("^\\.TP\\n\\.B (\\d+)"));
    EXPECT_EQ(helpCodes, (Names{"0", "1", "2", "3", "4", "5", "6", "7"})) << listed(helpCodes);
    EXPECT_EQ(docCodes, helpCodes) << listed(docCodes);
    EXPECT_EQ(manCodes, helpCodes) << listed(manCodes);
}

TEST(Documentation, VersionIsAnsweredByEveryProgram) {
    for (const char* program : {TURNSCOPE_CLI, TURNSCOPE_SIM, TURNSCOPE_WINDOW, TURNSCOPE_PDF}) {
        const Ran r = runProgram(QString::fromLatin1(program), {"--version"});
        EXPECT_EQ(r.exit, 0) << program << r.err;
        const std::string name = QFileInfo(QString::fromLatin1(program)).fileName().toStdString();
        EXPECT_EQ(r.out, name + " " + TURNSCOPE_VERSION + "\n") << program;
    }
}

/// What a line of output looks like, whatever its values: a JSON object's keys, a CSV
/// header (and a row's field count), a table's header (and a row's column count), a label
/// and the column its value starts at, a message with its numbers taken out.
std::string shapeOf(const std::string& line, bool first) {
    const QString l = QString::fromStdString(line);
    if (l.startsWith(QLatin1Char('{'))) {
        QStringList keys;
        auto it = QRegularExpression(QStringLiteral("\"([a-z_]+)\":")).globalMatch(l);
        while (it.hasNext()) keys << it.next().captured(1);
        return "json " + keys.join(',').toStdString();
    }
    if (l.startsWith(QStringLiteral("turnscope-cli: "))) {
        return "message " +
               QString(l)
                   .replace(QRegularExpression(QStringLiteral("[0-9]+")), QStringLiteral("N"))
                   .toStdString();
    }
    const QRegularExpressionMatch label =
        QRegularExpression(QStringLiteral("^([A-Z][^:]*:) +\\S")).match(l);
    if (label.hasMatch()) {
        return "label " + label.captured(1).toStdString() + " at " +
               std::to_string(label.capturedLength(0) - 1);
    }
    if (l.contains(QLatin1Char(','))) {
        return first ? "csv " + line : "csv row of " + std::to_string(l.count(',') + 1);
    }
    const QStringList columns =
        l.trimmed().split(QRegularExpression(QStringLiteral(" {2,}")), Qt::SkipEmptyParts);
    return first ? "table " + columns.join('|').toStdString()
                 : "table row of " + std::to_string(columns.size());
}

TEST(Documentation, TheExamplesOfTheCommandLineGuidePrintWhatItShows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = QDir(dir.path()).filePath(QStringLiteral("ttyVEMRA"));
    QProcess sim;
    // As the guide starts it.
    sim.start(QStringLiteral(TURNSCOPE_SIM), {"--link", link, "--rpm", "0", "--position", "1000"});
    ASSERT_TRUE(sim.waitForStarted(10000));
    ASSERT_TRUE(sim.waitForReadyRead(10000));

    // Every example that runs against the guide's simulated encoder with no shell around it.
    struct Example {
        QStringList args;
        std::vector<std::string> shown;
    };
    std::vector<Example> examples;
    std::string docs = fileText("docs/cli.md");
    const std::vector<std::string> all = [&] {
        std::vector<std::string> lines;
        for (const QString& l : QString::fromStdString(docs).split(QLatin1Char('\n'))) {
            lines.push_back(l.toStdString());
        }
        return lines;
    }();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string prompt = "    $ turnscope-cli ";
        if (all[i].rfind(prompt, 0) != 0) continue;
        const QString command = QString::fromStdString(all[i].substr(prompt.size()));
        if (!command.contains(QStringLiteral("--port /tmp/ttyVEMRA")) ||
            command.contains(QRegularExpression(QStringLiteral("[<>|&;]")))) {
            continue;
        }
        Example e;
        e.args = QString(command)
                     .replace(QStringLiteral("/tmp/ttyVEMRA"), link)
                     .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The link's path holds no space: splitting at spaces keeps it whole.
        for (std::size_t k = i + 1;
             k < all.size() && all[k].rfind("    ", 0) == 0 && all[k].rfind("    $ ", 0) != 0;
             ++k) {
            e.shown.push_back(all[k].substr(4));
        }
        examples.push_back(e);
    }
    ASSERT_GE(examples.size(), 8u);

    for (const Example& e : examples) {
        // Long runs: the self-calibration and the recording take seconds, the mounting check
        // a turning shaft; their labels are checked by their own tests.
        if (e.args.contains(QStringLiteral("selfcal")) ||
            e.args.contains(QStringLiteral("record")) ||
            e.args.contains(QStringLiteral("mount-check"))) {
            continue;
        }
        SCOPED_TRACE(e.args.join(' ').toStdString());
        const Ran r = runProgram(QStringLiteral(TURNSCOPE_CLI), e.args);
        EXPECT_EQ(r.exit, 0) << r.err;
        // The guide shows standard output and error as a terminal does: compare each with
        // its own lines, in order, up to a "..." that cuts the example short.
        std::vector<std::string> shownOut;
        std::vector<std::string> shownErr;
        bool cut = false;
        for (const std::string& line : e.shown) {
            if (line == "...") {
                cut = true;
                break;
            }
            (line.rfind("turnscope-cli: ", 0) == 0 ? shownErr : shownOut).push_back(line);
        }
        auto compare = [&](const std::vector<std::string>& shown, const std::string& printed) {
            std::vector<std::string> lines;
            for (const QString& l : QString::fromStdString(printed).split(QLatin1Char('\n'))) {
                if (!l.isEmpty()) lines.push_back(l.toStdString());
            }
            if (!cut) {
                EXPECT_EQ(lines.size(), shown.size()) << printed;
            }
            for (std::size_t k = 0; k < shown.size() && k < lines.size(); ++k) {
                EXPECT_EQ(shapeOf(lines[k], k == 0), shapeOf(shown[k], k == 0))
                    << "printed: " << lines[k] << "\nshown:   " << shown[k];
            }
        };
        compare(shownOut, r.out);
        compare(shownErr, r.err);
    }
    sim.terminate();
    sim.waitForFinished(10000);
}

}  // namespace
}  // namespace ts::cli
