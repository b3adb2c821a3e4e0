// The package test loads this into the installed program with LD_PRELOAD, as a stand-in for the
// operator's keyboard and mouse under the offscreen platform, where nothing can be typed or
// clicked: once the catalogue window is shown it opens "Настройки" → "Подключение" and presses
// "Сохранить" (the program saves its settings file), then presses F5, so the program opens the
// weighing window on its current product. The rest is the program's own work against the scale
// simulator.
#include <QAbstractButton>
#include <QAction>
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

// Opens the connection dialog from the main window's menu and presses its save button; returns
// when the dialog has closed.
void saveConnectionSettings(QWidget* mainWindow)
{
    auto* action = mainWindow->findChild<QAction*>(QStringLiteral("mpSetupConnection"));
    if (!action)
        return;
    auto* poll = new QTimer;
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("frmConnection") && window->isVisible()) {
                if (auto* save = window->findChild<QAbstractButton*>(QStringLiteral("btnSave"))) {
                    poll->stop();
                    poll->deleteLater();
                    save->click();
                }
                return;
            }
        }
    });
    poll->start();
    action->trigger();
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
                saveConnectionSettings(window);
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
