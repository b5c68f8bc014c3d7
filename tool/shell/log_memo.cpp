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
    // A received line is no edit of the user's, so it is not one to undo; recorded, each line
    // of a long session would keep an undo step of its own.
    QTextDocument *text = document();
    const bool undo = text->isUndoRedoEnabled();
    text->setUndoRedoEnabled(false);
    appendPlainText(line);
    text->setUndoRedoEnabled(undo);
}

void LogMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

} // namespace qmx
