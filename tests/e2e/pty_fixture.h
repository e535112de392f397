#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "link/system_port_catalog.h"
#include "sim/pty_host.h"
#include "support/fakes.h"

namespace ts::test {

/// The window as the program runs it, with its real clock and serial line and its encoder
/// session on a thread of its own, searching only the simulated encoder served on a
/// pseudo-terminal behind a link in a temporary folder (a path with a space, opened whole);
/// recordings go there too.
struct PtyFixture : ::testing::Test {
    QTemporaryDir dir;
    sim::PtyHost host;
    SteadyClock clock;
    FakePrompter prompter;
    std::unique_ptr<SystemPortCatalog> catalog;
    std::unique_ptr<MainWindow> form;
    /// Changes the window's platform before it is made (e.g. where an export goes).
    std::function<void(Platform&)> adjustPlatform;

    /// Serves `cfg` and opens the window on it; recordings go to `recordingFolder`, or to the
    /// temporary folder when it is empty.
    void startWindow(sim::SimConfig cfg, const std::string& recordingFolder = {}) {
        const std::string link =
            QDir(dir.path()).filePath(QStringLiteral("the encoder")).toStdString();
        cfg.link = link;
        // A busy machine's pauses between a frame's bytes count for nothing: the device's
        // rule for a frame that breaks off is the model's, tested in its own time.
        cfg.frameGapMs = std::max<std::uint32_t>(cfg.frameGapMs, 60000);
        std::string error;
        ASSERT_TRUE(host.start(cfg, &error)) << error;
        catalog = std::make_unique<SystemPortCatalog>(std::vector<std::string>{link}, false);
        Platform platform{clock,
                          prompter,
                          *catalog,
                          recordingFolder.empty() ? dir.path().toStdString() : recordingFolder,
                          "1.0.0.0",
                          "",
                          SessionRunner::Mode::Thread};
        if (adjustPlatform) adjustPlatform(platform);
        form = std::make_unique<MainWindow>(platform);
    }
    /// Closes the window and stops the simulator, for a test that starts another pair.
    void stopWindow() {
        form.reset();
        host.stop();
        prompter.boxes.clear();
        prompter.whileOpen = nullptr;
    }
    void TearDown() override { stopWindow(); }
    const Controls& c() const { return form->controls(); }
    bool connected() const { return form->status().portOpen && c().readEncoderCheck->isChecked(); }
    /// A value of the session's state, read between two of its commands.
    template <class Query>
    auto inspect(Query query) {
        return form->runner().inspect(query);
    }
    /// Rows (lines after the header) of the one recording in the folder; -1 unless there is
    /// exactly one readable recording.
    long long recordedRows() const {
        const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.csv")});
        if (files.size() != 1) return -1;
        QFile f(QDir(dir.path()).filePath(files.front()));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        return static_cast<long long>(f.readAll().count('\n')) - 1;
    }
};

}  // namespace ts::test
