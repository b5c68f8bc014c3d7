#include "command_box.h"

#include "board_commands.h"
#include "board_link.h"
#include "command_line.h"
#include "dialogs/message_box.h"
#include "log_memo.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>

#include <vector>

namespace qmx {

namespace {

std::u16string_view utf16(const QString &text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size())};
}

} // namespace

CommandBox::CommandBox(QComboBox *edit, QPushButton *send, LogMemo *log, BoardLink &link,
                       QWidget *window)
    : QObject(window), m_edit(edit), m_send(send), m_log(log), m_link(link), m_window(window)
{
    m_edit->installEventFilter(this);
    m_edit->lineEdit()->installEventFilter(this);
}

void CommandBox::addToHistory(const QString &text)
{
    std::vector<std::u16string> history;
    history.reserve(static_cast<size_t>(m_edit->count()));
    for (int i = 0; i < m_edit->count(); ++i)
        history.push_back(m_edit->itemText(i).toStdU16String());
    if (!joinsHistory(history, utf16(text)))
        return;
    // Adding the first item would make it current and overwrite what is typed.
    const QString typed = m_edit->currentText();
    m_edit->addItem(text);
    m_edit->setEditText(typed);
}

void CommandBox::send()
{
    const QString text = m_edit->currentText();
    if (m_link.TcpConnected()) {
        if (!text.isEmpty()) {
            addToHistory(text);
            m_link.TcpSend(text);
        }
        return;
    }
    if (m_link.ComOpen()) {
        if (!text.isEmpty()) {
            addToHistory(text);
            m_link.SendCommand(text);
        }
        return;
    }
    ui::showMessage(m_window, tr("Q-MX5-Etherに接続して下さい"), tr("確認"), QMessageBox::Warning);
}

void CommandBox::takeFromLog()
{
    QTextCursor cursor = m_log->textCursor();
    const QTextBlock line = m_log->document()->findBlock(cursor.selectionStart());
    const QString lineText = line.text();
    const LogReportPick pick = pickLogReport(
        utf16(lineText), static_cast<size_t>(cursor.selectionStart() - line.position()));
    const int start = line.position() + static_cast<int>(pick.start);
    cursor.setPosition(start);
    cursor.setPosition(line.position() + static_cast<int>(pick.end), QTextCursor::KeepAnchor);
    m_log->setTextCursor(cursor);

    const QString text = lineText.mid(static_cast<qsizetype>(pick.start),
                                      static_cast<qsizetype>(pick.end - pick.start));
    const std::optional<std::string> command = formatCommandFromLog(text.toStdString());
    if (!command)
        return;
    m_edit->setEditText(QString::fromStdString(*command));
    cursor.setPosition(start);
    cursor.setPosition(line.position() + static_cast<int>(pick.markEnd), QTextCursor::KeepAnchor);
    m_log->setTextCursor(cursor);
}

bool CommandBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_edit || watched == m_edit->lineEdit())) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QString text = m_edit->currentText();
            if (!text.isEmpty()) {
                addToHistory(text);
                m_send->setFocus();
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qmx
