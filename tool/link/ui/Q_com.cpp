#include "Q_com.h"

#include "board_link.h"
#include "dialogs/message_box.h"
#include "serial_channel.h"
#include "serial_line_cutter.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qmx {

namespace {

// The time-out a text that is no integer stands for, ms.
constexpr int32_t kDefaultRecvToutMs = 100;
// The dialog's font: a proportional Japanese gothic at 12 px (9 pt at 96 dpi).
constexpr int kFontPixels = 12;
// Where the dialog opens, right of and below the main window's top-left corner, in pixels.
constexpr int kOffsetFromOwner = 8;
// The framework's standard error box, which reported a failed conversion, carried the
// program's title.
const char *const kErrorCaption = "Q-MX5-Ether Tool";
// The settings' word for "no header" and "no delimiter"; the list shows its translation.
const char *const kNone = QT_TRANSLATE_NOOP("qmx::TfrmCom", "無し");

// Rows inside a group: label at the left, the control beside it, a unit after it.
constexpr int kLabelX = 10;
constexpr int kControlX = 84;
constexpr int kControlWidth = 92;
constexpr int kRowHeight = 22;
constexpr int kFirstRowY = 20;
constexpr int kRowStep = 28;

QLabel *addLabel(QWidget *parent, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->move(x, y + 3);
    label->adjustSize();
    return label;
}

// One labelled, editable list on row `row` of `group`, with an optional unit after it.
QComboBox *addList(QGroupBox *group, const char *name, const QString &label, int row,
                   const QStringList &items, const QString &unit = QString())
{
    const int y = kFirstRowY + row * kRowStep;
    QLabel *caption = addLabel(group, label, kLabelX, y);
    auto *box = new QComboBox(group);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    box->setGeometry(kControlX, y, kControlWidth, kRowHeight);
    caption->setBuddy(box);
    // Two groups have a "ﾃﾞﾘﾐﾀ": the group tells them apart for a screen reader.
    box->setAccessibleName(group->title() + QLatin1Char(' ') + label);
    if (!unit.isEmpty())
        addLabel(group, unit, kControlX + kControlWidth + 6, y);
    return box;
}

// Shows `text` in an editable list: its item when the list has one, else as typed text.
void showText(QComboBox *box, const QString &text)
{
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(index);
    if (index < 0)
        box->setEditText(text);
}

} // namespace

TfrmCom::TfrmCom(BoardLink &link, QWidget *parent) : QDialog(parent), m_link(link)
{
    setObjectName(QStringLiteral("frmCom"));
    setWindowTitle(tr("通信ﾊﾟﾗﾒｰﾀ設定"));
    QFont dialogFont(QStringLiteral("IPAPGothic"));
    dialogFont.setPixelSize(kFontPixels);
    setFont(dialogFont);

    const QStringList delimiters = {tr(kNone), QStringLiteral("ETX"), QStringLiteral("CR"),
                                    QStringLiteral("LF"), QStringLiteral("CRLF")};

    pnlParam = new QGroupBox(tr("通信ﾊﾟﾗﾒｰﾀ"), this);
    pnlParam->setObjectName(QStringLiteral("pnlParam"));
    pnlParam->setGeometry(8, 8, 192, kFirstRowY + 5 * kRowStep + 2);
    cmbPort = addList(pnlParam, "cmbPort", tr("接続ﾎﾟｰﾄ"), 0, serialPortChoices());
    cmbBps = addList(pnlParam, "cmbBps", tr("ﾎﾞｰﾚｰﾄ"), 1,
                     {QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                      QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                      QStringLiteral("57600"), QStringLiteral("76800"), QStringLiteral("115200")});
    cmbDataBit = addList(pnlParam, "cmbDataBit", tr("ﾃﾞｰﾀﾋﾞｯﾄ"), 2,
                         {QStringLiteral("7"), QStringLiteral("8")});
    cmbParity = addList(pnlParam, "cmbParity", tr("ﾊﾟﾘﾃｨﾁｪｯｸ"), 3,
                        {QStringLiteral("NONE"), QStringLiteral("ODD"), QStringLiteral("EVEN")});
    cmbStopBit = addList(pnlParam, "cmbStopBit", tr("ｽﾄｯﾌﾟﾋﾞｯﾄ"), 4,
                         {QStringLiteral("1"), QStringLiteral("2")});

    const QString hex = QStringLiteral("Hex");
    pnlSend = new QGroupBox(tr("送信条件"), this);
    pnlSend->setObjectName(QStringLiteral("pnlSend"));
    pnlSend->setGeometry(208, 8, 212, kFirstRowY + 2 * kRowStep + 2);
    cmbSendHead =
        addList(pnlSend, "cmbSendHead", tr("ﾍｯﾀﾞｰ"), 0, {tr(kNone), QStringLiteral("STX")}, hex);
    cmbSendDlmt = addList(pnlSend, "cmbSendDlmt", tr("ﾃﾞﾘﾐﾀ"), 1, delimiters, hex);

    pnlRecv = new QGroupBox(tr("受信条件"), this);
    pnlRecv->setObjectName(QStringLiteral("pnlRecv"));
    pnlRecv->setGeometry(208, pnlSend->geometry().bottom() + 1 + 8, 212,
                         kFirstRowY + 2 * kRowStep + 2);
    cmbRecvDlmt = addList(pnlRecv, "cmbRecvDlmt", tr("ﾃﾞﾘﾐﾀ"), 0, delimiters, hex);
    const int toutY = kFirstRowY + kRowStep;
    QLabel *toutLabel = addLabel(pnlRecv, tr("ﾀｲﾑｱｳﾄ"), kLabelX, toutY);
    edtRecvTout = new QLineEdit(pnlRecv);
    edtRecvTout->setObjectName(QStringLiteral("edtRecvTout"));
    edtRecvTout->setGeometry(kControlX, toutY, kControlWidth, kRowHeight);
    edtRecvTout->setAccessibleName(pnlRecv->title() + QLatin1Char(' ') + toutLabel->text());
    toutLabel->setBuddy(edtRecvTout);
    addLabel(pnlRecv, QStringLiteral("mSec"), kControlX + kControlWidth + 6, toutY);

    const int buttonsY = std::max(pnlParam->geometry().bottom(), pnlRecv->geometry().bottom()) + 9;
    btnOn = new QPushButton(tr("接続"), this);
    btnOn->setObjectName(QStringLiteral("btnOn"));
    btnOn->setGeometry(188, buttonsY, 74, 25);
    btnOff = new QPushButton(tr("切断"), this);
    btnOff->setObjectName(QStringLiteral("btnOff"));
    btnOff->setGeometry(267, buttonsY, 74, 25);
    btnCancel = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(346, buttonsY, 74, 25);
    // Enter in a list takes its text; it must not connect before the other fields are set.
    for (QPushButton *button : {btnOn, btnOff, btnCancel})
        button->setAutoDefault(false);

    connect(btnOn, &QPushButton::clicked, this, &TfrmCom::btnOnClick);
    connect(btnOff, &QPushButton::clicked, this, &TfrmCom::btnOffClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmCom::btnCancelClick);

    setFixedSize(pnlSend->geometry().right() + 1 + 8, btnOn->geometry().bottom() + 1 + 8);
}

