#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace qmx {

class BoardLink;

// The serial dialog ("通信ﾊﾟﾗﾒｰﾀ設定"): port and line settings, the serial framing, the
// receive delimiter and time-out. Created for each use. "接続" takes every field into the
// settings and closes with Accepted and `choice()` Connect; "切断" closes with Accepted and
// Disconnect, taking nothing; "ｷｬﾝｾﾙ" closes with Rejected. Opening and closing the port is
// the caller's business. Every list is editable, so a device the list lacks can be typed.
class TfrmCom : public QDialog
{
    Q_OBJECT

public:
    enum class Choice { None, Connect, Disconnect };

    explicit TfrmCom(BoardLink &link, QWidget *parent = nullptr);

    // The button that closed the dialog with OK; None until then.
    Choice choice() const { return m_choice; }

    // Fills the controls from the settings and places the dialog; runs when it is shown.
    void FormShow();

    // Takes the fields into the settings in the order of the dialog: the port, then speed, data
    // bits and stop bits as integers, then the texts, then the time-out (100 when it is no
    // integer). A speed, data-bit or stop-bit text that is no integer is reported naming its
    // field, and the dialog stays open with the fields before it already taken.
    void btnOnClick();
    void btnOffClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Stores the integer `box` shows into `value`; false, after telling the user which field
    // holds no integer, when it shows none.
    bool takeInteger(QComboBox *box, const QString &field, int32_t &value);
    // The text `box` shows as the settings keep it: the settings' own word for "none".
    std::string settingText(const QComboBox *box) const;

    BoardLink &m_link;
    Choice m_choice = Choice::None;

    QGroupBox *pnlParam = nullptr;
    QGroupBox *pnlSend = nullptr;
    QGroupBox *pnlRecv = nullptr;
    QComboBox *cmbPort = nullptr;
    QComboBox *cmbBps = nullptr;
    QComboBox *cmbDataBit = nullptr;
    QComboBox *cmbParity = nullptr;
    QComboBox *cmbStopBit = nullptr;
    QComboBox *cmbSendHead = nullptr;
    QComboBox *cmbSendDlmt = nullptr;
    QComboBox *cmbRecvDlmt = nullptr;
    QLineEdit *edtRecvTout = nullptr;
    QPushButton *btnOn = nullptr;
    QPushButton *btnOff = nullptr;
    QPushButton *btnCancel = nullptr;
};

} // namespace qmx
