#pragma once

// What the window tests read back: the boxes asked (answered with Ok), their texts, the main
// window's log lines.

#include "dialogs/file_dialog.h"
#include "dialogs/message_box.h"

#include <QList>
#include <QStringList>

class QWidget;

namespace qmx::testing {

/// Empties `boxes`, then records there every box asked and answers it with Ok.
void recordBoxes(QList<ui::MessageRequest> &boxes);

/// Empties `boxes` and `unexpected`, then records every box asked and answers it with the next
/// of `answers`; a box beyond them is counted in `unexpected` and cancelled.
void answerBoxesInTurn(QList<ui::MessageRequest> &boxes,
                       QList<QMessageBox::StandardButton> &answers, int &unexpected);

/// Empties `requests`, then records every file dialog asked and answers it with `choice` as it
/// stands then.
void recordFileRequests(QList<ui::FileRequest> &requests, const ui::FileChoice &choice);

QStringList boxTexts(const QList<ui::MessageRequest> &boxes);

/// The lines of the window's log ("memoRecv"); none while it is empty.
QStringList logLines(const QWidget &window);

} // namespace qmx::testing
