/*
 * Formats a stored number in fixed notation, with the system decimal separator, no grouping and
 * the fewest digits that read back exactly.
 */
#include "weighing/NumberText.h"

#include <QLocale>

QString ShortestDecimalText(double value)
{
    if (value == 0.0)
        return QStringLiteral("0");
    QLocale locale = QLocale::system();
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}
