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
    const QImage image = label.grab().toImage();
    const QRgb background = image.pixel(image.width() - 4, 3);  // inside any frame
    QRect ink;
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            if (image.pixel(x, y) != background) ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

TEST(StaticLabel, PaintsItsTextWhereAQLabelDoes) {
    struct Case {
        const char* what;
        QString text;
        Qt::Alignment align;
        bool frame;
        int pixelSize;
    };
    const Case cases[] = {
        {"a position panel", QStringLiteral("283505"), Qt::AlignCenter, true, 32},
        {"degrees", QStringLiteral("194.67 \u00B0"), Qt::AlignCenter, true, 32},
        {"a live value", QStringLiteral("Signal level: 2000"), Qt::AlignLeft | Qt::AlignTop, false,
         19},
        {"raw reply lines", QStringLiteral("1 31 00 00 82 C0 02 \r\n3 00 00 83 63 E2 \r\n"),
         Qt::AlignLeft | Qt::AlignTop, false, 11},
    };
    for (const Case& c : cases) {
        QLabel plain(c.text);
        StaticLabel laid(c.text);
        for (QLabel* l : {&plain, static_cast<QLabel*>(&laid)}) {
            l->setTextFormat(Qt::PlainText);
            l->setAlignment(c.align);
            if (c.frame) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            QFont f = l->font();
            f.setPixelSize(c.pixelSize);
            l->setFont(f);
            l->setGeometry(0, 0, 272, 60);
            setColour(l, kWhite);
        }
        const QRect a = inkOf(plain);
        const QRect b = inkOf(laid);
        ASSERT_FALSE(a.isEmpty()) << c.what;
        EXPECT_NEAR(a.left(), b.left(), 1) << c.what;
        EXPECT_NEAR(a.top(), b.top(), 1) << c.what;
        EXPECT_NEAR(a.right(), b.right(), 1) << c.what;
        EXPECT_NEAR(a.bottom(), b.bottom(), 1) << c.what;
    }
}

}  // namespace
}  // namespace ts::test
