#include "Q_tcp.h"
#include "board_link.h"
#include "fake_board.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using qmx::BoardLink;
using qmx::TfrmTcp;

class TestTcpDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsAndHiddenFramingGroup();
    void doubleClickOnHostGroupRevealsFraming();
    void showFillsFromSettings();
    void connectTakesAddressAndFramingThenGreets();
    void portThatIsNotANumberBecomesDefault_data();
    void portThatIsNotANumberBecomesDefault();
    void disconnectTakesAddressButNotFraming();
    void cancelTakesNothing();
    void refusedAddressChangeKeepsDialogOpen();

private:
    template <typename T> T *control(const char *name)
    {
        T *widget = m_dialog->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qWarning("no control %s", name);
        return widget;
    }

    qmx::Settings m_settings;
    std::unique_ptr<FakeBoard> m_board;
    std::unique_ptr<BoardLink> m_link;
    std::unique_ptr<TfrmTcp> m_dialog;
};

void TestTcpDialog::init()
{
    m_settings = qmx::Settings();
    m_board = std::make_unique<FakeBoard>();
    QVERIFY(m_board->listening());
    m_link = std::make_unique<BoardLink>(m_settings);
    m_dialog = std::make_unique<TfrmTcp>(*m_link);
}

void TestTcpDialog::cleanup()
{
    m_dialog.reset();
    m_link.reset();
    m_board.reset();
}

void TestTcpDialog::controlsAndHiddenFramingGroup()
{
    QCOMPARE(m_dialog->windowTitle(), QString("IP Setup"));
    QCOMPARE(control<QGroupBox>("pnlTcp")->title(), QString("Host IP"));
    QCOMPARE(control<QPushButton>("btnOn")->text(), QString("接続"));
    QCOMPARE(control<QPushButton>("btnOff")->text(), QString("切断"));
    QCOMPARE(control<QPushButton>("btnCancel")->text(), QString("ｷｬﾝｾﾙ"));
    QCOMPARE(control<QGroupBox>("pnlSendHD")->title(), QString("送信データ付加情報"));
    QVERIFY(control<QLineEdit>("edtHost")->font().bold());
    QCOMPARE(control<QLineEdit>("edtPort")->text(), QString("60000"));

    QStringList labels;
    for (const QLabel *label : m_dialog->findChildren<QLabel *>())
        labels << label->text();
    labels.sort();
    QCOMPARE(labels, QStringList({"IP", "Port", "デリミタ", "ヘッダー"}));

    auto items = [](const QComboBox *box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    };
    QCOMPARE(items(control<QComboBox>("cmbSendHead")), QStringList({"NONE", "STX"}));
    QCOMPARE(items(control<QComboBox>("cmbSendDlmt")), QStringList({"CRLF", "CR", "ETX"}));

    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    const QGroupBox *framing = control<QGroupBox>("pnlSendHD");
    QVERIFY(!framing->isVisible());
    QCOMPARE(m_dialog->width(), control<QGroupBox>("pnlTcp")->geometry().right() + 1 + 4);
    QCOMPARE(m_dialog->height(), control<QPushButton>("btnOn")->geometry().bottom() + 1 + 4);
}

void TestTcpDialog::doubleClickOnHostGroupRevealsFraming()
{
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    const int narrow = m_dialog->width();
    QGroupBox *hostGroup = control<QGroupBox>("pnlTcp");
    const QGroupBox *framing = control<QGroupBox>("pnlSendHD");

    QTest::mouseDClick(hostGroup, Qt::LeftButton, {}, QPoint(hostGroup->width() - 5, 10));

    QVERIFY(framing->isVisible());
    QCOMPARE(m_dialog->width(), framing->geometry().right() + 1 + 4);
    QVERIFY(m_dialog->width() > narrow);

    // Shown again later, it stays revealed.
    m_dialog->hide();
    m_dialog->show();
    QVERIFY(framing->isVisible());
}

void TestTcpDialog::showFillsFromSettings()
{
    QComboBox *dlmt = control<QComboBox>("cmbSendDlmt");
    QComboBox *head = control<QComboBox>("cmbSendHead");
    m_settings.tcp = {"board.local", 1234, "STX", "ETX"};
    m_dialog->show();
    QCOMPARE(control<QLineEdit>("edtHost")->text(), QString("board.local"));
    QCOMPARE(control<QLineEdit>("edtPort")->text(), QString("1234"));
    QCOMPARE(head->currentText(), QString("STX"));
    QCOMPARE(dlmt->currentText(), QString("ETX"));

    // A delimiter the list does not offer keeps the previous choice; any header but "STX" is
    // "NONE".
    m_dialog->hide();
    m_settings.tcp = {"192.168.0.100", 60000, "stx", "LF"};
    m_dialog->show();
    QCOMPARE(control<QLineEdit>("edtHost")->text(), QString("192.168.0.100"));
    QCOMPARE(control<QLineEdit>("edtPort")->text(), QString("60000"));
    QCOMPARE(head->currentText(), QString("NONE"));
    QCOMPARE(dlmt->currentText(), QString("ETX"));
}

