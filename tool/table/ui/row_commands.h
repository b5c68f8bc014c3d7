#pragma once

#include "learn_table.h"

#include <QObject>

class QWidget;

namespace qmx {

class TableDocument;

/// The grid's row commands, as its popup menu offers them: copy a row, paste it over another
/// or insert it before one, insert a blank row, delete a row. Each asks before it overwrites a
/// filled row, pushes a filled row 250 out of the table or deletes, and marks the document
/// modified once it changed the table. Rows are 1..250; 0 (no cursor row) does nothing.
class RowCommands : public QObject
{
    Q_OBJECT

public:
    /// `window` carries the questions.
    RowCommands(TableDocument &document, QWidget *window);

    CopyRowMark mark() const { return m_mark; }
    void copy(int row);
    void paste(int row);
    void insertPaste(int row);
    void insertBlank(int row);
    void remove(int row);
    /// Forgets the copied row (a new or loaded table holds other rows).
    void resetMark();

signals:
    void markChanged(CopyRowMark mark);

private:
    /// Whether a paste from the marked row to `row` can happen at all.
    bool canPasteTo(int row) const;
    /// Asks before an insert pushes a filled row 250 out of the table; true to go on.
    bool confirmRow250Loss(int row);

    TableDocument &m_document;
    QWidget *m_window;
    CopyRowMark m_mark;
};

} // namespace qmx
