#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace qmx {

class RegisterTable;
struct RegistrationOutcome;

/// The registration dialog: it shows a registration's progress and how it ended, and lets the
/// user start and cancel it. The run itself belongs to the link layer (`RegisterTable`); the
/// main window starts it on Execute.
/// Created once at start and kept for the whole run of the program.
class TfrmTws : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmTws(QWidget *parent = nullptr);

    /// What the main window sets before each showing: all rows, blank rows skipped.
    void prepareForAllRows();
    bool writeAll() const;
    /// Shows the progress of `run`'s runs, and a Cancel during one stops it.
    void watch(RegisterTable &run);
    /// The latest store command ("Tws:NNN") in status panel 0.
    void showStoreCommand(const QString &command);
    /// How a run ended, in a box over the dialog (nothing for a run that never started because
    /// another one was under way).
    void showOutcome(const RegistrationOutcome &outcome);
    QString statusText(int panel) const;
    /// A registration is under way (between Execute and its end).
    bool running() const { return m_running; }

    void btnExecuteClick();
    void btnCancelClick();

signals:
    /// Execute was clicked: run the registration now; the dialog closes when it returns.
    void executeRequested();
    /// Cancel during a run: stop after the current row.
    void cancelRequested();

protected:
    void showEvent(QShowEvent *event) override;
    /// Escape and the title bar's close act as Cancel: during a run they stop it after its
    /// current row instead of taking the dialog away under it.
    void reject() override;

private:
    bool m_running = false;

    QLabel *Label1 = nullptr;
    QLabel *Lable2 = nullptr;
    QPushButton *btnExecute = nullptr;
    QPushButton *btnCancel = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QRadioButton *rbWriteOne = nullptr;
    QRadioButton *rbWriteAll = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QRadioButton *rbSpcSkip = nullptr;
    QRadioButton *rbSpcDel = nullptr;
    QStatusBar *sBar = nullptr;
    QLabel *sBarPanels[2] = {nullptr, nullptr};
};

} // namespace qmx
