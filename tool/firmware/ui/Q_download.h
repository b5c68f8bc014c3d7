#pragma once

#include <QDialog>

namespace qmx {

/// The firmware window, shown modally from the main window's Update item. Created once at
/// start and kept for the run; its download work comes with the firmware update.
class TfrmDownload : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmDownload(QWidget *parent = nullptr);
};

} // namespace qmx
