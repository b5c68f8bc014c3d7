#include "log_memo.h"

#include "memo_log.h"

#include <QTextDocument>

namespace qmx {

LogMemo::LogMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

int LogMemo::lineCount() const
{
    return document()->isEmpty() ? 0 : document()->blockCount();
}

void LogMemo::appendLine(const QString &line, bool limit)
{
    if (limit && logNeedsEmptying(static_cast<std::size_t>(lineCount())))
        clear();
    appendPlainText(line);
}

void LogMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

} // namespace qmx
