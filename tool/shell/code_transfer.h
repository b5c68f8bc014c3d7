#pragma once

// The File menu's Import... and Export...: other tools' code files into the table through the
// learned-code intake, and the table's rows out to them.

#include <QString>

#include <functional>
#include <optional>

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

/// A code given as a code database lists it.
struct CodeByHand
{
    QString protocol;
    int device = 0;
    int subdevice = -1; ///< none: the protocol's default
    int function = 0;
};
/// Asks for a code; nothing when cancelled. Tests answer instead of a user.
using CodeAsker = std::function<std::optional<CodeByHand>(QWidget *parent)>;
void setCodeAsker(CodeAsker asker);

/// Asks for protocol, device, subdevice and function and fills `row` with that code as a
/// one-second press learned through the intake (the row's Comments stay). A code that does not
/// fit its protocol is named in a box and changes nothing. True when the row was filled.
bool importCodeByHand(QWidget *parent, LearnTableModel &model, int row);

} // namespace qmx
