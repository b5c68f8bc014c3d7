#include "file_dialog.h"

#include "modal_scope.h"

#include <QCoreApplication>
#include <QFileDialog>

#include <utility>

namespace qmx::ui {

namespace {
FileChooser &chooserSlot()
{
    static FileChooser chooser;
    return chooser;
}
} // namespace

FileChoice chooseFile(const FileRequest &request)
{
    // A test's choice stands for the dialog, so it counts as one that is up.
    ModalScope scope;
    if (const FileChooser &chooser = chooserSlot())
        return chooser(request);

    QFileDialog dialog(request.parent, request.title, request.directory);
    const bool save = request.mode == FileRequest::Mode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(request.filters);
    if (request.filterIndex >= 0 && request.filterIndex < request.filters.size())
        dialog.selectNameFilter(request.filters.at(request.filterIndex));
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return FileChoice{dialog.selectedFiles().constFirst(),
                      static_cast<int>(request.filters.indexOf(dialog.selectedNameFilter()))};
}

QStringList dataFileFilters()
{
    return {
        QCoreApplication::translate("FileFilters", "ﾃｷｽﾄﾌｧｲﾙ (*.Txt)"),
        QCoreApplication::translate("FileFilters", "ｶﾝﾏ形式ﾃﾞｰﾀﾌｧｲﾙ (*.Csv)"),
        QCoreApplication::translate("FileFilters", "ﾘﾓｺﾝ波形ｲﾒｰｼﾞﾌｧｲﾙ (*.Bmp)"),
        QCoreApplication::translate("FileFilters", "全てのﾌｧｲﾙ (*.*)"),
    };
}

void setFileChooser(FileChooser chooser)
{
    chooserSlot() = std::move(chooser);
}

} // namespace qmx::ui
