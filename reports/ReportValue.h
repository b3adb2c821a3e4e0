#pragma once

#include <QString>
#include <QVariant>

// The values report expressions work with: text, whole numbers (qlonglong), fractional numbers
// (double), dates, date-times, booleans and null.
namespace ReportValue {

bool isNumber(const QVariant& value);
bool isIntegral(const QVariant& value);

// The value as a number: numbers and booleans as they are, text read with a point or with the
// system's decimal separator, null as 0. Returns false for anything else.
bool toNumber(const QVariant& value, double* number);

// The value's own text, as a field shows it with no display format: numbers in the shortest
// form with the system's decimal separator and no grouping, dates in the system's short date
// form, a date-time with no time of day as the date alone.
QString toText(const QVariant& value);

// A date stored as "YYYY-MM-DD" text as a date; any other value as it is.
QVariant asDate(const QVariant& value);

} // namespace ReportValue
