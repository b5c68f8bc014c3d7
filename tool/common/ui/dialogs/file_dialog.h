#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace qmx::ui {

/// What an open or save dialog would ask; handed to the test's chooser instead of a real one.
struct FileRequest
{
    enum class Mode { Open, Save };
    QWidget *parent = nullptr;
    Mode mode = Mode::Open;
    QStringList filters;   ///< Qt name filters, "Description (*.Ext)"
    int filterIndex = 0;   ///< preselected filter, 0-based
    QString defaultSuffix; ///< appended when the typed name has none
    QString directory;
    QString title; ///< the dialog's caption; empty for the platform's own
};

/// The user's choice: an empty path means the dialog was cancelled.
struct FileChoice
{
    QString path;
    int filterIndex = -1; ///< the filter in use when the user accepted, 0-based
    bool accepted() const { return !path.isEmpty(); }
};

using FileChooser = std::function<FileChoice(const FileRequest &)>;

/// The filters of the tool's data files (table files and waveforms share them): text, comma
/// separated data, waveform image, all files. Made when asked, so they follow the language
/// installed at start-up; dialogs answer with a filter's position, never its text.
QStringList dataFileFilters();
enum DataFileFilter { TextFilter = 0, CsvFilter = 1, BitmapFilter = 2, AllFilesFilter = 3 };

/// Shows a modal file dialog (the save dialog asks before overwriting) or asks the test's
/// chooser instead.
FileChoice chooseFile(const FileRequest &request);

/// Replaces the real dialog by `chooser` until reset with an empty function.
void setFileChooser(FileChooser chooser);

} // namespace qmx::ui
