#pragma once

#include <QDialog>

namespace qmx {

/// The registration dialog. Created once at start and kept for the run; its exchange with the
/// board comes with the registration work.
class TfrmTws : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmTws(QWidget *parent = nullptr);
};

} // namespace qmx
