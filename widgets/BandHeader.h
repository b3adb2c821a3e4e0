#pragma once

#include "widgets/ColumnStrip.h"

#include <QList>
#include <QString>

// A row of band captions above a table's column header. Each band spans a group of the
// table's columns and follows their widths, order, hiding and the horizontal scrolling.
class BandHeader : public ColumnStrip
{
    Q_OBJECT

public:
    struct Band
    {
        QString caption;
        QList<int> columns; // logical columns of the table's model
        int width = 0; // preferred width in pixels; 0 leaves the columns as they are
    };

    explicit BandHeader(QTableView* table, QWidget* parent = nullptr);

    void setBands(const QList<Band>& bands);
    const QList<Band>& bands() const { return m_bands; }

    // The band's area in this widget's coordinates (empty when none of its columns shows).
    QRect bandRect(int band) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Band> m_bands;
};
