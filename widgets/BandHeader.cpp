/*
 * Draws the band captions above the table's columns. Each band's rectangle is the union of its
 * columns' rectangles taken from the strip below, so it follows the table's widths and scrolling.
 * Each band is painted as a centred header section clipped to the columns area.
 */
#include "widgets/BandHeader.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

BandHeader::BandHeader(QTableView* table, QWidget* parent) : ColumnStrip(table, parent) { }

void BandHeader::setBands(const QList<Band>& bands)
{
    m_bands = bands;
    update();
}

QRect BandHeader::bandRect(int band) const
{
    if (band < 0 || band >= m_bands.size())
        return {};
    // Uniting with a null QRect yields the other rectangle, so the first shown column starts the
    // union; a band whose columns give only empty rectangles stays empty.
    QRect united;
    for (int column : m_bands.at(band).columns)
        united |= columnRect(column);
    return united;
}

void BandHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int offset = viewportOffset();
    // Bands are clipped to the columns area; clipping is switched off afterwards so that the
    // corner at the left can be drawn outside it.
    painter.setClipRect(columnsArea());

    for (int i = 0; i < m_bands.size(); ++i) {
        const QRect rect = bandRect(i);
        // Bands with no column on screen are skipped rather than drawn as empty sections.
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
    // The corner spans the viewport offset's width at full height; with no offset there is nothing
    // to fill.
    if (offset > 0) {
        QStyleOptionHeader corner;
        corner.initFrom(this);
        corner.rect = QRect(0, 0, offset, height());
        style()->drawControl(QStyle::CE_Header, &corner, &painter, this);
    }
}
