#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/angle_plot.h"
#include "app/limit_field.h"
#include "commission/commission_run.h"
#include "session/encoder_identity.h"

namespace ts {

class FileChooser;
class Prompter;
class ReportSaver;
class SessionRunner;

/// "Commission…": leads the fitter through a whole commissioning of the encoder on show, not
/// modal, so the main window stays live beside it. The steps in a column with their state, the
/// present step's instruction in plain words and its button (Start check, Check again,
/// Start self-calibration, Zero), the mounting check's plot and advice, the profile of the
/// part number (limits, nominal gap, steps, zero; kept in the settings, where the mounting
/// check's window reads and writes the same limits (ProfileStore), saved to and loaded from
/// INI files a team shares), the people and places the certificate names, and "Save
/// certificate…" at the end. It posts commands to the session through the commissioning
/// run and shows what the session reports; it never waits for the line.
class CommissionWindow final : public QWidget {
    Q_OBJECT
  public:
    struct Links {
        SessionRunner& runner;
        Prompter& prompter;
        FileChooser& chooser;
        ReportSaver& saver;
        /// The connection and encoder on show in the main window; none while not connected.
        std::function<std::optional<CommandTarget>()> target;
        /// Whether the encoder on show counts turns.
        std::function<bool()> multiturn;
    };

    explicit CommissionWindow(Links links, QWidget* parent = nullptr);
    ~CommissionWindow() override;

    // Handlers.
    /// Starts a commissioning of the encoder on show with the profile and people of the fields.
    void begin();
    /// The present step's button: starts it (again).
    void proceed();
    /// Skips the present step with the reason typed beside the button.
    void skip();
    /// A failed check stands: its step fails.
    void giveUp();
    /// Ends the commissioning here.
    void stop();
    /// Asks where and saves the certificate of the commissioning that ended.
    void saveCertificate();
    /// Asks for a profile file and loads it into the fields.
    void loadProfile();
    /// Asks where and saves the fields as a profile file.
    void saveProfile();
    /// Loads the profile at `path`; false, after an error box, when it is none.
    bool loadProfileFrom(const QString& path);
    bool saveProfileTo(const QString& path);

    /// The profile the fields hold; empty when a field holds what it does not take (`why`).
    std::optional<commission::Profile> profile(QString* why = nullptr) const;
    void setProfile(const commission::Profile& profile);
    commission::People people() const;
    /// The commissioning under way or ended last; null before the first.
    commission::CommissionRun* run() const { return run_.get(); }

    // The controls, for tests.
    QPushButton* beginButton() const { return begin_; }
    QPushButton* goButton() const { return go_; }
    QPushButton* skipButton() const { return skip_; }
    QLineEdit* skipReasonField() const { return skipReason_; }
    QPushButton* giveUpButton() const { return giveUp_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* certificateButton() const { return certificate_; }
    QLabel* stepLabel(commission::Step step) const {
        return steps_[static_cast<std::size_t>(step)];
    }
    QLabel* instructionLabel() const { return instruction_; }
    QLabel* verdictLabel() const { return verdict_; }
    QLabel* adviceLabel() const { return advice_; }
    AnglePlot* gapPlot() const { return gapPlot_; }
    LimitField* gapMinField() const { return gapMin_; }
    LimitField* gapMaxField() const { return gapMax_; }
    LimitField* gapNominalField() const { return gapNominal_; }
    QCheckBox* stepBox(commission::Step step) const {
        return stepBoxes_[static_cast<std::size_t>(step)];
    }
    QLineEdit* customerField() const { return customer_; }
    QLineEdit* machineField() const { return machine_; }
    QLineEdit* axisField() const { return axis_; }
    QLineEdit* operatorField() const { return operator_; }
    QLineEdit* noteField() const { return note_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void build();
    /// The encoder on show changed: its profile, and a run of another encoder ends.
    void showEncoder();
    void storeProfile();
    void showRun(const commission::CommissionRun& run);
    void showCheck(const MountCheckReport& report);
    void enableControls();

    Links links_;
    std::unique_ptr<commission::CommissionRun> run_;
    std::string partNumber_;
    bool loading_ = false;

    QLabel* encoder_{};
    QLineEdit* profileName_{};
    LimitField* gapMin_{};
    LimitField* gapMax_{};
    LimitField* gapVariation_{};
    LimitField* signalMin_{};
    LimitField* gapNominal_{};
    QSpinBox* revolutions_{};
    QSpinBox* arc_{};
    QSpinBox* selfCalTimeout_{};
    QLineEdit* zeroPosition_{};
    QSpinBox* stillTimeout_{};
    std::array<QCheckBox*, 5> stepBoxes_{};
    std::array<QLabel*, 5> steps_{};
    QLabel* instruction_{};
    QLabel* verdict_{};
    QLabel* advice_{};
    QLabel* checkStatus_{};
    AnglePlot* gapPlot_{};
    QPushButton* begin_{};
    QPushButton* go_{};
    QPushButton* skip_{};
    QLineEdit* skipReason_{};
    QPushButton* giveUp_{};
    QPushButton* stop_{};
    QPushButton* certificate_{};
    QPushButton* loadProfile_{};
    QPushButton* saveProfile_{};
    QLineEdit* customer_{};
    QLineEdit* machine_{};
    QLineEdit* axis_{};
    QLineEdit* operator_{};
    QLineEdit* note_{};
};

}  // namespace ts
