#pragma once

#include <QFrame>
#include <functional>

class QPainter;

// One sunken panel of a status bar whose contents its window draws (the weighing window's
// sbBottomDrawPanel), called with the panel's inner rectangle.
class StatusPanel : public QFrame
{
    Q_OBJECT

public:
    using Drawer = std::function<void(QPainter& painter, const QRect& rect)>;

    explicit StatusPanel(QWidget* parent = nullptr);
    void setDrawer(Drawer drawer) { m_drawer = std::move(drawer); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Drawer m_drawer;
};
