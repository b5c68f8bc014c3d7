#include "Q_tws.h"

#include "dialogs/message_box.h"
#include "register_table.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>

namespace qmx {

namespace {

constexpr int kClientWidth = 434;
constexpr int kClientHeight = 170;
constexpr int kTopPanelHeight = 86;
constexpr int kStatusBarHeight = 22;

template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

TfrmTws::TfrmTws(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTws"));
    setWindowTitle(QStringLiteral("Q-MX5 Learning Table Write"));
    QFont dialogFont(QStringLiteral("IPAPGothic"));
    dialogFont.setPixelSize(12);
    setFont(dialogFont);

    auto *top = named(new QWidget(this), "pnlTop");
    top->setGeometry(0, 0, kClientWidth, kTopPanelHeight);
    Label1 = named(new QLabel(top), "Label1");
    QFont bold = dialogFont;
    bold.setBold(true);
    Label1->setFont(bold);
    QPalette blue = Label1->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label1->setPalette(blue);
    Label1->setGeometry(16, 14, 320, 18);
    Lable2 = named(new QLabel(top), "Lable2");
    Lable2->setWordWrap(true);
    Lable2->setGeometry(16, 40, 320, 36);
    btnExecute = named(new QPushButton(tr("登録実行"), top), "btnExecute");
    btnExecute->setGeometry(346, 8, 73, 45);
    btnCancel = named(new QPushButton(tr("中止"), top), "btnCancel");
    btnCancel->setGeometry(346, 58, 73, 20);

    // Choices the run reads but the user never sees: all rows, blank rows skipped.
    GroupBox1 = named(new QGroupBox(tr("登録範囲"), this), "GroupBox1");
    GroupBox1->setGeometry(8, kTopPanelHeight, 200, 60);
    rbWriteOne = named(new QRadioButton(tr("現カーソル行のみ登録"), GroupBox1), "rbWriteOne");
    rbWriteOne->setGeometry(8, 16, 180, 18);
    rbWriteAll = named(new QRadioButton(tr("全ての行を登録"), GroupBox1), "rbWriteAll");
    rbWriteAll->setGeometry(8, 36, 180, 18);
    GroupBox2 = named(new QGroupBox(tr("空白行の処理"), this), "GroupBox2");
    GroupBox2->setGeometry(220, kTopPanelHeight, 200, 60);
    rbSpcSkip = named(new QRadioButton(tr("空白行はスキップ"), GroupBox2), "rbSpcSkip");
    rbSpcSkip->setGeometry(8, 16, 180, 18);
    rbSpcDel = named(new QRadioButton(tr("空白行は削除"), GroupBox2), "rbSpcDel");
    rbSpcDel->setGeometry(8, 36, 180, 18);
    GroupBox1->hide();
    GroupBox2->hide();

    sBar = named(new QStatusBar(this), "sBar");
    sBar->setSizeGripEnabled(false);
    sBar->setAccessibleName(QStringLiteral("Status bar"));
    const int widths[2] = {80, 100};
    for (int i = 0; i < 2; ++i) {
        auto *label = new QLabel(sBar);
        label->setObjectName(QStringLiteral("sBarPanel%1").arg(i));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setFixedWidth(widths[i]);
        label->setAccessibleName(i == 0 ? QStringLiteral("Last store command")
                                        : QStringLiteral("Status"));
        sBar->addWidget(label);
        sBarPanels[i] = label;
    }
    sBar->setGeometry(0, kTopPanelHeight, kClientWidth, kStatusBarHeight);

    connect(btnExecute, &QPushButton::clicked, this, &TfrmTws::btnExecuteClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmTws::btnCancelClick);

    // The full client area would be 434 x 170; only the top panel and the status bar show.
    static_assert(kTopPanelHeight + kStatusBarHeight <= kClientHeight);
    setFixedSize(kClientWidth, kTopPanelHeight + kStatusBarHeight);
}

void TfrmTws::prepareForAllRows()
{
    rbWriteOne->setEnabled(false);
    rbWriteAll->setChecked(true);
    rbSpcSkip->setChecked(true);
}

bool TfrmTws::writeAll() const
{
    return rbWriteAll->isChecked();
}

void TfrmTws::watch(RegisterTable &run)
{
    connect(&run, &RegisterTable::commandSent, this, [this](const QString &command) {
        if (command.startsWith(QLatin1String("Tws:")))
            showStoreCommand(command);
    });
    connect(this, &TfrmTws::cancelRequested, &run, &RegisterTable::cancel);
}

void TfrmTws::showStoreCommand(const QString &command)
{
    sBarPanels[0]->setText(command);
}

void TfrmTws::showOutcome(const RegistrationOutcome &outcome)
{
    using Result = RegistrationOutcome::Result;
    QString text;
    switch (outcome.result) {
    case Result::Completed:
        text = tr("登録完了しました。  ");
        break;
    case Result::Cancelled:
        text = tr("登録を中止しました。  ");
        break;
    case Result::NoAnswer:
        text = tr("登録できませんでした。\nQ-MX5-Ether から「%1」への応答がありません。")
                   .arg(outcome.failedCommand);
        break;
    case Result::Refused:
        text = tr("登録できませんでした。\n「%1」に Q-MX5-Ether がエラーを返しました。\n%2")
                   .arg(outcome.failedCommand, outcome.boardAnswer);
        break;
    case Result::LinkLost:
        text = tr("登録できませんでした。\nQ-MX5-Ether との接続が切れました。");
        break;
    case Result::NotConnected:
        text = tr("Q-MX5-Etherに接続して下さい");
        break;
    case Result::Busy:
        return;
    }
    if (!outcome.succeeded() && outcome.result != Result::NotConnected &&
        outcome.result != Result::Cancelled) {
        text += tr("\n登録済み: %1 行").arg(outcome.storedRows.size());
        if (outcome.modeClosed)
            text += tr("（KZN:off を送信しました）");
    }
    ui::showMessage(this, text, tr("確認"),
                    outcome.succeeded() || outcome.result == Result::Cancelled
                        ? QMessageBox::Warning
                        : QMessageBox::Critical);
}

QString TfrmTws::statusText(int panel) const
{
    return sBarPanels[panel == 0 ? 0 : 1]->text();
}

void TfrmTws::showEvent(QShowEvent *event)
{
    Label1->setText(tr("学習情報を Q-MX5-Ether に登録します。"));
    Lable2->setText(tr("準備ができましたら、「登録実行」ボタンをクリックして下さい。"));
    btnExecute->setText(tr("登録実行"));
    GroupBox1->hide();
    GroupBox2->hide();
    btnExecute->setEnabled(true);
    Lable2->show();
    for (QLabel *panel : sBarPanels)
        panel->clear();
    if (const QScreen *shown = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(shown->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
    btnExecute->setFocus();
}

void TfrmTws::btnExecuteClick()
{
    if (m_running)
        return;
    btnExecute->setEnabled(false);
    Lable2->hide();
    m_running = true;
    emit executeRequested();
    m_running = false;
    accept();
}

void TfrmTws::btnCancelClick()
{
    if (!m_running) {
        QDialog::reject();
        return;
    }
    btnExecute->setEnabled(true);
    Lable2->show();
    emit cancelRequested();
}

void TfrmTws::reject()
{
    btnCancelClick();
}

} // namespace qmx
