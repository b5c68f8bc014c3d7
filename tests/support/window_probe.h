#pragma once

// What the main window's tests read back: the texts of the boxes it asked, its log's lines.

#include "dialogs/message_box.h"

#include <QList>
#include <QStringList>

class QWidget;

namespace qmx::testing {

QStringList boxTexts(const QList<ui::MessageRequest> &boxes);

/// The lines of the window's log ("memoRecv"); none while it is empty.
QStringList logLines(const QWidget &window);

} // namespace qmx::testing
