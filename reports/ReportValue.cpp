/*
 * Classifies and converts the QVariant values that report expressions use. isIntegral and isNumber
 * sort a value by its stored type only. toNumber turns a value into a double for arithmetic.
 * asDate turns ISO date text into a QDate. toText gives the plain text a field prints when it has
 * no display format. toNumber and toText both rely on isIntegral, so adding a type to its list
 * changes both how numbers read and how they print.
 */
#include "reports/ReportValue.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace ReportValue {

bool isIntegral(const QVariant& value)
{
    // Only the stored type counts: a QString holding "12" is not integral here.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant& value)
{
    return isIntegral(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

bool toNumber(const QVariant& value, double* number)
{
    // A null of any type other than text reads as 0. A null QString falls through to the text
    // branch, where its empty trimmed text also gives 0.
    if (value.isNull() && value.typeId() != QMetaType::QString) {
        *number = 0;
        return true;
    }
    if (isNumber(value) || value.typeId() == QMetaType::Bool) {
        *number = value.toDouble();
        return true;
    }
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty()) {
            *number = 0;
            return true;
        }
        bool ok = false;
        // The C locale is tried first so "2.5" reads the same on every system. The system locale
        // then accepts, for example, "2,5" where the comma is the decimal separator. An infinite
        // or NaN result is refused and the function returns false.
        double parsed = QLocale::c().toDouble(text, &ok);
        if (!ok)
            parsed = QLocale::system().toDouble(text, &ok);
        if (ok && std::isfinite(parsed)) {
            *number = parsed;
            return true;
        }
    }
    return false;
}

QVariant asDate(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return value;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return QVariant(QMetaType(QMetaType::QDate));
    // Only the first ten characters are read, so "2005-01-31 10:00" still gives 31 January 2005.
    // Text that is not such a date comes back unchanged.
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    return date.isValid() ? QVariant(date) : value;
}

QString toText(const QVariant& value)
{
    if (value.isNull())
        return QString();
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return QString();
        // Fifteen significant digits, as a stored number is usually shown: 0.1 + 0.2 gives 0.3.
        return locale.toString(number, 'g', 15);
    }
    case QMetaType::QDate:
        return locale.toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        // A midnight time counts as no time of day, so a date stored as a date-time prints as the
        // date alone.
        if (moment.time() == QTime(0, 0))
            return locale.toString(moment.date(), QLocale::ShortFormat);
        return locale.toString(moment, QLocale::ShortFormat);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        if (isIntegral(value))
            return QString::number(value.toLongLong());
        return value.toString();
    }
}

} // namespace ReportValue
