// The real message boxes: an identical box is never stacked on an open one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "app/message_box_prompter.h"

namespace ts {
namespace {

int openBoxes() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible()) ++n;
    }
    return n;
}

TEST(MessageBoxPrompter, RepeatedTextWhileItsBoxIsOpenShowsNoSecondBox) {
    MessageBoxPrompter prompter;
    int seen = -1;
    int other = -1;
    // While the first box is open (its own event loop runs), the same message comes again,
    // as it does from a read repeated every few milliseconds, then a different one.
    QTimer::singleShot(50, [&] {
        prompter.information("Debug data header mismatch!");  // returns at once
        seen = openBoxes();
        QTimer::singleShot(50, [&] {
            other = openBoxes();
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w)) box->done(QMessageBox::Ok);
            }
        });
        prompter.warning("Cable disconnected!");  // a different box does open
    });
    prompter.information("Debug data header mismatch!");
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(other, 2);
    EXPECT_EQ(openBoxes(), 0);
}

}  // namespace
}  // namespace ts
