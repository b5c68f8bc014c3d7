#pragma once

#include <QProxyStyle>

#include <functional>

class QWidget;

namespace qmx {

/// The application's style, with one difference for the start: the menu bar's overflow arrow
/// (made with every menu bar, shown only when the menus do not fit) is read from its picture
/// files when it is first drawn, not when the bar is made. Reading it then would start the
/// image-format plugins before the window has been shown once.
class StartupStyle : public QProxyStyle
{
    Q_OBJECT

public:
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

/// Calls `action` once, from the event loop, after `window` has been painted for the first
/// time: for work the first sight of the window does not need.
void afterFirstPaint(QWidget *window, std::function<void()> action);

} // namespace qmx
