#include "window_probe.h"

#include <QPlainTextEdit>

namespace qmx::testing {

void recordBoxes(QList<ui::MessageRequest> &boxes)
{
    boxes.clear();
    ui::setMessageAnswerer([&boxes](const ui::MessageRequest &request) {
        boxes.append(request);
        return QMessageBox::Ok;
    });
}

void answerBoxesInTurn(QList<ui::MessageRequest> &boxes,
                       QList<QMessageBox::StandardButton> &answers, int &unexpected)
{
    boxes.clear();
    unexpected = 0;
    ui::setMessageAnswerer([&](const ui::MessageRequest &request) {
        boxes.append(request);
        if (answers.isEmpty()) {
            ++unexpected;
            return QMessageBox::Cancel;
        }
        return answers.takeFirst();
    });
}

void recordFileRequests(QList<ui::FileRequest> &requests, const ui::FileChoice &choice)
{
    requests.clear();
    ui::setFileChooser([&](const ui::FileRequest &request) {
        requests.append(request);
        return choice;
    });
}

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
