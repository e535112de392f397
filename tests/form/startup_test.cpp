// The window as it starts: controls, sizes, caption, shortcuts, timers, error boxes.
#include <QRadioButton>
#include <QTest>

#include "app/controls.h"
#include "form/form_fixture.h"
#include "maintenance/self_calibration.h"
#include "protocol/status_flags.h"

namespace ts::test {
namespace {

using StartupTest = FormFixture;

// Checks every catalogue entry: position, size, visibility, enabled state, tooltip and colour.
// lblKodaNaGrafu is a label left out of the fitting rule, so it must keep its exact design size
// like the other non-check-box controls.
TEST_F(StartupTest, EveryControlStandsWhereTheCatalogueSays) {
    for (const ControlEntry& entry : controlCatalogue()) {
        SCOPED_TRACE(entry.name);
        QWidget* w = c().at(entry.name);
        EXPECT_EQ(w->pos(), QPoint(entry.left, entry.top));
        // Self-sizing labels fit their caption and check boxes grow to theirs, whatever
        // the fonts of this system; everything else keeps its design size.
        const bool fits =
            entry.kind == ControlKind::Label && entry.name != std::string("lblKodaNaGrafu");
        // A fitting label must match its own size hint, so the expected size comes from the fonts
        // at run time, not from the catalogue.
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
        // A negative catalogue colour means no colour is set for the entry. Shapes are skipped
        // even when a colour is given.
        if (entry.colour >= 0 && entry.kind != ControlKind::Shape) {
            EXPECT_EQ(colourOf(w), static_cast<Rgb>(entry.colour));
        }
    }
}

// 725 by 534 is the compact outer size that the shortcut cases below start from and return to. The
// version in the caption is the one the fixture passes to the window.
TEST_F(StartupTest, InitialStateAfterCreation) {
    EXPECT_EQ(session().ComID(), nullptr);
    EXPECT_EQ(s().model.Enkoder_CPR, 1);
    EXPECT_EQ(s().TrenutniUkazIdx, 0);
    EXPECT_EQ(form->outerWidth(), 725);
    EXPECT_EQ(form->outerHeight(), 534);
    EXPECT_EQ(form->windowTitle().toStdString(),
              "Turnscope for Vemra-2 Asnychronous Serial (UART) (Ver: 3.1.0.12)");
    EXPECT_TRUE(c().cbShranjujMeritveDebug->isHidden());
    EXPECT_TRUE(c().btnDebugUnlock->isHidden());
    EXPECT_TRUE(c().ChartDebug->isHidden());
    EXPECT_EQ(c().rgBaudrate->itemIndex(), 0);
    EXPECT_EQ(c().rgBaudrate->count(), 7);
    EXPECT_EQ(c().listCom->count(), 3);
    EXPECT_EQ(c().seDelay->value(), 30);
    EXPECT_EQ(c().seSelfCalArc->value(), 360);
    EXPECT_EQ(c().seSelfCalTimeout->value(), 10);
    EXPECT_EQ(c().pbSelfCalProgress->maximum(), 100);
    EXPECT_EQ(c().pnlAbsPosCnt->text().toStdString(), "-  -  -  -  -");
    // The poll interval is 50 although the delay box shows 30; the timer test below shows the
    // interval changes only when the box's value actually changes.
    EXPECT_EQ(session().TimerBeriEnkoder().interval(), 50);
    EXPECT_FALSE(session().TimerBeriEnkoder().enabled());
    EXPECT_EQ(c().lblAselfCalResult->text().toStdString(), "...");
    // Plain text format means text placed in these labels is shown literally and never parsed as
    // markup.
    EXPECT_EQ(c().lblHeader->textFormat(), Qt::PlainText);
    EXPECT_EQ(c().lblEncoderInfo->textFormat(), Qt::PlainText);
}

// Each flag's name is the object name of its panel, and the panel's caption must equal the flag's
// caption, so the two tables and the window cannot drift apart.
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
    const QList<QRadioButton*> items = c().rgBaudrate->findChildren<QRadioButton*>();
    // Seven rate buttons. Each must be at least as wide as its size hint and end inside the
    // group's contents rectangle, so no caption is clipped.
    ASSERT_EQ(items.size(), 7);
    const QRect inside = c().rgBaudrate->contentsRect();
    for (QRadioButton* item : items) {
        SCOPED_TRACE(item->text().toStdString());
        EXPECT_GE(item->width(), item->sizeHint().width());
        EXPECT_LE(item->geometry().right(), inside.right());
        EXPECT_LE(item->geometry().bottom(), inside.bottom());
    }
    EXPECT_EQ(items.back()->text(), QStringLiteral("G - 921600"));
}

TEST_F(StartupTest, TheDialsCircleIsWhole) {
    form->show();
    // The dial is grabbed as an image 100 pixels wide and read pixel by pixel.
    const QImage dial = c().PaintBoxKot->grab().toImage();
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
    // More than five drawn pixels on the left edge proves the circle reaches the edge. The other
    // three edges must then match that count within one pixel.
    EXPECT_GT(left, 5);
    EXPECT_NEAR(right, left, 1);
    EXPECT_NEAR(bottom, left, 1);
    EXPECT_NEAR(top, left, 1);
}

TEST_F(StartupTest, CreationArmsTheSearchAtTwoHundredMilliseconds) {
    // A fresh window is built here because the fixture switches the search timer off after
    // creation. Its empty version string leaves " (Ver: )" at the end of the caption.
    TMainForm fresh(Platform{clock, prompter, catalog, "", ""});
    EXPECT_TRUE(fresh.session().InitTimer().enabled());
    EXPECT_EQ(fresh.session().InitTimer().interval(), 200);
    EXPECT_TRUE(fresh.windowTitle().endsWith(QStringLiteral(" (Ver: )")));
}

// In the compact window none of these diagnostic controls may overlap the client area. After
// Ctrl+Shift+A they must lie wholly inside it.
TEST_F(StartupTest, CompactWindowHidesDiagnosticColumnAndRecordingRow) {
    const QRect client = form->rect();
    for (const char* name : {"btnDebugUnlock", "btnDebugRead", "cbBeriDebug", "ChartDebug",
                             "shBgFFT", "cbShranjujMeritveDebug", "mmFileName"}) {
        EXPECT_FALSE(client.intersects(c().at(name)->geometry())) << name;
    }
    form->FormKeyDown(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    for (const char* name : {"shDesno", "mmFileName", "ChartDebug"}) {
        EXPECT_TRUE(form->rect().contains(c().at(name)->geometry())) << name;
    }
}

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
    // The cases run in order on one window, and each starts from the state the previous one left.
    // Shift+Alt+D does nothing while compact but shows the unlock button once the window is wide.
    // Ctrl+A narrows the window back to 725 but keeps the record box and the unlock button shown.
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
        // The keypad modifier is added to every press, and the expected results do not depend on
        // it.
        form->FormKeyDown(k.key, k.mods | Qt::KeypadModifier);
        EXPECT_EQ(form->outerWidth(), k.width);
        EXPECT_EQ(form->outerHeight(), k.height);
        EXPECT_EQ(c().cbShranjujMeritveDebug->isHidden(), !k.recordBox);
        EXPECT_EQ(c().btnDebugUnlock->isHidden(), !k.unlock);
    }
}

