#pragma once

#include <QLabel>

namespace qmx {

/// The learning panel: a label in its looks, a button in its ways. A click, or Space or Enter
/// while it has the focus, switches learning; it shows the learning state in its colour.
class LearningSwitch : public QLabel
{
    Q_OBJECT

public:
    explicit LearningSwitch(const QString &caption, QWidget *parent = nullptr);

    /// Lime while learning is on, the button face while it is off.
    void showLearning(bool on);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showFocus(bool focused);
};

} // namespace qmx
