#pragma once

// The File menu's Import... and Export...: other tools' code files into the table through the
// learned-code intake, and the table's rows out to them.

#include <QString>

class QWidget;

namespace qmx {

class LearnTableModel;
class LearnTable;

/// What an import did.
struct CodeImportResult
{
    int rowsFilled = 0;
    int lastRow = 0; ///< the last row filled, 0 when none
};

/// Asks for a file, learns its codes into the blank rows from `firstRow` on and says what was
/// imported and what skipped. A file that cannot be read is named with its line in a box and
/// leaves the table as it was. `folder` is where the dialog opens.
CodeImportResult importCodeFile(QWidget *parent, LearnTableModel &model, int firstRow,
                                const QString &folder);

/// Asks for a file and a format and writes every filled row to it; says how many or why not.
void exportCodeFile(QWidget *parent, const LearnTable &table, const QString &folder);

} // namespace qmx
