#pragma once

#include <QPlainTextEdit>

namespace qmx {

/// The received-text log: a plain text edit that reports a double-click after it has selected
/// the word under the mouse, and counts its lines the way the log limit does.
class LogMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit LogMemo(QWidget *parent = nullptr);

    /// Lines held; an empty log holds none.
    int lineCount() const;

    /// Adds one line; with `limit`, a log of more than 1000 lines is emptied first.
    void appendLine(const QString &line, bool limit);

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

} // namespace qmx
