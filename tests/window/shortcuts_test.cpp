// The main window's shortcuts act once for each press, also when what they open takes the
// focus from the control the key was sent to, as a dialog or another window does.
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "app/file_chooser.h"
#include "app/mounting_window.h"
#include "app/trend_window.h"
#include "window/window_fixture.h"

namespace ts::test {
namespace {

/// The save dialog as the system shows it: a modal window that takes the focus, left with
/// Escape. Counts how often it was opened.
class EscapedDialog final : public FileChooser {
  public:
    int opened = 0;
    QString saveFileName(QWidget* parent, const QString&, const QString&, const QString&) override {
        ++opened;
        QDialog dialog(parent);
        auto* name = new QLineEdit(&dialog);
        name->setFocus();
        QTimer::singleShot(0, &dialog, [name] { QTest::keyClick(name, Qt::Key_Escape); });
        dialog.exec();
        return {};
    }
};

struct Shortcuts : WindowFixture {
    EscapedDialog dialog;
    void SetUp() override {
        Platform platform{clock, prompter, catalog, ::testing::TempDir(), "3.1.0.12"};
        platform.fileChooser = &dialog;
        form = std::make_unique<MainWindow>(platform);
        session().searchTimer().setEnabled(false);
        connectEncoder(sim::SimConfig{}, 7);
        form->show();
        c().pollIntervalSpin->setFocus();
        form->activateWindow();
    }
    /// Ctrl+`key` on the control that has the focus, as the user presses it.
    void press(Qt::Key key) {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_EQ(focus->window(), form.get());
        QTest::keyClick(focus, key, Qt::ControlModifier);
    }
};

TEST_F(Shortcuts, CtrlROpensTheSaveDialogOnceAPressAlsoWhenEscapeLeavesIt) {
    press(Qt::Key_R);
    EXPECT_EQ(dialog.opened, 1);
    press(Qt::Key_R);
    EXPECT_EQ(dialog.opened, 2);
}

TEST_F(Shortcuts, CtrlTAndCtrlMOpenTheirWindowsOnceAPressAndLeaveThemInFront) {
    press(Qt::Key_T);
    EXPECT_TRUE(form->trendWindow().isVisible());
    form->trendWindow().close();
    press(Qt::Key_M);
    ASSERT_NE(form->mountingWindow(), nullptr);
    EXPECT_TRUE(form->mountingWindow()->isVisible());
    EXPECT_FALSE(form->trendWindow().isVisible()) << "Ctrl+M opened the trend as well";
}

}  // namespace
}  // namespace ts::test
