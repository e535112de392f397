// A label that lays its text out once paints it where a QLabel paints it.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include "app/static_label.h"
#include "app/widgets.h"

namespace ts::test {
namespace {

/// The box around the pixels of a painted label that differ from its background.
QRect inkOf(QLabel& label) {
    // Renders the label and returns the bounding box of every pixel that differs from the
    // background, leaving out a 3-pixel border.
    const QImage image = label.grab().toImage();
    const QRgb background = image.pixel(image.width() - 4, 3);  // inside any frame
    QRect ink;
    // The 3-pixel border keeps frame lines out of the box.
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            // Each differing pixel is added to the box by union.
            if (image.pixel(x, y) != background) ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// For each case a QLabel and a StaticLabel are set up alike, and their ink boxes must agree within
// one pixel on every edge.
TEST(StaticLabel, PaintsItsTextWhereAQLabelDoes) {
    struct Case {
        const char* what;
        QString text;
        Qt::Alignment align;
        bool frame;
        int pixelSize;
        bool buddy = false;  ///< a mnemonic: the "&" marks a letter and is not shown
    };
    const Case cases[] = {
        {"a position panel", QStringLiteral("283505"), Qt::AlignCenter, true, 32},
        {"degrees", QStringLiteral("194.67 \u00B0"), Qt::AlignCenter, true, 32},
        {"a live value", QStringLiteral("Signal level: 2000"), Qt::AlignLeft | Qt::AlignTop, false,
         19},
        {"raw reply lines", QStringLiteral("1 31 00 00 82 C0 02 \r\n3 00 00 83 63 E2 \r\n"),
         Qt::AlignLeft | Qt::AlignTop, false, 11},
        {"a mnemonic", QStringLiteral("&&Turns: &12"), Qt::AlignLeft | Qt::AlignTop, false, 19,
         true},
    };
    for (const Case& c : cases) {
        QLabel plain(c.text);
        StaticLabel laid(c.text);
        // Giving the label a buddy makes QLabel treat "&" as a mnemonic marker; without a buddy
        // the ampersands are shown as they are.
        QWidget buddy;
        // Both labels get the same settings in the same order.
        for (QLabel* l : {&plain, static_cast<QLabel*>(&laid)}) {
            l->setTextFormat(Qt::PlainText);
            if (c.buddy) l->setBuddy(&buddy);
            l->setAlignment(c.align);
            if (c.frame) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            QFont f = l->font();
            f.setPixelSize(c.pixelSize);
            l->setFont(f);
            l->setGeometry(0, 0, 272, 60);
            // Sets the background colour, so the background sampled in inkOf is known.
            setColour(l, kWhite);
        }
        const QRect a = inkOf(plain);
        const QRect b = inkOf(laid);
        // The QLabel must draw something; an empty box would make every comparison pass.
        ASSERT_FALSE(a.isEmpty()) << c.what;
        EXPECT_NEAR(a.left(), b.left(), 1) << c.what;
        EXPECT_NEAR(a.top(), b.top(), 1) << c.what;
        EXPECT_NEAR(a.right(), b.right(), 1) << c.what;
        EXPECT_NEAR(a.bottom(), b.bottom(), 1) << c.what;
    }
}

// Both labels are auto-sized, and their size hints must stay equal after a new caption and after a
// new font.
TEST(StaticLabel, AsksTheSizeAQLabelAsksAndSizesItselfAsOne) {
    struct Case {
        const char* what;
        QString text;
        Qt::Alignment align;
        int frameStyle;
        int lineWidth;
        int margin;
        int indent;
        QSize minimum;
        int pixelSize;
    };
    const int panel = QFrame::Panel | QFrame::Sunken;
    const Case cases[] = {
        {"empty", QString(), Qt::AlignLeft | Qt::AlignTop, 0, 1, 0, -1, {}, 0},
        {"a live value",
         QStringLiteral("Signal level: 2000"),
         Qt::AlignLeft | Qt::AlignTop,
         0,
         1,
         0,
         -1,
         {},
         19},
        {"degrees in a panel",
         QStringLiteral("194.67 \u00B0"),
         Qt::AlignCenter,
         panel,
         1,
         0,
         -1,
         {},
         32},
        {"raw reply lines",
         QStringLiteral("1 31 00 00 82 C0 02 \r\n3 00 00 83 63 E2 \r\n"),
         Qt::AlignLeft | Qt::AlignTop,
         0,
         1,
         0,
         -1,
         {},
         11},
        {"framed, indented by the frame",
         QStringLiteral("Header: Vemra-2"),
         Qt::AlignLeft | Qt::AlignVCenter,
         QFrame::Box,
         2,
         0,
         -1,
         {},
         0},
        {"margin and indent",
         QStringLiteral("two\nlines"),
         Qt::AlignRight | Qt::AlignBottom,
         panel,
         1,
         3,
         5,
         {},
         14},
        {"a minimum size", QStringLiteral("x"), Qt::AlignHCenter | Qt::AlignTop, 0, 1, 2, 0,
         QSize(80, 30), 0},
        {"a tab", QStringLiteral("a\tb"), Qt::AlignLeft, panel, 1, 0, -1, {}, 0},
    };
    for (const Case& c : cases) {
        // The parent owns both labels and deletes them at the end of each case.
        QWidget parent;
        auto* plain = new QLabel(c.text, &parent);
        auto* laid = new StaticLabel(c.text, &parent);
        for (QLabel* l : {plain, static_cast<QLabel*>(laid)}) {
            l->setTextFormat(Qt::PlainText);
            l->setAlignment(c.align);
            l->setFrameStyle(c.frameStyle);
            l->setLineWidth(c.lineWidth);
            l->setMargin(c.margin);
            l->setIndent(c.indent);
            // QSize() is invalid, so only the case with a real minimum sets one.
            if (c.minimum.isValid()) l->setMinimumSize(c.minimum);
            if (c.pixelSize > 0) {
                QFont f = l->font();
                f.setPixelSize(c.pixelSize);
                l->setFont(f);
            }
        }
        setAutoSize(plain);
        setAutoSize(laid);
        EXPECT_EQ(laid->sizeHint(), plain->sizeHint()) << c.what;
        EXPECT_EQ(laid->minimumSizeHint(), plain->minimumSizeHint()) << c.what;
        // A new text, then a new font: the hints follow both.
        const QString longer = c.text + QStringLiteral(" and more");
        // The same longer caption is given to both labels; their sizes must then match, not just
        // their hints.
        setCaption(plain, longer);
        setCaption(laid, longer);
        EXPECT_EQ(laid->size(), plain->size()) << c.what;
        EXPECT_EQ(laid->sizeHint(), plain->sizeHint()) << c.what;
        // A 40-pixel font on both labels: the hints must follow the font change too.
        for (QLabel* l : {plain, static_cast<QLabel*>(laid)}) {
            QFont f = l->font();
            f.setPixelSize(40);
            l->setFont(f);
        }
        EXPECT_EQ(laid->sizeHint(), plain->sizeHint()) << c.what;
        EXPECT_EQ(laid->minimumSizeHint(), plain->minimumSizeHint()) << c.what;
    }
}

}  // namespace
}  // namespace ts::test
