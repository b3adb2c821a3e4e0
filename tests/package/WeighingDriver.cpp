// The package test loads this into the installed program with LD_PRELOAD, as a stand-in for the
// operator's keyboard under the offscreen platform, where no key can be typed: once the catalogue
// window is shown it presses F5 once, so the program opens the weighing window on its current
// product. Everything after that is the program's own work against the scale simulator.
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

void pressF5(QWidget* window)
{
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != window)
        target = window;
    QPointer<QWidget> guard(target);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    if (!guard)
        return;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void startDriver()
{
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(200);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->inherits("TfrmMain") && window->isVisible()) {
                timer->stop();
                timer->deleteLater();
                // The weighing window is modal: the press returns when it closes.
                pressF5(window);
                return;
            }
        }
    });
    timer->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
