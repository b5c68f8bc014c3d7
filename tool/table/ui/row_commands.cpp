#include "row_commands.h"

#include "dialogs/message_box.h"
#include "learn_table_model.h"
#include "table_document.h"

namespace qmx {

RowCommands::RowCommands(TableDocument &document, QWidget *window)
    : QObject(window), m_document(document), m_window(window)
{
}

void RowCommands::copy(int row)
{
    if (row <= 0)
        return;
    m_mark.row = row;
    emit markChanged(m_mark);
}

void RowCommands::resetMark()
{
    m_mark = CopyRowMark{};
    emit markChanged(m_mark);
}

bool RowCommands::canPasteTo(int row) const
{
    return m_mark.isSet() && row != 0 && row != m_mark.row;
}

void RowCommands::paste(int row)
{
    if (!canPasteTo(row))
        return;
    LearnTableModel &model = *m_document.model();
    if (!model.row(row).carry.empty() &&
        ui::showMessage(m_window, tr("コピーした内容を現在の行に張付けます。\nよろしいですか？"),
                        tr("張付確認"), QMessageBox::Question,
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    model.PasteRow(m_mark.row, row);
    m_document.setModified(true);
}

bool RowCommands::confirmRow250Loss(int row)
{
    // Row 250 (or the cursor row itself, when it is 250) is what an insert drops.
    if (m_document.model()->row(LearnTable::kRows) == LearnRow{} || row < 1)
        return true;
    return ui::showMessage(m_window,
                           tr("250行目の学習情報が表から押し出されて失われます。\n"
                              "よろしいですか？"),
                           tr("挿入確認"), QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void RowCommands::insertPaste(int row)
{
    if (!canPasteTo(row) || !confirmRow250Loss(row))
        return;
    LearnTableModel &model = *m_document.model();
    model.InsertBlankRow(row);
    model.PasteRow(m_mark.row, row);
    m_document.setModified(true);
}

void RowCommands::insertBlank(int row)
{
    if (row == 0 || !confirmRow250Loss(row))
        return;
    m_document.model()->InsertBlankRow(row);
    m_document.setModified(true);
}

void RowCommands::remove(int row)
{
    if (row == 0)
        return;
    if (ui::showMessage(m_window, tr("現在の行を削除して前詰めにします。\nよろしいですか？"),
                        tr("削除確認"), QMessageBox::Question,
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    m_document.model()->DeleteRow(row);
    m_document.setModified(true);
}

} // namespace qmx
