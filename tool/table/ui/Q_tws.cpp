#include "Q_tws.h"

namespace qmx {

TfrmTws::TfrmTws(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTws"));
}

} // namespace qmx