// Keys are sent to the focused spin box, not to the window, yet they still widen the window and
// reveal the unlock button.
TEST_F(StartupTest, KeyPreviewSeesKeysSentToTheFocusedControl) {
    form->show();
    c().seDelay->setFocus();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->outerWidth(), 1302);
    QTest::keyClick(focus, Qt::Key_D, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_FALSE(c().btnDebugUnlock->isHidden());
}

TEST_F(StartupTest, TimersRestartOnlyWhenSwitchedOnOrGivenANewInterval) {
    FormTimer& t = session().TimerBeriEnkoder();
    int ticks = 0;
    QObject::connect(&t, &FormTimer::tick, [&] { ++ticks; });
    // Ticking the read box enables the timer and sets the poll index to 1.
    c().cbBeriEnkoder->setChecked(true);
    EXPECT_TRUE(t.enabled());
    EXPECT_EQ(s().TrenutniUkazIdx, 1);
    s().TrenutniUkazIdx = 5;
    c().cbBeriEnkoder->setChecked(true);  // no change: no handler
    EXPECT_EQ(s().TrenutniUkazIdx, 5);
    c().seDelay->setValue(30);  // the value it already shows
    EXPECT_EQ(t.interval(), 50);
    c().seDelay->setValue(120);
    EXPECT_EQ(t.interval(), 120);
    c().cbBeriEnkoder->setChecked(false);
    EXPECT_FALSE(t.enabled());
    // Unticking disables the timer and resets the index to 1. No tick is emitted during any of
    // these changes.
    EXPECT_EQ(s().TrenutniUkazIdx, 1);
    EXPECT_EQ(ticks, 0);
}

TEST_F(StartupTest, CloseComPortResetsTextsAndEnablesTheRateList) {
    c().cbBeriEnkoder->setChecked(true);
    // Closing a second time must leave exactly the same texts, state and enabled rate list as the
    // first close.
    for (int pass = 0; pass < 2; ++pass) {  // the second time with the port already closed
        session().CloseComPort();
        EXPECT_FALSE(c().cbBeriEnkoder->isChecked());
        EXPECT_FALSE(session().TimerBeriEnkoder().enabled());
        for (QLabel* l : {c().lblSpeed, c().lblSignalLevel, c().lblVemraairGap, c().lblTempAsic_C,
                          c().pnlAbsPosCnt}) {
            EXPECT_EQ(l->text().toStdString(), "- - - - -") << l->objectName().toStdString();
        }
        EXPECT_EQ(c().pnlAbsPosDeg->text().toStdString(), "not connected");
        EXPECT_EQ(c().lblHeader->text().toStdString(), "Header: ");
        EXPECT_EQ(colourOf(c().lblHeader), colourOf(form.get()));
        EXPECT_EQ(c().lblResolucija->text().toStdString(), "Resolution: ");
        EXPECT_EQ(c().lblAselfCalResult->text().toStdString(), "...");
        EXPECT_EQ(c().lblEncoderInfo->text().toStdString(), "Encoder information...");
        EXPECT_TRUE(c().rgBaudrate->isEnabled());
        EXPECT_EQ(session().ComID(), nullptr);
    }
}

TEST_F(StartupTest, AnExceptionInAHandlerShowsAnErrorBoxAndTheProgramGoesOn) {
    // A debug frame shorter than the header check needs cannot come from the transaction,
    // so provoke a checked failure directly: a poll index past the tables.
    s().model.Multiturn = 7;  // outside the reply-length table
    s().TrenutniUkazIdx = 1;
    c().cbBeriEnkoder->setChecked(true);
    // Reassigned after the box is ticked so the handler still reads 7 when it runs.
    s().model.Multiturn = 7;
    // Emitting tick runs the handler directly. Its failure must produce exactly one error box and
    // be caught rather than end the program.
    emit session().TimerBeriEnkoder().tick();
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].kind, "error");
    // The window still works: the next handler runs normally.
    form->FormKeyDown(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form->outerHeight(), 600);
}

}  // namespace
}  // namespace ts::test
