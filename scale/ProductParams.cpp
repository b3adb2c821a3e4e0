/*
 * Formats a double as its shortest round-tripping decimal text, with a point and no grouping.
 */
#include "scale/ProductParams.h"

#include <QLocale>

QString ProductParams::decimalText(double value)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    return c.toString(value, 'f', QLocale::FloatingPointShortest);
}
