#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <map>
#include <string>
#include <vector>

#include "app/debug_chart.h"
#include "app/widgets.h"

namespace ts {

enum class ControlKind {
    Panel,      ///< bordered box, centred caption, lowered bevel
    FlatPanel,  ///< panel without bevel
    GroupBox,
    Label,
    StaticText,  ///< fixed-size multi-line text
    Picture,
    ListBox,
    RadioGroup,
    SpinEdit,
    CheckBox,
    Button,
    PaintBox,
    ProgressBar,
    Chart,
    Shape,
    Memo,
};

/// One control of the window: name, kind, parent, place, caption, looks and initial state.
struct ControlEntry {
    const char* name;
    ControlKind kind;
    const char* parent;  ///< nullptr: the window's client area
    int left, top, width, height;
    const char* caption;
    const char* hint = "";
    const char* fontFamily = nullptr;  ///< nullptr: the window font
    int fontPx = 0;                    ///< 0: the window font's size
    bool bold = false;
    long colour = -1;  ///< 0xRRGGBB, or -1 for the face colour
    bool visible = true;
    bool enabled = true;
    int minimum = 0, maximum = 0, step = 0, value = 0;  ///< spin edits and the progress bar
};

/// The catalogue in creation order (parents before children).
const std::vector<ControlEntry>& controlCatalogue();

/// Client-area size at design time.
inline constexpr int kDesignClientWidth = 1294;
inline constexpr int kDesignClientHeight = 571;

/// Captions of the rate items, by item index.
extern const char* const kBaudCaptions[7];

/// Typed access to every control the logic addresses, built from the catalogue.
struct Controls {
    QLabel* topBand{};
    QGroupBox* encoderInfoBox{};
    QLabel* encoderInfoLabel{};
    QLabel* commIndicator{};
    QLabel* logo{};
    QLabel* stripe{};
    QListWidget* portList{};
    RadioGroup* baudRateGroup{};
    QSpinBox* pollIntervalSpin{};
    QLabel* headerLabel{};
    QLabel* resolutionLabel{};
    QCheckBox* readEncoderCheck{};
    QLabel* rawReplyLabel1{};
    QLabel* rawReplyLabel2{};
    QLabel* multiturnPanel{};
    QLabel* countsPanel{};
    QLabel* degreesPanel{};
    PaintBox* dialBox{};
    QGroupBox* statusBox{};
    QCheckBox* persistentStatusCheck{};
    QPushButton* resetStatusButton{};
    QLabel* speedLabel{};
    QLabel* temperatureLabel{};
    QLabel* signalLevelLabel{};
    QLabel* airGapLabel{};
    QPushButton* trendButton{};
    QPushButton* mountCheckButton{};
    QPushButton* commissionButton{};
    QPushButton* multiturnZeroButton{};
    QPushButton* zeroHereButton{};
    QPushButton* resetFactoryButton{};
    QProgressBar* selfCalProgressBar{};
    QLabel* arcLabel{};
    QSpinBox* selfCalArcSpin{};
    QLabel* timeoutLabel{};
    QSpinBox* selfCalTimeoutSpin{};
    QPushButton* startSelfCalButton{};
    QGroupBox* selfCalStatusBox{};
    QLabel* selfCalResultLabel{};
    QPushButton* unlockButton{};
    QPushButton* debugReadButton{};
    QCheckBox* readConstCheck{};
    DebugChart* debugChart{};
    QLabel* chartCodeLabel{};
    ChartSeries* signalSeries{};
    ChartSeries* codePointSeries{};
    Shape* harmonicsBackground{};
    Shape* harmonicBarLeft{};
    Shape* harmonicBarCentre{};
    Shape* harmonicBarRight{};
    QCheckBox* recordDebugCheck{};
    QPlainTextEdit* fileNameMemo{};
    QPushButton* reportButton{};

    /// Every control by name.
    std::map<std::string, QWidget*> byName;

    /// A control by name; throws std::out_of_range for an unknown name.
    QWidget* at(const std::string& name) const { return byName.at(name); }
};

/// Creates every control of the catalogue on `client` and returns typed access to them.
Controls buildControls(QWidget* client);

}  // namespace ts
