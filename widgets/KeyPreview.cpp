#include "widgets/KeyPreview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

KeyPreview::KeyPreview(QWidget* window, Handler handler)
    : QObject(window), m_window(window), m_handler(std::move(handler))
{
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview()
{
    qApp->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != m_window)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A key that a control does not take travels up to its parents, and the application's
    // filters see it again at each of them: only the first receiver counts. The focus cannot
    // tell, since a command may have opened and closed a window in between.
    if (event == m_lastEvent && key->key() == m_lastKey && key->timestamp() == m_lastTimestamp && m_lastReceiver
        && widget->isAncestorOf(m_lastReceiver))
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != widget && focus->window() == m_window && widget->isAncestorOf(focus))
        return false;
    m_lastEvent = event;
    m_lastKey = key->key();
    m_lastTimestamp = key->timestamp();
    m_lastReceiver = widget;
    m_handler(key);
    return false;
}
