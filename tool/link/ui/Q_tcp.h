#pragma once

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace qmx {

class BoardLink;

// The IP dialog ("IP Setup"): the board's host and port, connect and disconnect, and the TCP
// framing choices, which stay hidden until the "Host IP" group is double-clicked. Created once
// and kept for the whole run, so the framing group stays revealed and the lists keep their
// selection between showings. Closes with Accepted after connect or disconnect, Rejected after
// Cancel.
class TfrmTcp : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmTcp(BoardLink &link, QWidget *parent = nullptr);

    // Fills the controls from the settings; runs at every showing.
    void FormShow();

    void btnOnClick();
    void btnOffClick();
    void btnCancelClick();
    void pnlTcpDblClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Takes host and port from the edits and opens or closes the link; false when the socket
    // refused the new address, in which case the dialog stays open.
    bool applyAddressAndConnect(bool open);

    BoardLink &m_link;
    QGroupBox *pnlTcp = nullptr;
    QLineEdit *edtHost = nullptr;
    QLineEdit *edtPort = nullptr;
    QPushButton *btnOn = nullptr;
    QPushButton *btnOff = nullptr;
    QPushButton *btnCancel = nullptr;
    QGroupBox *pnlSendHD = nullptr;
    QComboBox *cmbSendHead = nullptr;
    QComboBox *cmbSendDlmt = nullptr;
};

} // namespace qmx
