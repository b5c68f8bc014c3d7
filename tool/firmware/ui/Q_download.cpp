#include "Q_download.h"

namespace qmx {

TfrmDownload::TfrmDownload(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDownload"));
}

} // namespace qmx
