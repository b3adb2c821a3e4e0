#pragma once

#include "reports/ReportTemplate.h"

#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

// One text placed on a page, with its final text.
struct PreparedItem
{
    QRectF rect; // template units from the top left corner of the printable area
    QString text;
    ReportFont font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    int frames = 0;
    double frameWidth = 1;
    bool wordWrap = true;
    QString objectName;
    QString bandName;
    int row = -1; // the dataset row of a data band, else -1
};

struct PreparedPage
{
    std::vector<PreparedItem> items;
};

// The report's pages, laid out and filled in, ready to be painted on any device.
struct PreparedReport
{
    ReportPageSetup page;
    std::vector<PreparedPage> pages;

    int pageCount() const { return static_cast<int>(pages.size()); }
    // The texts of a page in the order they are placed (for search and for checks).
    QStringList texts(int pageIndex) const;
};
