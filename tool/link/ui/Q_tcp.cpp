#include "Q_tcp.h"

#include "board_link.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace qmx {

namespace {

constexpr int kDefaultPort = 60000;
// Space kept right of and below the visible controls, in pixels.
constexpr int kMargin = 4;
// The dialog's font: a proportional Japanese gothic at 12 px (9 pt at 96 dpi).
constexpr int kFontPixels = 12;
// The buttons as designed, and the room their caption needs at the sides.
constexpr int kButtonWidth = 59;
constexpr int kButtonGap = 4;
constexpr int kButtonPadding = 12;

QLabel *addLabel(QWidget *parent, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

} // namespace

TfrmTcp::TfrmTcp(BoardLink &link, QWidget *parent) : QDialog(parent), m_link(link)
{
    setObjectName(QStringLiteral("frmTcp"));
    setWindowTitle(QStringLiteral("IP Setup"));
    QFont dialogFont(QStringLiteral("IPAPGothic"));
    dialogFont.setPixelSize(kFontPixels);
    setFont(dialogFont);
    QFont boldFont = dialogFont;
    boldFont.setBold(true);

    pnlTcp = new QGroupBox(QStringLiteral("Host IP"), this);
    pnlTcp->setObjectName(QStringLiteral("pnlTcp"));
    pnlTcp->setGeometry(4, 4, 185, 76);
    pnlTcp->installEventFilter(this);
    QLabel *hostLabel = addLabel(pnlTcp, QStringLiteral("IP"), 10, 24);
    edtHost = new QLineEdit(pnlTcp);
    edtHost->setObjectName(QStringLiteral("edtHost"));
    edtHost->setFont(boldFont);
    edtHost->setGeometry(44, 20, 132, 21);
    QLabel *portLabel = addLabel(pnlTcp, QStringLiteral("Port"), 10, 50);
    edtPort = new QLineEdit(QString::number(kDefaultPort), pnlTcp);
    edtPort->setObjectName(QStringLiteral("edtPort"));
    edtPort->setFont(boldFont);
    edtPort->setGeometry(44, 46, 64, 21);

    btnOn = new QPushButton(tr("接続"), this);
    btnOn->setObjectName(QStringLiteral("btnOn"));
    btnOff = new QPushButton(tr("切断"), this);
    btnOff->setObjectName(QStringLiteral("btnOff"));
    btnCancel = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // The buttons share one width, wider than designed only when a translated caption needs it;
    // the address group above them widens with them.
    int buttonWidth = kButtonWidth;
    for (const QPushButton *button : {btnOn, btnOff, btnCancel})
        buttonWidth = std::max(
            buttonWidth, button->fontMetrics().horizontalAdvance(button->text()) + kButtonPadding);
    int buttonX = 4;
    for (QPushButton *button : {btnOn, btnOff, btnCancel}) {
        button->setGeometry(buttonX, 86, buttonWidth, 25);
        buttonX += buttonWidth + kButtonGap;
    }
    pnlTcp->resize(std::max(pnlTcp->width(), btnCancel->geometry().right() + 1 - pnlTcp->x()),
                   pnlTcp->height());

    pnlSendHD = new QGroupBox(tr("送信データ付加情報"), this);
    pnlSendHD->setObjectName(QStringLiteral("pnlSendHD"));
    pnlSendHD->setGeometry(pnlTcp->geometry().right() + 1 + 7, 4, 150, 107);
    QLabel *headLabel = addLabel(pnlSendHD, tr("ヘッダー"), 10, 28);
    cmbSendHead = new QComboBox(pnlSendHD);
    cmbSendHead->setObjectName(QStringLiteral("cmbSendHead"));
    cmbSendHead->addItems({QStringLiteral("NONE"), QStringLiteral("STX")});
    cmbSendHead->setGeometry(64, 24, 76, 22);
    QLabel *dlmtLabel = addLabel(pnlSendHD, tr("デリミタ"), 10, 64);
    cmbSendDlmt = new QComboBox(pnlSendHD);
    cmbSendDlmt->setObjectName(QStringLiteral("cmbSendDlmt"));
    cmbSendDlmt->addItems({QStringLiteral("CRLF"), QStringLiteral("CR"), QStringLiteral("ETX")});
    cmbSendDlmt->setGeometry(64, 60, 76, 22);
    pnlSendHD->hide();
    // Screen readers name each field by its label, not by the group around both.
    hostLabel->setBuddy(edtHost);
    portLabel->setBuddy(edtPort);
    headLabel->setBuddy(cmbSendHead);
    dlmtLabel->setBuddy(cmbSendDlmt);

    connect(btnOn, &QPushButton::clicked, this, &TfrmTcp::btnOnClick);
    connect(btnOff, &QPushButton::clicked, this, &TfrmTcp::btnOffClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmTcp::btnCancelClick);

    // Only the address group and the buttons show until the framing group is revealed.
    setFixedSize(pnlTcp->geometry().right() + 1 + kMargin,
                 btnOn->geometry().bottom() + 1 + kMargin);
}

void TfrmTcp::FormShow()
{
    const TcpSettings &tcp = m_link.settings().tcp;
    edtHost->setText(QString::fromStdString(tcp.Host));
    edtPort->setText(QString::number(tcp.Port));
    cmbSendHead->setCurrentIndex(tcp.SendHead == "STX" ? 1 : 0);
    const int dlmt = cmbSendDlmt->findText(QString::fromStdString(tcp.SendDlmt));
    if (dlmt >= 0)
        cmbSendDlmt->setCurrentIndex(dlmt);
}

bool TfrmTcp::applyAddressAndConnect(bool open)
{
    TcpSettings &tcp = m_link.settings().tcp;
    tcp.Host = edtHost->text().toStdString();
    bool isNumber = false;
    const int port = edtPort->text().toInt(&isNumber, 10);
    tcp.Port = isNumber ? port : kDefaultPort;
    return m_link.SetTcpConnection(open);
}

void TfrmTcp::btnOnClick()
{
    if (!applyAddressAndConnect(true))
        return;
    // The connected notification comes later through the event loop, so the greeting already
    // goes out with the framing chosen here.
    TcpSettings &tcp = m_link.settings().tcp;
    tcp.SendHead = cmbSendHead->currentText() == QLatin1String("STX") ? "STX" : "NONE";
    tcp.SendDlmt = cmbSendDlmt->currentIndex() < 0 ? std::string("CRLF")
                                                   : cmbSendDlmt->currentText().toStdString();
    accept();
}

void TfrmTcp::btnOffClick()
{
    if (!applyAddressAndConnect(false))
        return;
    accept();
}

void TfrmTcp::btnCancelClick()
{
    reject();
}

void TfrmTcp::pnlTcpDblClick()
{
    pnlSendHD->show();
    setFixedWidth(pnlSendHD->geometry().right() + 1 + kMargin);
}

void TfrmTcp::showEvent(QShowEvent *event)
{
    FormShow();
    if (const QScreen *shown = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(shown->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

bool TfrmTcp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pnlTcp && event->type() == QEvent::MouseButtonDblClick) {
        pnlTcpDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qmx