void TestTcpDialog::connectTakesAddressAndFramingThenGreets()
{
    m_dialog->show();
    control<QLineEdit>("edtHost")->setText("127.0.0.1");
    control<QLineEdit>("edtPort")->setText(QString::number(m_board->port()));
    control<QComboBox>("cmbSendHead")->setCurrentIndex(1);
    control<QComboBox>("cmbSendDlmt")->setCurrentIndex(2);

    m_dialog->btnOnClick();

    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_settings.tcp.Host, std::string("127.0.0.1"));
    QCOMPARE(m_settings.tcp.Port, m_board->port());
    QCOMPARE(m_settings.tcp.SendHead, std::string("STX"));
    QCOMPARE(m_settings.tcp.SendDlmt, std::string("ETX"));
    // The greeting goes out after the dialog has taken the framing.
    QVERIFY(m_board->waitForClient());
    const QByteArray greeting("\x02Ver\x03\x02T\x03");
    QVERIFY(m_board->waitForBytes(greeting.size()));
    QCOMPARE(m_board->received(), greeting);
}

void TestTcpDialog::portThatIsNotANumberBecomesDefault_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");
    QTest::newRow("letters") << "abc" << 60000;
    QTest::newRow("empty") << "" << 60000;
    QTest::newRow("trailing letters") << "123x" << 60000;
    QTest::newRow("number") << "5000" << 5000;
}

void TestTcpDialog::portThatIsNotANumberBecomesDefault()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    m_dialog->show();
    control<QLineEdit>("edtPort")->setText(text);
    m_dialog->btnOffClick();
    QCOMPARE(m_settings.tcp.Port, port);
}

void TestTcpDialog::disconnectTakesAddressButNotFraming()
{
    m_settings.tcp.Host = "127.0.0.1";
    m_settings.tcp.Port = m_board->port();
    QSignalSpy connected(m_link.get(), &BoardLink::connectionChanged);
    QVERIFY(m_link->SetTcpConnection(true));
    QVERIFY(connected.wait());
    m_dialog->show();
    control<QComboBox>("cmbSendHead")->setCurrentIndex(1);
    control<QComboBox>("cmbSendDlmt")->setCurrentIndex(1);

    m_dialog->btnOffClick();

    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(connected.count() == 2 || connected.wait());
    QVERIFY(!m_link->TcpConnected());
    QCOMPARE(m_settings.tcp.SendHead, std::string("NONE"));
    QCOMPARE(m_settings.tcp.SendDlmt, std::string("CRLF"));
}

void TestTcpDialog::cancelTakesNothing()
{
    const qmx::TcpSettings before = m_settings.tcp;
    m_dialog->show();
    control<QLineEdit>("edtHost")->setText("10.0.0.1");
    control<QLineEdit>("edtPort")->setText("1");
    control<QComboBox>("cmbSendHead")->setCurrentIndex(1);

    m_dialog->btnCancelClick();

    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    QCOMPARE(m_settings.tcp.Host, before.Host);
    QCOMPARE(m_settings.tcp.Port, before.Port);
    QCOMPARE(m_settings.tcp.SendHead, before.SendHead);
    QCOMPARE(m_settings.tcp.SendDlmt, before.SendDlmt);
    QCOMPARE(m_link->socket()->state(), QAbstractSocket::UnconnectedState);
}

void TestTcpDialog::refusedAddressChangeKeepsDialogOpen()
{
    m_settings.tcp.Host = "127.0.0.1";
    m_settings.tcp.Port = m_board->port();
    QSignalSpy connected(m_link.get(), &BoardLink::connectionChanged);
    QVERIFY(m_link->SetTcpConnection(true));
    QVERIFY(connected.wait());
    QSignalSpy messages(m_link.get(), &BoardLink::messageRequested);
    m_dialog->show();
    control<QLineEdit>("edtPort")->setText(QString::number(m_board->port() + 1));
    control<QComboBox>("cmbSendHead")->setCurrentIndex(1);

    m_dialog->btnOnClick();

    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), QString("ソケットを使用中は値を変更できません"));
    QVERIFY(m_dialog->isVisible());
    QVERIFY(m_link->TcpConnected());
    // The settings keep the address actually in use; the framing was not taken either.
    QCOMPARE(m_settings.tcp.Port, m_board->port());
    QCOMPARE(m_settings.tcp.SendHead, std::string("NONE"));

    // The dialog's disconnect still works with the refused address in its fields.
    m_dialog->btnOffClick();
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(connected.wait());
    QVERIFY(!m_link->TcpConnected());
    QCOMPARE(messages.count(), 1);
}

QTEST_MAIN(TestTcpDialog)
#include "test_tcp_dialog.moc"
