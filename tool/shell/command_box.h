#pragma once

#include <QObject>
#include <QString>

class QComboBox;
class QPushButton;
class QWidget;

namespace qmx {

class BoardLink;
class LogMemo;

/// The command line under the table: the command box with its history, its Send button and
/// the commands taken from the log. Enter keeps the typed command in the history and moves to
/// Send, Send puts it on the open channel, a double-click on an "m:" report in the log makes
/// the send-by-format command of it.
class CommandBox : public QObject
{
    Q_OBJECT

public:
    /// `window` carries the box that asks to connect first.
    CommandBox(QComboBox *edit, QPushButton *send, LogMemo *log, BoardLink &link, QWidget *window);

    /// Keeps `text` in the history unless it is there already; what is typed stays.
    void addToHistory(const QString &text);
    /// Sends the typed command on the TCP channel, else on the serial port; with neither open,
    /// asks to connect. A command sent joins the history; an empty one sends nothing.
    void send();
    /// Takes the command of the "m:" report double-clicked in the log into the box.
    void takeFromLog();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *m_edit;
    QPushButton *m_send;
    LogMemo *m_log;
    BoardLink &m_link;
    QWidget *m_window;
};

} // namespace qmx
