#include "window_probe.h"

#include <QPlainTextEdit>

namespace qmx::testing {

QStringList boxTexts(const QList<ui::MessageRequest> &boxes)
{
    QStringList texts;
    for (const auto &box : boxes)
        texts << box.text;
    return texts;
}

QStringList logLines(const QWidget &window)
{
    const QString text =
        window.findChild<QPlainTextEdit *>(QStringLiteral("memoRecv"))->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

} // namespace qmx::testing
