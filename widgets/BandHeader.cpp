#include "widgets/BandHeader.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>

BandHeader::BandHeader(QTableView* table, QWidget* parent) : QWidget(parent), m_table(table)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QHeaderView* header = table->horizontalHeader();
    const auto repaint = [this] { update(); };
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, repaint);
    connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(table->verticalHeader(), &QHeaderView::geometriesChanged, this, repaint);
}

void BandHeader::setBands(const QList<Band>& bands)
{
    m_bands = bands;
    update();
}

QSize BandHeader::sizeHint() const
{
    return {100, fontMetrics().height() + 8};
}

int BandHeader::viewportOffset() const
{
    return m_table->viewport()->mapTo(parentWidget() ? parentWidget() : m_table, QPoint(0, 0)).x()
           - (parentWidget() ? x() : 0);
}

QRect BandHeader::bandRect(int band) const
{
    if (band < 0 || band >= m_bands.size())
        return {};
    const QHeaderView* header = m_table->horizontalHeader();
    int left = INT_MAX;
    int right = INT_MIN;
    for (int column : m_bands.at(band).columns) {
        if (header->isSectionHidden(column) || column >= header->count())
            continue;
        const int x = header->sectionViewportPosition(column);
        left = std::min(left, x);
        right = std::max(right, x + header->sectionSize(column));
    }
    if (left == INT_MAX)
        return {};
    const int offset = viewportOffset();
    return QRect(offset + left, 0, right - left, height());
}

void BandHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int offset = viewportOffset();
    painter.setClipRect(QRect(offset, 0, m_table->viewport()->width(), height()));

    for (int i = 0; i < m_bands.size(); ++i) {
        const QRect rect = bandRect(i);
        if (rect.isEmpty())
            continue;
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = rect;
        option.text = m_bands.at(i).caption;
        option.textAlignment = Qt::AlignCenter;
        option.orientation = Qt::Horizontal;
        option.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_Header, &option, &painter, this);
    }
    // The corner above the row indicators.
    painter.setClipping(false);
    if (offset > 0) {
        QStyleOptionHeader corner;
        corner.initFrom(this);
        corner.rect = QRect(0, 0, offset, height());
        style()->drawControl(QStyle::CE_Header, &corner, &painter, this);
    }
}
