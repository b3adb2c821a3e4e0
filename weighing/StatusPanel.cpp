/*
 * Shows a sunken panel whose interior is painted by a drawer function that the owner sets.
 */
#include "weighing/StatusPanel.h"

#include <QPainter>

StatusPanel::StatusPanel(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setMinimumHeight(fontMetrics().height() + 6);
}

void StatusPanel::paintEvent(QPaintEvent* event)
{
    // The frame is painted first, so the drawer's output lands inside it.
    QFrame::paintEvent(event);
    if (!m_drawer)
        return;
    QPainter painter(this);
    m_drawer(painter, contentsRect());
}
