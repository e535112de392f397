/*
 * Builds the main window's controls from one static table instead of hand-written layout code.
 * makeCatalogue lists every control as a ControlEntry (kind, parent name, design-time geometry,
 * caption, font, colour and initial state), and controlCatalogue builds that list once and keeps
 * it. buildControls walks the list in order, makes each widget through create, applies the entry's
 * looks and state, and records it by name. It then fetches every widget the logic needs through
 * typed, which throws when a name is missing or has the wrong class. A parent must come before its
 * children in the list, because children look their parent up in the names already recorded.
 */
#include "app/controls.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <stdexcept>

#include "app/static_label.h"

namespace ts {

// Seven rate captions, one per radio item of baudRateGroup, in item-index order; the array size
// must stay equal to the extern declaration in the header.
const char* const kBaudCaptions[7] = {"A - 115200", "B - 128000",  "C - 230400", "D - 256000",
                                      "E - 500000", "F - 1000000", "G - 921600"};

namespace {

using K = ControlKind;

constexpr const char* kSpinArcHint =
    "Reducing calibration arc to <270\u00B0 may noticeably impact the calibration performance.";

// Status indicator panels: 79 x 17, silver until the first status word.
ControlEntry statusPanel(const char* name, int left, int top, const char* caption, bool first) {
    // Every status panel is 79 x 17 and is placed relative to the "statusBox" group box, not the
    // window. Only the two top panels (first = true, Error and Warning) get the 12 px bold font;
    // the rest use 11 px regular.
    ControlEntry s{name, K::Panel, "statusBox", left, top, 79, 17, caption};
    s.fontFamily = "Tahoma";
    s.fontPx = first ? 12 : 11;
    s.bold = first;
    s.colour = kSilver;
    return s;
}

// Only the top varies: each self-calibration panel is 201 wide at left 19 inside
// "selfCalStatusBox", and callers space the rows 19 px apart (25, 44, 63, …).
ControlEntry selfCalPanel(const char* name, int top, const char* caption) {
    ControlEntry s{name, K::Panel, "selfCalStatusBox", 19, top, 201, 17, caption};
    s.fontFamily = "Tahoma";
    s.fontPx = 11;
    s.colour = kSilver;
    return s;
}

// The order of the entries is the creation order, and also the order in which Qt stacks sibling
// widgets.
std::vector<ControlEntry> makeCatalogue() {
    std::vector<ControlEntry> c;
    // The returned reference points into the vector, and a later emplace_back may reallocate it,
    // so each caller finishes setting fields before the next add.
    auto add = [&c](ControlEntry s) -> ControlEntry& { return c.emplace_back(s); };

    // Top band and stripe.
    add({"topBand", K::FlatPanel, nullptr, 0, 0, 1294, 81, ""}).colour = kWhite;
    // Coordinates are relative to topBand, so the group box moves with the band.
    add({"encoderInfoBox", K::GroupBox, "topBand", 7, 7, 394, 59, " Encoder info "});
    {
        auto& s = add({"encoderInfoLabel", K::Label, "encoderInfoBox", 19, 16, 115, 16,
                       "Encoder information"});
        s.fontFamily = "Tahoma";
        s.fontPx = 13;
    }
    add({"commIndicator", K::Panel, "topBand", 120, 5, 12, 12, ""}).colour = 0x004400;
    add({"logo", K::Picture, "topBand", 574, 23, 126, 31, "",
         "Double-click to visit the Turnscope project page"});
    // The top of 81 equals topBand's height of 81, so the stripe sits directly below the band
    // across the full 1294 px design width.
    add({"stripe", K::FlatPanel, nullptr, 0, 81, 1294, 8, ""}).colour = 0xFF8040;

    // Connection column.
    add({"portList", K::ListBox, nullptr, 8, 102, 73, 106, ""}).enabled = false;
    // The connection controls start disabled, like portList above, and stay that way until other
    // code enables them.
    add({"baudRateGroup", K::RadioGroup, nullptr, 88, 96, 89, 145, "Baudrate"}).enabled = false;
    {
        // Range 10 to 1000 ms in steps of 10, starting at 30: one step up gives 40, and stepping
        // down from 10 stays at 10.
        auto& s = add({"pollIntervalSpin", K::SpinEdit, nullptr, 8, 214, 73, 22, "",
                       "Delay between readings (ms)"});
        s.minimum = 10;
        s.maximum = 1000;
        s.step = 10;
        s.value = 30;
    }
    {
        auto& s = add({"headerLabel", K::Label, nullptr, 8, 248, 41, 16, "Header"});
        s.fontPx = 13;
        s.colour = kWhite;
    }
    add({"resolutionLabel", K::Label, nullptr, 9, 269, 61, 16, "Resolution"}).fontPx = 13;
    add({"readEncoderCheck", K::CheckBox, nullptr, 9, 337, 124, 17, "Read encoder"}).fontPx = 16;
    add({"rawReplyLabel1", K::Label, nullptr, 9, 360, 57, 13, "lblRxBuffer1"});
    // Occupies exactly the same rectangle as rawReplyLabel1, so only one of the two is shown at a
    // time; this one starts hidden.
    add({"rawReplyLabel2", K::Label, nullptr, 9, 360, 57, 13, "lblRxBuffer2"}).visible = false;

    // Position and status area.
    auto bigPanel = [&add](const char* name, int top, const char* caption, const char* hint,
                           bool visible) {
        // The three big readouts share left 183 and size 272 x 35. Their tops (99, 136, 173) are
        // 37 apart, which is the 35 px height plus a 2 px gap. The multiturn readout starts
        // hidden.
        auto& s = add({name, K::Panel, nullptr, 183, top, 272, 35, caption, hint});
        s.fontFamily = "Arial";
        s.fontPx = 32;
        s.bold = true;
        s.colour = kWhite;
        s.visible = visible;
    };
    bigPanel("multiturnPanel", 99, "0", "Multiturn counter value", false);
    bigPanel("countsPanel", 136, "-  -  -  -  -", "Singleturn position (counts)", true);
    bigPanel("degreesPanel", 173, "not connected", "Singleturn position (degrees)", true);
    add({"dialBox", K::PaintBox, nullptr, 183, 221, 100, 100, ""});
    // The status panels below sit in two columns at left 3 and 83 (79 wide plus a 1 px gap) and in
    // seven rows 18 px apart, from top 16 to top 124, which fits within the box's 148 px height.
    add({"statusBox", K::GroupBox, nullptr, 289, 214, 166, 148, " Encoder Status "});
    add(statusPanel("errorPanel", 3, 16, "Error", true));
    add(statusPanel("warningPanel", 83, 16, "Warning", true));
    add(statusPanel("sensorInitPanel", 3, 34, "Sensor Init", false));
    add(statusPanel("noCalibrationPanel", 83, 34, "No Calibration", false));
    add(statusPanel("sensorErrorPanel", 3, 52, "Sensor Err", false));
    add(statusPanel("wrongReadingPanel", 83, 52, "Wrong Reading", false));
    add(statusPanel("magneticFieldPanel", 3, 70, "Ext Magn Field", false));
    add(statusPanel("positionJumpPanel", 83, 70, "Accelerat Err", false));
    add(statusPanel("signalHighPanel", 3, 88, "Signal High", false));
    add(statusPanel("temperaturePanel", 83, 88, "Temerature", false));
    add(statusPanel("signalLowPanel", 3, 106, "Signal Low", false));
    add(statusPanel("supplyErrorPanel", 83, 106, "Supply Err", false));
    add(statusPanel("signalLostPanel", 3, 124, "Signal Lost", false));
    add(statusPanel("multiturnErrorPanel", 83, 124, "Multiturn Err", false));
    add({"persistentStatusCheck", K::CheckBox, nullptr, 292, 363, 93, 17, "Persistent status"});
    // The controls that act on an encoder are disabled until one has identified itself.
    add({"resetStatusButton", K::Button, nullptr, 403, 361, 48, 19, "Reset"}).enabled = false;
    // All four readout labels share left 231 and height 23. fontFamilies supplies substitutes when
    // Arial Narrow is not installed.
    auto narrow = [&add](const char* name, int top, int width, const char* caption) {
        auto& s = add({name, K::Label, nullptr, 231, top, width, 23, caption});
        s.fontFamily = "Arial Narrow";
        s.fontPx = 19;
    };
    narrow("speedLabel", 385, 46, "Speed");
    narrow("temperatureLabel", 413, 69, "TempAsic");
    narrow("signalLevelLabel", 440, 80, "SignalLevel");
    narrow("airGapLabel", 468, 48, "AirGap");
    // The fitter's windows, right of the live values.
    add({"trendButton", K::Button, nullptr, 390, 413, 65, 23, "Trend\u2026",
         "Speed, temperature, signal level, air gap and angle over time (Ctrl+T)"});
    add({"reportButton", K::Button, nullptr, 390, 439, 65, 23, "Report\u2026",
         "Save the commissioning report of the encoder (Ctrl+R)"});
    // The fitter's windows, in the free room right of the live values.
    add({"mountCheckButton", K::Button, nullptr, 390, 387, 65, 23, "Mounting\u2026",
         "Mounting check: the air gap and signal level over the whole revolution (Ctrl+M)"});
    // The fitter's window buttons form one column at left 390, each 65 x 23, with tops 387, 413,
    // 439 and 465 spaced 26 apart. Their order in the catalogue differs from their order on
    // screen.
    add({"commissionButton", K::Button, nullptr, 390, 465, 65, 23, "Commission\u2026",
         "Commissioning: the steps from the mounting check to the certificate (Ctrl+K)"});

    // Maintenance column.
    add({"multiturnZeroButton", K::Button, nullptr, 474, 96, 87, 33, "Multiturn 0"}).enabled =
        false;
    add({"zeroHereButton", K::Button, nullptr, 473, 137, 88, 33, "Set zero here"}).enabled = false;
    add({"resetFactoryButton", K::Button, nullptr, 474, 179, 88, 35, "Reset to Factory"}).enabled =
        false;
    {
        // The self-calibration progress runs from 0 to 100 and starts empty; create hides its
        // text.
        auto& s = add({"selfCalProgressBar", K::ProgressBar, nullptr, 473, 221, 239, 17, ""});
        s.minimum = 0;
        s.maximum = 100;
        s.value = 0;
    }
    add({"arcLabel", K::Label, nullptr, 628, 96, 74, 13, "Partial arc (deg)", kSpinArcHint});
    {
        // Range 180 to 360 degrees in steps of 20, starting at 360. Nine steps down reach 180
        // exactly (360 − 9 × 20).
        auto& s = add({"selfCalArcSpin", K::SpinEdit, nullptr, 628, 110, 84, 22, "", kSpinArcHint});
        s.minimum = 180;
        s.maximum = 360;
        s.step = 20;
        s.value = 360;
        s.enabled = false;
    }
    add({"timeoutLabel", K::Label, nullptr, 628, 137, 64, 13, "Timeout (sec)"});
    {
        // Range 1 to 40 s in steps of 5, starting at 10: up gives 15, 20 and so on to 40, while
        // down gives 5 and then clamps to 1.
        auto& s = add({"selfCalTimeoutSpin", K::SpinEdit, nullptr, 628, 153, 84, 22, ""});
        s.minimum = 1;
        s.maximum = 40;
        s.step = 5;
        s.value = 10;
        s.enabled = false;
    }
    add({"startSelfCalButton", K::Button, nullptr, 628, 179, 85, 35, "Start Self-Cal"}).enabled =
        false;
    // The seven result panels at tops 25 to 139 and the result text at 162 are all placed relative
    // to this 239 x 258 box.
    add({"selfCalStatusBox", K::GroupBox, nullptr, 474, 244, 239, 258,
         " Self-calibration status  "});
    add(selfCalPanel("selfCalFinishedPanel", 25, "Procedure finished"));
    add(selfCalPanel("selfCalTimeoutPanel", 44, "Timeout expired"));
    add(selfCalPanel("selfCalOutOfRangePanel", 63, "Calibration out of range"));
    add(selfCalPanel("selfCalArcOutOfRangePanel", 82, "Input Arc Length out of range"));
    add(selfCalPanel("selfCalNoCorrectionPanel", 101, "No correction necessary"));
    add(selfCalPanel("selfCalUserErrorMapPanel", 120, "User Error map in use"));
    add(selfCalPanel("selfCalSuccessPanel", 139, "Calibration successfull"));
    // StaticText keeps its fixed 198 x 93 size and wraps its text, unlike Label, which sizes
    // itself to its caption.
    add({"selfCalResultLabel", K::StaticText, "selfCalStatusBox", 19, 162, 198, 93, "..."});

    // Diagnostic column.
    {
        // The button is both hidden and disabled, so showing it alone does not make it usable.
        auto& s = add({"unlockButton", K::Button, nullptr, 727, 96, 75, 25, "Unlock"});
        s.visible = false;
        s.enabled = false;
    }
    add({"debugReadButton", K::Button, nullptr, 817, 96, 75, 25, "Read"});
    add({"readConstCheck", K::CheckBox, nullptr, 909, 100, 97, 17, "Read const"});
    // The chart starts hidden. chartCodeLabel is its child, so the label hides and moves with it.
    add({"debugChart", K::Chart, nullptr, 727, 127, 509, 370, ""}).visible = false;
    {
        // create checks for this name and skips setAutoSize, so the label keeps its 433 x 41 box.
        auto& s = add({"chartCodeLabel", K::Label, "debugChart", 56, 19, 433, 41, "Koda"});
        s.fontFamily = "Tahoma";
        s.fontPx = 15;
    }
    // Shapes take their colour through the constructor; buildControls skips setColour for them.
    // Only this name sets create's background flag.
    add({"harmonicsBackground", K::Shape, nullptr, 1242, 127, 49, 370, ""}).colour = kWhite;
    // The three bars are 9 wide at lefts 1250, 1263 and 1276, 13 apart, inside the 49 px
    // background that starts at 1242.
    add({"harmonicBarLeft", K::Shape, nullptr, 1250, 464, 9, 33, ""}).colour = 0x0000A8;
    add({"harmonicBarCentre", K::Shape, nullptr, 1263, 464, 9, 33, ""}).colour = 0x00C100;
    add({"harmonicBarRight", K::Shape, nullptr, 1276, 464, 9, 33, ""}).colour = 0x0000A8;

    // Recording row.
    add({"recordDebugCheck", K::CheckBox, nullptr, 8, 510, 143, 17, "Record debug data to file"})
        .visible = false;
    add({"fileNameMemo", K::Memo, nullptr, 168, 508, 544, 62, ""});
    return c;
}

// For the 126 x 31 logo, the ring is a 25 x 25 circle inset 3 px. The pointer runs from the centre
// (15.5, 15.5) to (25, 6), and the name fills the rectangle from x = 33, 91 px wide.
QPixmap drawLogo(int w, int h) {
    QPixmap pm(w, h);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A ring with a turning pointer, and the name beside it.
    p.setPen(QPen(QColor(0xFF, 0x80, 0x40), 3));
    p.drawEllipse(QRectF(3, 3, h - 6, h - 6));
    p.setPen(QPen(QColor(0x00, 0x00, 0x80), 2));
    p.drawLine(QPointF(h / 2.0, h / 2.0), QPointF(h - 6, 6));
    QFont f;
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(h + 2, 0, w - h - 2, h), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Turnscope"));
    return pm;
}

// Maps each ControlKind to a new widget owned by parent. Geometry, fonts, colour and state are
// applied afterwards by buildControls, so this only sets what depends on the kind.
QWidget* create(const ControlEntry& s, QWidget* parent) {
    const QString caption = QString::fromUtf8(s.caption);
    switch (s.kind) {
        case K::Panel:
        case K::FlatPanel: {
            auto* w = new StaticLabel(caption, parent);
            w->setTextFormat(Qt::PlainText);
            w->setAlignment(Qt::AlignCenter);
            // Only Panel gets the sunken one-pixel frame; FlatPanel stays borderless.
            if (s.kind == K::Panel) {
                w->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                w->setLineWidth(1);
            }
            return w;
        }
        case K::GroupBox:
            return new QGroupBox(caption, parent);
        case K::Label: {
            auto* w = new StaticLabel(caption, parent);
            w->setTextFormat(Qt::PlainText);
            w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Plain labels size themselves to their text; the code label on the chart
            // keeps its fixed size.
            if (std::string(s.name) != "chartCodeLabel") setAutoSize(w);
            return w;
        }
        case K::StaticText: {
            auto* w = new QLabel(caption, parent);
            w->setTextFormat(Qt::PlainText);
            w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            w->setWordWrap(true);
            return w;
        }
        case K::Picture: {
            auto* w = new QLabel(parent);
            // The pixmap is drawn at the entry's own width and height, and the caption is not
            // used.
            w->setPixmap(drawLogo(s.width, s.height));
            w->setCursor(Qt::PointingHandCursor);
            return w;
        }
        case K::ListBox: {
            auto* w = new QListWidget(parent);
            for (const char* item : {"1", "2", "3"}) w->addItem(QString::fromLatin1(item));
            return w;
        }
        case K::RadioGroup: {
            QStringList items;
            for (const char* item : kBaudCaptions) items << QString::fromLatin1(item);
            auto* w = new RadioGroup(caption, items, parent);
            // The first rate, index 0 of kBaudCaptions, starts selected.
            w->setItemIndex(0);
            return w;
        }
        case K::SpinEdit: {
            auto* w = new QSpinBox(parent);
            w->setRange(s.minimum, s.maximum);
            w->setSingleStep(s.step);
            w->setValue(s.value);
            return w;
        }
        case K::CheckBox:
            return new QCheckBox(caption, parent);
        case K::Button:
            return new QPushButton(caption, parent);
        case K::PaintBox:
            return new PaintBox(parent);
        case K::ProgressBar: {
            auto* w = new QProgressBar(parent);
            w->setRange(s.minimum, s.maximum);
            w->setValue(s.value);
            w->setTextVisible(false);
            return w;
        }
        case K::Chart:
            return new DebugChart(parent);
        case K::Shape:
            // A colour of −1 (the face colour) becomes white for shapes, because a shape needs a
            // concrete fill.
            return new Shape(s.colour < 0 ? kWhite : static_cast<Rgb>(s.colour),
                             std::string(s.name) == "harmonicsBackground", parent);
        case K::Memo: {
            auto* w = new QPlainTextEdit(parent);
            w->setReadOnly(false);
            return w;
        }
    }
    // Reached only for a value outside the enumerators handled above, so a new ControlKind needs
    // its own case here.
    throw std::logic_error("unknown control kind");
}

/// The design's font and what stands in for it where it is not installed.
QStringList fontFamilies(const char* family) {
    // Each family is returned in preference order for QFont::setFamilies. Arial Narrow falls back
    // to narrow faces, so the readout labels keep their width; any other family falls back to
    // general sans faces, ending with DejaVu Sans.
    const QString name = QString::fromLatin1(family);
    if (name == QStringLiteral("Arial Narrow"))
        return {name, QStringLiteral("Liberation Sans Narrow"),
                QStringLiteral("Nimbus Sans Narrow")};
    return {name, QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
            QStringLiteral("DejaVu Sans")};
}

// Two mistakes fail loudly when the window is built rather than later: a missing name makes at()
// throw std::out_of_range, and a widget of another class makes qobject_cast return null, which
// throws std::logic_error naming the control.
template <typename T>
T* typed(const Controls& c, const char* name) {
    auto* w = qobject_cast<T*>(c.at(name));
    if (w == nullptr) throw std::logic_error(std::string("control of wrong kind: ") + name);
    return w;
}

}  // namespace

// The function-local static is built on the first call only, and C++ guarantees that
// initialisation runs once even with concurrent callers.
const std::vector<ControlEntry>& controlCatalogue() {
    static const std::vector<ControlEntry> catalogue = makeCatalogue();
    return catalogue;
}

// Controls without a parent entry are placed on client; the others are placed on the widget
// already recorded under their parent's name.
Controls buildControls(QWidget* client) {
    Controls c;
    for (const ControlEntry& s : controlCatalogue()) {
        // c.at throws std::out_of_range if the parent has not been created yet, which enforces the
        // parents-first order of the catalogue.
        QWidget* parent = s.parent ? c.at(s.parent) : client;
        QWidget* w = create(s, parent);
        w->setObjectName(QString::fromLatin1(s.name));
        w->setGeometry(s.left, s.top, s.width, s.height);
        // The hint defaults to "" rather than null, so testing its first character is enough, and
        // an entry must never set it to nullptr.
        if (*s.hint) w->setToolTip(QString::fromUtf8(s.hint));
        // The window font is copied and changed only when the entry asks for something.
        // setBold(s.bold) is applied whenever this branch runs, so it also clears bold for an
        // entry that sets only a family or size.
        if (s.fontFamily != nullptr || s.fontPx > 0 || s.bold) {
            QFont f = w->font();
            if (s.fontFamily != nullptr) f.setFamilies(fontFamilies(s.fontFamily));
            if (s.fontPx > 0) f.setPixelSize(s.fontPx);
            f.setBold(s.bold);
            w->setFont(f);
        }
        // −1 leaves the palette alone. Shapes are skipped because create already gave them their
        // colour.
        if (s.colour >= 0 && s.kind != ControlKind::Shape) setColour(w, static_cast<Rgb>(s.colour));
        w->setEnabled(s.enabled);
        w->setVisible(s.visible);
        // Fonts differ between systems: a self-sizing label fits its caption, and a check
        // box is never narrower than its caption needs.
        if (auto* label = qobject_cast<QLabel*>(w); label && sizesItself(label))
            label->adjustSize();
        // A check box is widened only, never narrowed. For example, with readEncoderCheck designed
        // at 124 wide, a size hint of 130 resizes it to 130 x 17.
        if (auto* box = qobject_cast<QCheckBox*>(w); box && box->sizeHint().width() > s.width)
            box->resize(box->sizeHint().width(), s.height);
        // Radio items are laid out after the group's final geometry and font are set, so their
        // measured sizes match what is drawn.
        if (auto* group = qobject_cast<RadioGroup*>(w)) group->fitItems();
        // The widget is recorded only after it is fully set up, and before later entries run, so
        // those entries can use it as a parent.
        c.byName[s.name] = w;
    }
    // Each typed pointer repeats a name from the catalogue. Renaming a control there without
    // changing it here makes buildControls throw instead of leaving a null pointer.
    c.topBand = typed<QLabel>(c, "topBand");
    c.encoderInfoBox = typed<QGroupBox>(c, "encoderInfoBox");
    c.encoderInfoLabel = typed<QLabel>(c, "encoderInfoLabel");
    c.commIndicator = typed<QLabel>(c, "commIndicator");
    c.logo = typed<QLabel>(c, "logo");
    c.stripe = typed<QLabel>(c, "stripe");
    c.portList = typed<QListWidget>(c, "portList");
    c.baudRateGroup = typed<RadioGroup>(c, "baudRateGroup");
    c.pollIntervalSpin = typed<QSpinBox>(c, "pollIntervalSpin");
    c.headerLabel = typed<QLabel>(c, "headerLabel");
    c.resolutionLabel = typed<QLabel>(c, "resolutionLabel");
    c.readEncoderCheck = typed<QCheckBox>(c, "readEncoderCheck");
    c.rawReplyLabel1 = typed<QLabel>(c, "rawReplyLabel1");
    c.rawReplyLabel2 = typed<QLabel>(c, "rawReplyLabel2");
    c.multiturnPanel = typed<QLabel>(c, "multiturnPanel");
    c.countsPanel = typed<QLabel>(c, "countsPanel");
    c.degreesPanel = typed<QLabel>(c, "degreesPanel");
    c.dialBox = typed<PaintBox>(c, "dialBox");
    c.statusBox = typed<QGroupBox>(c, "statusBox");
    c.persistentStatusCheck = typed<QCheckBox>(c, "persistentStatusCheck");
    c.resetStatusButton = typed<QPushButton>(c, "resetStatusButton");
    c.speedLabel = typed<QLabel>(c, "speedLabel");
    c.temperatureLabel = typed<QLabel>(c, "temperatureLabel");
    c.signalLevelLabel = typed<QLabel>(c, "signalLevelLabel");
    c.airGapLabel = typed<QLabel>(c, "airGapLabel");
    c.trendButton = typed<QPushButton>(c, "trendButton");
    c.mountCheckButton = typed<QPushButton>(c, "mountCheckButton");
    c.commissionButton = typed<QPushButton>(c, "commissionButton");
    c.multiturnZeroButton = typed<QPushButton>(c, "multiturnZeroButton");
    c.zeroHereButton = typed<QPushButton>(c, "zeroHereButton");
    c.resetFactoryButton = typed<QPushButton>(c, "resetFactoryButton");
    c.selfCalProgressBar = typed<QProgressBar>(c, "selfCalProgressBar");
    c.arcLabel = typed<QLabel>(c, "arcLabel");
    c.selfCalArcSpin = typed<QSpinBox>(c, "selfCalArcSpin");
    c.timeoutLabel = typed<QLabel>(c, "timeoutLabel");
    c.selfCalTimeoutSpin = typed<QSpinBox>(c, "selfCalTimeoutSpin");
    c.startSelfCalButton = typed<QPushButton>(c, "startSelfCalButton");
    c.selfCalStatusBox = typed<QGroupBox>(c, "selfCalStatusBox");
    c.selfCalResultLabel = typed<QLabel>(c, "selfCalResultLabel");
    c.unlockButton = typed<QPushButton>(c, "unlockButton");
    c.debugReadButton = typed<QPushButton>(c, "debugReadButton");
    c.readConstCheck = typed<QCheckBox>(c, "readConstCheck");
    c.debugChart = typed<DebugChart>(c, "debugChart");
    // The series belong to the chart and are fetched only after its typed lookup succeeds, so
    // debugChart is never null at this point.
    c.signalSeries = c.debugChart->signalSeries();
    c.codePointSeries = c.debugChart->codePointSeries();
    c.chartCodeLabel = typed<QLabel>(c, "chartCodeLabel");
    c.harmonicsBackground = typed<Shape>(c, "harmonicsBackground");
    c.harmonicBarLeft = typed<Shape>(c, "harmonicBarLeft");
    c.harmonicBarCentre = typed<Shape>(c, "harmonicBarCentre");
    c.harmonicBarRight = typed<Shape>(c, "harmonicBarRight");
    c.recordDebugCheck = typed<QCheckBox>(c, "recordDebugCheck");
    c.fileNameMemo = typed<QPlainTextEdit>(c, "fileNameMemo");
    c.reportButton = typed<QPushButton>(c, "reportButton");
    return c;
}

}  // namespace ts