void TfrmCom::FormShow()
{
    if (const QWidget *owner = parentWidget())
        move(owner->window()->pos() + QPoint(kOffsetFromOwner, kOffsetFromOwner));
    const RS232CSettings &com = m_link.settings().com;
    showText(cmbPort, QString::fromStdString(com.PortName));
    showText(cmbBps, QString::number(com.BaudRate));
    showText(cmbDataBit, QString::number(com.ByteSize));
    showText(cmbStopBit, QString::number(com.StopBits));
    showText(cmbParity, QString::fromStdString(com.Parity));
    cmbSendHead->setCurrentIndex(com.SendHead == "STX" ? 1 : 0);
    cmbSendDlmt->setCurrentIndex(recvDelimiterCode(com.SendDlmt));
    cmbRecvDlmt->setCurrentIndex(recvDelimiterCode(com.RecvDlmt));
    edtRecvTout->setText(QString::number(com.RecvTout));
    m_choice = Choice::None;
}

bool TfrmCom::takeInteger(QComboBox *box, const QString &field, int32_t &value)
{
    const QString text = box->currentText();
    bool isNumber = false;
    const int number = text.trimmed().toInt(&isNumber, 10);
    if (isNumber) {
        value = number;
        return true;
    }
    ui::showMessage(this, tr("'%1' は整数ではありません\n(%2)").arg(text, field),
                    QString::fromLatin1(kErrorCaption), QMessageBox::Critical);
    box->setFocus();
    box->lineEdit()->selectAll();
    return false;
}

std::string TfrmCom::settingText(const QComboBox *box) const
{
    // The settings file keeps "無し" whatever the language shows.
    const QString text = box->currentText();
    return text == tr(kNone) ? std::string(kNone) : text.toStdString();
}

void TfrmCom::btnOnClick()
{
    RS232CSettings &com = m_link.settings().com;
    com.PortName = cmbPort->currentText().toStdString();
    if (!takeInteger(cmbBps, tr("ﾎﾞｰﾚｰﾄ"), com.BaudRate) ||
        !takeInteger(cmbDataBit, tr("ﾃﾞｰﾀﾋﾞｯﾄ"), com.ByteSize) ||
        !takeInteger(cmbStopBit, tr("ｽﾄｯﾌﾟﾋﾞｯﾄ"), com.StopBits))
        return;
    com.Parity = cmbParity->currentText().toStdString();
    com.SendHead = settingText(cmbSendHead);
    com.SendDlmt = settingText(cmbSendDlmt);
    com.RecvDlmt = settingText(cmbRecvDlmt);
    bool isNumber = false;
    const int tout = edtRecvTout->text().trimmed().toInt(&isNumber, 10);
    com.RecvTout = isNumber ? tout : kDefaultRecvToutMs;
    m_choice = Choice::Connect;
    accept();
}

void TfrmCom::btnOffClick()
{
    m_choice = Choice::Disconnect;
    accept();
}

void TfrmCom::btnCancelClick()
{
    reject();
}

void TfrmCom::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

} // namespace qmx
