#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace qmx::ui {

/// What a modal message box would show; handed to the test's answerer instead of a real box.
struct MessageRequest
{
    QWidget *parent = nullptr;
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

using MessageAnswerer = std::function<QMessageBox::StandardButton(const MessageRequest &)>;

/// Every message box of the tool goes through here, so that a test can answer it instead of a
/// user. Returns the button chosen (Escape or closing the box gives the escape button).
QMessageBox::StandardButton showMessage(QWidget *parent, const QString &text,
                                        const QString &caption, QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);

/// Replaces the real box by `answerer` until reset with an empty function.
void setMessageAnswerer(MessageAnswerer answerer);

} // namespace qmx::ui
