#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "app/main_form.h"
#include "support/fakes.h"
#include "util/termination.h"

namespace ts::test {

/// The window with fake platform pieces. The connection timer is stopped after creation so
/// that no search starts behind a test's back; tests that want one call InitTimerTimer().
struct FormFixture : ::testing::Test {
    FakeClock clock{100000};
    FakePrompter prompter;
    FakeCatalog catalog;
    std::unique_ptr<TMainForm> form;

    void SetUp() override {
        setTerminating(false);
        form = std::make_unique<TMainForm>(
            Platform{clock, prompter, catalog, ::testing::TempDir(), "3.1.0.12"});
        form->InitTimer().setEnabled(false);
    }
    void TearDown() override {
        form.reset();
        setTerminating(false);
    }
    const Controls& c() const { return form->controls(); }
    EncoderState& s() { return form->state(); }

    /// Adds a port whose line is `line`, shared with the test.
    std::shared_ptr<FakeLine> addPort(const std::string& name) {
        auto line = std::make_shared<FakeLine>(clock);
        catalog.list.push_back(name + "  fake");
        catalog.lines[name] = [line] { return std::make_unique<SharedLine>(line); };
        return line;
    }
};

}  // namespace ts::test
