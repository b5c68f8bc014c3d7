#include "code_transfer.h"

#include "code_import.h"
#include "dialogs/file_dialog.h"
#include "dialogs/message_box.h"
#include "file_io.h"
#include "learn_table_model.h"
#include "protocol_table.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QStringList>

#include <array>

namespace qmx {

namespace {

// Captions are translated when shown: the translation is installed after static data is made.
QString importCaption()
{
    return QCoreApplication::translate("CodeTransfer", "ｺｰﾄﾞの取込み");
}

QString exportCaption()
{
    return QCoreApplication::translate("CodeTransfer", "ｺｰﾄﾞの書出し");
}

struct FormatFilter
{
    codes::CodeFormat format;
    const char *filter;
};
const std::array<FormatFilter, 4> kFilters = {{
    {codes::CodeFormat::Pronto, "Pronto Hex (*.txt *.hex *.pronto)"},
    {codes::CodeFormat::Lirc, "LIRC (*.conf *.lircd *.lirc)"},
    {codes::CodeFormat::Flipper, "IR signals (*.ir)"},
    {codes::CodeFormat::Irdb, "Code database (*.csv)"},
}};

QString byHandCaption()
{
    return QCoreApplication::translate("CodeTransfer", "ｺｰﾄﾞの入力");
}

CodeAsker &codeAsker()
{
    static CodeAsker asker;
    return asker;
}

std::optional<CodeByHand> askWithDialog(QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgCodeByHand"));
    dialog.setWindowTitle(byHandCaption());
    auto *form = new QFormLayout(&dialog);
    auto *protocol = new QComboBox(&dialog);
    protocol->setEditable(true);
    for (const irtable::Entry &e : irtable::entries())
        protocol->addItem(QString::fromStdString(e.name));
    const auto spin = [&dialog](int min, int max, int value) {
        auto *box = new QSpinBox(&dialog);
        box->setRange(min, max);
        box->setValue(value);
        return box;
    };
    QSpinBox *device = spin(0, 65535, 0);
    QSpinBox *subdevice = spin(-1, 65535, -1);
    subdevice->setSpecialValueText(QStringLiteral("-1 (none)"));
    QSpinBox *function = spin(0, 65535, 0);
    form->addRow(QStringLiteral("&Protocol"), protocol);
    form->addRow(QStringLiteral("&Device"), device);
    form->addRow(QStringLiteral("&Subdevice"), subdevice);
    form->addRow(QStringLiteral("&Function"), function);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return CodeByHand{protocol->currentText().trimmed(), device->value(), subdevice->value(),
                      function->value()};
}

QStringList filterList(bool withAllFiles)
{
    QStringList filters;
    for (const FormatFilter &f : kFilters)
        filters << QString::fromLatin1(f.filter);
    if (withAllFiles)
        filters << QStringLiteral("All files (*)");
    return filters;
}

void warn(QWidget *parent, const QString &caption, const std::string &text)
{
    ui::showMessage(parent, QString::fromStdString(text), caption, QMessageBox::Warning);
}

} // namespace

CodeImportResult importCodeFile(QWidget *parent, LearnTableModel &model, int firstRow,
                                const QString &folder)
{
    CodeImportResult result;
    ui::FileRequest request;
    request.parent = parent;
    request.mode = ui::FileRequest::Mode::Open;
    request.filters = filterList(true);
    request.filterIndex = static_cast<int>(kFilters.size()); // all files
    request.directory = folder;
    request.title = importCaption();
    const ui::FileChoice choice = ui::chooseFile(request);
    if (!choice.accepted())
        return result;

    const std::string path = choice.path.toStdString();
    std::string text;
    std::string error;
    if (!readFileBytes(path, &text, &error)) {
        warn(parent, importCaption(), error);
        return result;
    }
    // The file tells its format; a format filter chosen in the dialog decides when it cannot.
    std::optional<codes::CodeFormat> format = codes::detectFormat(path, text);
    if (!format && choice.filterIndex >= 0 &&
        choice.filterIndex < static_cast<int>(kFilters.size()))
        format = kFilters[static_cast<size_t>(choice.filterIndex)].format;
    if (!format) {
        warn(parent, importCaption(),
             path + ": not a Pronto Hex, LIRC or IR signals file (choose its format in the "
                    "dialog's filter)");
        return result;
    }
    const codes::ParsedCodes parsed = codes::parseCodes(text, *format);
    if (!parsed.ok) {
        warn(parent, importCaption(), path + "\n" + parsed.error + "\nNothing was imported.");
        return result;
    }

    LearnTable table = model.table();
    const codes::ImportSummary summary = codes::importCodes(parsed, table, firstRow);
    for (int row : summary.rows)
        model.setRow(row, table.row(row));
    result.rowsFilled = static_cast<int>(summary.rows.size());
    result.lastRow = summary.rows.empty() ? 0 : summary.rows.back();
    ui::showMessage(parent, QString::fromStdString(summary.text()), importCaption(),
                    summary.skipped.empty() ? QMessageBox::Information : QMessageBox::Warning);
    return result;
}

void exportCodeFile(QWidget *parent, const LearnTable &table, const QString &folder)
{
    if (table.filledRowCount() == 0) {
        warn(parent, exportCaption(), "The table holds no learned code.");
        return;
    }
    ui::FileRequest request;
    request.parent = parent;
    request.mode = ui::FileRequest::Mode::Save;
    request.filters = filterList(false);
    request.filterIndex = 0;
    request.directory = folder;
    request.title = exportCaption();
    const ui::FileChoice choice = ui::chooseFile(request);
    if (!choice.accepted())
        return;
    const std::string path = choice.path.toStdString();
    // The chosen filter names the format; a name typed with a known extension overrides it.
    codes::CodeFormat format = codes::CodeFormat::Pronto;
    if (choice.filterIndex >= 0 && choice.filterIndex < static_cast<int>(kFilters.size()))
        format = kFilters[static_cast<size_t>(choice.filterIndex)].format;
    if (const auto byName = codes::detectFormat(path, {}))
        format = *byName;

    int count = 0;
    const std::string text = codes::exportRows(table, {}, format, &count);
    if (count == 0) {
        warn(parent, exportCaption(), "No row holds a code the decoder names.");
        return;
    }
    std::string error;
    if (!replaceFileContents(path, text, &error)) {
        warn(parent, exportCaption(), error);
        return;
    }
    ui::showMessage(parent,
                    QString::fromStdString(std::to_string(count) + (count == 1 ? " row" : " rows") +
                                           " written to " + path),
                    exportCaption(), QMessageBox::Information);
}

void setCodeAsker(CodeAsker asker)
{
    codeAsker() = std::move(asker);
}

bool importCodeByHand(QWidget *parent, LearnTableModel &model, int row)
{
    const std::optional<CodeByHand> code =
        codeAsker() ? codeAsker()(parent) : askWithDialog(parent);
    if (!code)
        return false;
    const codes::CodeSignal signal = codes::codeSignal(code->protocol.toStdString(), code->device,
                                                       code->subdevice, code->function);
    const codes::LearnedCode learned = codes::learnSignal(signal);
    if (!learned.taken) {
        warn(parent, byHandCaption(), learned.reason);
        return false;
    }
    LearnRow filled = learned.row;
    filled.comments = model.row(row).comments;
    model.setRow(row, filled);
    return true;
}

} // namespace qmx
