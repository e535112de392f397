// The window as it starts: controls, sizes, caption, shortcuts, timers, error boxes.
#include <QRadioButton>
#include <QTest>

#include "app/controls.h"
#include "maintenance/self_calibration.h"
#include "protocol/status_flags.h"
#include "window/window_fixture.h"

namespace ts::test {
namespace {

using StartupTest = WindowFixture;

// For every catalogue entry, the control with that name must match its position, size rule,
// visibility, enabled state, tooltip and, where one is given, its colour.
TEST_F(StartupTest, EveryControlStandsWhereTheCatalogueSays) {
    for (const ControlEntry& entry : controlCatalogue()) {
        SCOPED_TRACE(entry.name);
        QWidget* w = c().at(entry.name);
        EXPECT_EQ(w->pos(), QPoint(entry.left, entry.top));
        // Self-sizing labels fit their caption and check boxes grow to theirs, whatever
        // the fonts of this system; everything else keeps its design size.
        const bool fits =
            entry.kind == ControlKind::Label && entry.name != std::string("chartCodeLabel");
        if (fits) {
            EXPECT_EQ(w->size(), w->sizeHint());
        } else if (entry.kind == ControlKind::CheckBox) {
            EXPECT_EQ(w->height(), entry.height);
            EXPECT_GE(w->width(), entry.width);
        } else {
            EXPECT_EQ(w->size(), QSize(entry.width, entry.height));
        }
        EXPECT_EQ(w->isHidden(), !entry.visible);
        EXPECT_EQ(w->isEnabled(), entry.enabled);
        EXPECT_EQ(w->toolTip().toStdString(), std::string(entry.hint));
        // An entry with a negative colour, and any Shape entry, has no colour checked.
        if (entry.colour >= 0 && entry.kind != ControlKind::Shape) {
            EXPECT_EQ(colourOf(w), static_cast<Rgb>(entry.colour));
        }
    }
}

// Right after creation, before any connection: an empty model, the compact size, the diagnostic
// controls hidden and the default inputs.
TEST_F(StartupTest, InitialStateAfterCreation) {
    EXPECT_EQ(session().serialLine(), nullptr);
    // The model's counts per revolution stay at 1 until an encoder is read.
    EXPECT_EQ(s().model.countsPerRevolution, 1);
    EXPECT_EQ(s().nextPollIndex, 0);
    // The compact size; the shortcut cases below start from 725 by 534.
    EXPECT_EQ(form->outerWidth(), 725);
    EXPECT_EQ(form->outerHeight(), 534);
    EXPECT_EQ(form->windowTitle().toStdString(),
              "Turnscope for Vemra-2 Asnychronous Serial (UART) (Ver: 3.1.0.12)");
    EXPECT_TRUE(c().recordDebugCheck->isHidden());
    EXPECT_TRUE(c().unlockButton->isHidden());
    EXPECT_TRUE(c().debugChart->isHidden());
    EXPECT_EQ(c().baudRateGroup->itemIndex(), 0);
    // Seven rates with the first one selected; the last caption is checked in
    // RateCaptionsAreWhole.
    EXPECT_EQ(c().baudRateGroup->count(), 7);
    EXPECT_EQ(c().portList->count(), 3);
    // The spin box shows 30 while the poll timer runs at 50: the spin's value is not applied at
    // creation, and TimersRestartOnlyWhenSwitchedOnOrGivenANewInterval shows that setting 30 again
    // leaves 50.
    EXPECT_EQ(c().pollIntervalSpin->value(), 30);
    EXPECT_EQ(c().selfCalArcSpin->value(), 360);
    EXPECT_EQ(c().selfCalTimeoutSpin->value(), 10);
    EXPECT_EQ(c().selfCalProgressBar->maximum(), 100);
    // At creation the panel shows dashes two spaces apart; closePort later sets "- - - - -" with
    // single spaces.
    EXPECT_EQ(c().countsPanel->text().toStdString(), "-  -  -  -  -");
    EXPECT_EQ(session().pollTimer().interval(), 50);
    EXPECT_FALSE(session().pollTimer().enabled());
    EXPECT_EQ(c().selfCalResultLabel->text().toStdString(), "...");
    // Plain text format makes Qt show whatever these labels receive literally, never as rich text.
    EXPECT_EQ(c().headerLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(c().encoderInfoLabel->textFormat(), Qt::PlainText);
}

// Each flag in the protocol table and in the self-calibration table must have a panel named after
// it that shows that flag's caption.
TEST_F(StartupTest, IndicatorPanelsCarryTheCaptionsTheirFlagsAreNamedBy) {
    // The command-line tool names the flags as these panels do.
    for (const auto& flag : protocol::kStatusFlags) {
        EXPECT_EQ(qobject_cast<QLabel*>(c().at(std::string(flag.name)))->text().toStdString(),
                  flag.caption);
    }
    for (const auto& flag : maintenance::kSelfCalFlagPanels) {
        EXPECT_EQ(qobject_cast<QLabel*>(c().at(std::string(flag.name)))->text().toStdString(),
                  flag.caption);
    }
}

TEST_F(StartupTest, RateCaptionsAreWhole) {
    // The user must read the whole rate being tried, whatever fonts stand in for the design's.
    const QList<QRadioButton*> items = c().baudRateGroup->findChildren<QRadioButton*>();
    ASSERT_EQ(items.size(), 7);
    // The area inside the group's frame; each radio button must fit in it, right and bottom edges
    // included.
    const QRect inside = c().baudRateGroup->contentsRect();
    for (QRadioButton* item : items) {
        SCOPED_TRACE(item->text().toStdString());
        // At least as wide as its size hint, so the caption is never cut short.
        EXPECT_GE(item->width(), item->sizeHint().width());
        EXPECT_LE(item->geometry().right(), inside.right());
        EXPECT_LE(item->geometry().bottom(), inside.bottom());
    }
    EXPECT_EQ(items.back()->text(), QStringLiteral("G - 921600"));
}

TEST_F(StartupTest, TheDialsCircleIsWhole) {
    form->show();
    // The window is shown first, then the dial is rendered to an image.
    const QImage dial = c().dialBox->grab().toImage();
    ASSERT_EQ(dial.width(), 100);
    // The circle touches all four edges of its 100-pixel box alike: count the drawn pixels in
    // the outermost columns and rows (3, 6, 9 and 12 o'clock, where the needle now points).
    auto drawn = [&](int x, int y) { return qGray(dial.pixel(x, y)) < 128; };
    int right = 0, bottom = 0, left = 0, top = 0;
    for (int i = 0; i < 100; ++i) {
        right += drawn(99, i);
        bottom += drawn(i, 99);
        left += drawn(0, i);
        top += drawn(i, 0);
    }
    // The left edge must hold more than five drawn pixels, and each of the other three edges must
    // hold the same count within one pixel.
    EXPECT_GT(left, 5);
    EXPECT_NEAR(right, left, 1);
    EXPECT_NEAR(bottom, left, 1);
    EXPECT_NEAR(top, left, 1);
}

// A window built with an empty directory and an empty version has its port search running every
// 200 ms, and its caption ends with empty parentheses.
TEST_F(StartupTest, CreationArmsTheSearchAtTwoHundredMilliseconds) {
    MainWindow fresh(Platform{clock, prompter, catalog, "", ""});
    EXPECT_TRUE(fresh.session().searchTimer().enabled());
    EXPECT_EQ(fresh.session().searchTimer().interval(), 200);
    EXPECT_TRUE(fresh.windowTitle().endsWith(QStringLiteral(" (Ver: )")));
}

TEST_F(StartupTest, CompactWindowHidesDiagnosticColumnAndRecordingRow) {
    // At the compact size each named control lies wholly outside the client area.
    const QRect client = form->rect();
    for (const char* name : {"unlockButton", "debugReadButton", "readConstCheck", "debugChart",
                             "harmonicsBackground", "recordDebugCheck", "fileNameMemo"}) {
        EXPECT_FALSE(client.intersects(c().at(name)->geometry())) << name;
    }
    // Ctrl+Shift+A widens the window until these controls lie wholly inside it.
    form->onKeyDown(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    for (const char* name : {"harmonicBarRight", "fileNameMemo", "debugChart"}) {
        EXPECT_TRUE(form->rect().contains(c().at(name)->geometry())) << name;
    }
}

// The cases run in order on one window, so each row expects the state the rows before it left.
TEST_F(StartupTest, ShortcutsNeedTheirExactModifierSets) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        int width, height;
        bool recordBox, unlock;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier,
                                alt = Qt::AltModifier;
    const Case cases[] = {
        {"A alone", Qt::Key_A, {}, 725, 534, false, false},
        {"Ctrl+Alt+A", Qt::Key_A, ctrl | alt, 725, 534, false, false},
        {"Ctrl+Shift+Alt+A", Qt::Key_A, ctrl | shift | alt, 725, 534, false, false},
        {"Shift+Alt+D compact", Qt::Key_D, shift | alt, 725, 534, false, false},
        {"Ctrl+A", Qt::Key_A, ctrl, 725, 600, true, false},
        {"Ctrl+Shift+A", Qt::Key_A, ctrl | shift, 1302, 600, true, false},
        {"Ctrl+Shift+Alt+D wide", Qt::Key_D, ctrl | shift | alt, 1302, 600, true, false},
        {"Shift+Alt+D wide", Qt::Key_D, shift | alt, 1302, 600, true, true},
        {"Ctrl+A narrows again", Qt::Key_A, ctrl, 725, 600, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The keypad modifier is added to every row, and the expectations still hold, so it plays
        // no part in matching.
        form->onKeyDown(k.key, k.mods | Qt::KeypadModifier);
        EXPECT_EQ(form->outerWidth(), k.width);
        EXPECT_EQ(form->outerHeight(), k.height);
        EXPECT_EQ(c().recordDebugCheck->isHidden(), !k.recordBox);
        EXPECT_EQ(c().unlockButton->isHidden(), !k.unlock);
    }
}

// A key sent to the focused spin box still reaches the window's shortcut handling.
TEST_F(StartupTest, KeyPreviewSeesKeysSentToTheFocusedControl) {
    form->show();
    c().pollIntervalSpin->setFocus();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->outerWidth(), 1302);
    QTest::keyClick(focus, Qt::Key_D, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_FALSE(c().unlockButton->isHidden());
}

TEST_F(StartupTest, TimersRestartOnlyWhenSwitchedOnOrGivenANewInterval) {
    IntervalTimer& t = session().pollTimer();
    int ticks = 0;
    // Counts ticks; none is expected, because neither switching on nor changing the interval emits
    // one at once.
    QObject::connect(&t, &IntervalTimer::tick, [&] { ++ticks; });
    c().readEncoderCheck->setChecked(true);
    EXPECT_TRUE(t.enabled());
    // Switching polling on sets the next poll index to 1.
    EXPECT_EQ(s().nextPollIndex, 1);
    s().nextPollIndex = 5;
    c().readEncoderCheck->setChecked(true);  // no change: no handler
    EXPECT_EQ(s().nextPollIndex, 5);
    c().pollIntervalSpin->setValue(30);  // the value it already shows
    EXPECT_EQ(t.interval(), 50);
    c().pollIntervalSpin->setValue(120);
    EXPECT_EQ(t.interval(), 120);
    // Switching off stops the timer and sets the index back to 1, starting from the 5 set above.
    c().readEncoderCheck->setChecked(false);
    EXPECT_FALSE(t.enabled());
    EXPECT_EQ(s().nextPollIndex, 1);
    EXPECT_EQ(ticks, 0);
}

// Closing the port resets the readouts, unchecks polling and enables the rate list again, whether
// the port was open or already closed.
TEST_F(StartupTest, CloseComPortResetsTextsAndEnablesTheRateList) {
    c().readEncoderCheck->setChecked(true);
    for (int pass = 0; pass < 2; ++pass) {  // the second time with the port already closed
        session().closePort();
        EXPECT_FALSE(c().readEncoderCheck->isChecked());
        EXPECT_FALSE(session().pollTimer().enabled());
        for (QLabel* l : {c().speedLabel, c().signalLevelLabel, c().airGapLabel,
                          c().temperatureLabel, c().countsPanel}) {
            EXPECT_EQ(l->text().toStdString(), "- - - - -") << l->objectName().toStdString();
        }
        EXPECT_EQ(c().degreesPanel->text().toStdString(), "not connected");
        EXPECT_EQ(c().headerLabel->text().toStdString(), "Header: ");
        // The header's colour goes back to the window's own.
        EXPECT_EQ(colourOf(c().headerLabel), colourOf(form.get()));
        EXPECT_EQ(c().resolutionLabel->text().toStdString(), "Resolution: ");
        EXPECT_EQ(c().selfCalResultLabel->text().toStdString(), "...");
        EXPECT_EQ(c().encoderInfoLabel->text().toStdString(), "Encoder information...");
        EXPECT_TRUE(c().baudRateGroup->isEnabled());
        EXPECT_EQ(session().serialLine(), nullptr);
    }
}

// A failure inside a handler becomes one error box, and the window still handles later input.
TEST_F(StartupTest, AnExceptionInAHandlerShowsAnErrorBoxAndTheProgramGoesOn) {
    // A debug frame shorter than the header check needs cannot come from the transaction,
    // so provoke a checked failure directly: a poll index past the tables.
    s().model.multiturn = 7;  // outside the reply-length table
    s().nextPollIndex = 1;
    c().readEncoderCheck->setChecked(true);
    // Set again right before the tick, so the handler runs with poll index 1 and this value.
    s().model.multiturn = 7;
    // Emitting the tick signal runs the poll handler directly, without waiting for the timer.
    emit session().pollTimer().tick();
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].kind, "error");
    // The window still works: the next handler runs normally.
    form->onKeyDown(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form->outerHeight(), 600);
}

}  // namespace
}  // namespace ts::test
