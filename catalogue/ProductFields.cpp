/*
 * Moves one product row between the catalogue's snapshot model and the editor's ProductFields, and
 * converts numeric columns between values and the text the inputs show. fromSnapshot reads the
 * nine named columns. toSnapshot writes back only the columns that sameValue finds different.
 * snapshotValues orders the nine values by the snapshot's own field list so the row can be
 * appended. The free functions format a double with the system locale and parse typed text digit
 * by digit against decimalSeparator().
 */
#include "catalogue/ProductFields.h"

#include "app/MyStrLib.h"
#include "data/SnapshotModel.h"

#include <QLocale>
#include <cmath>

namespace {

// A null cell becomes an empty string.
QString text(const SnapshotModel& snapshot, int row, const QString& field)
{
    const QVariant v = snapshot.value(row, field);
    return v.isNull() ? QString() : v.toString();
}

// A null cell stays null; any other value is returned with its stored type.
QVariant number(const SnapshotModel& snapshot, int row, const QString& field)
{
    const QVariant v = snapshot.value(row, field);
    return v.isNull() ? QVariant() : v;
}

// Only integer and floating types count as numbers; a string holding digits does not.
bool isNumberType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Null and empty text are alike; numbers compare by value, whatever their type.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // A null and an empty string are equal. Numbers must agree both in value and in type, so Int 5
    // and Double 5.0 differ and the cell is rewritten.
    const bool emptyA = a.isNull() || (a.typeId() == QMetaType::QString && a.toString().isEmpty());
    const bool emptyB = b.isNull() || (b.typeId() == QMetaType::QString && b.toString().isEmpty());
    if (emptyA || emptyB)
        return emptyA == emptyB;
    if (isNumberType(a) && isNumberType(b))
        return a.toDouble() == b.toDouble() && a.typeId() == b.typeId();
    // Any other pair uses QVariant equality.
    return a == b;
}

// The order must match fieldValue's cases: index i names the column that fieldValue(f, i) returns.
const char* const kFields[] = {"PROD_ID",
                               "PROD_CODE",
                               "PROD_NAME",
                               "PROD_UW_R",
                               "PROD_UW_S",
                               "PROD_UWACC",
                               "PROD_PACKW",
                               "PROD_WLPAR",
                               "PROD_WHPAR"};

QVariant fieldValue(const ProductFields& f, int i)
{
    switch (i) {
    case 0:
        return f.PROD_ID;
    case 1:
        return f.PROD_CODE;
    case 2:
        return f.PROD_NAME;
    case 3:
        return f.PROD_UW_R;
    case 4:
        return f.PROD_UW_S;
    case 5:
        return f.PROD_UWACC;
    case 6:
        return f.PROD_PACKW;
    case 7:
        return f.PROD_WLPAR;
    // Index 8, and any index outside 0..8, returns PROD_WHPAR.
    default:
        return f.PROD_WHPAR;
    }
}

} // namespace

ProductFields ProductFields::fromSnapshot(const SnapshotModel& snapshot, int row)
{
    ProductFields f;
    // A row outside the snapshot returns null variants and empty strings.
    if (row < 0 || row >= snapshot.rowCount())
        return f;
    f.PROD_ID = number(snapshot, row, QStringLiteral("PROD_ID"));
    f.PROD_CODE = text(snapshot, row, QStringLiteral("PROD_CODE"));
    f.PROD_NAME = text(snapshot, row, QStringLiteral("PROD_NAME"));
    f.PROD_UW_R = text(snapshot, row, QStringLiteral("PROD_UW_R"));
    f.PROD_UW_S = text(snapshot, row, QStringLiteral("PROD_UW_S"));
    f.PROD_UWACC = number(snapshot, row, QStringLiteral("PROD_UWACC"));
    f.PROD_PACKW = number(snapshot, row, QStringLiteral("PROD_PACKW"));
    f.PROD_WLPAR = number(snapshot, row, QStringLiteral("PROD_WLPAR"));
    f.PROD_WHPAR = number(snapshot, row, QStringLiteral("PROD_WHPAR"));
    return f;
}

void ProductFields::toSnapshot(SnapshotModel& snapshot, int row) const
{
    // 9 is the number of entries in kFields.
    for (int i = 0; i < 9; ++i) {
        const QString field = QLatin1String(kFields[i]);
        const QVariant value = fieldValue(*this, i);
        // The current cell is compared first, so unchanged columns are never set.
        if (!sameValue(snapshot.value(row, field), value))
            snapshot.setValue(row, field, value);
    }
}

QVariantList ProductFields::snapshotValues(const SnapshotModel& snapshot) const
{
    QVariantList values;
    const QStringList fields = snapshot.fieldNames();
    // Snapshot fields are matched to the nine names regardless of case. A field that is not one of
    // them gets an invalid QVariant, which keeps every position aligned with fieldNames().
    for (const QString& name : fields) {
        QVariant value;
        for (int i = 0; i < 9; ++i) {
            if (name.compare(QLatin1String(kFields[i]), Qt::CaseInsensitive) == 0)
                value = fieldValue(*this, i);
        }
        values << value;
    }
    return values;
}

QString numericTextForm(double value)
{
    // Zero, including -0.0, gives "0"; infinity and NaN give empty text.
    if (value == 0.0 || !std::isfinite(value))
        return value == 0.0 ? QStringLiteral("0") : QString();
    // Fifteen significant digits drop the noise of binary fractions (0.1 + 0.2 shows 0,3); the
    // fixed notation keeps every decimal in sight of the checks that count them.
    const double rounded = QByteArray::number(value, 'g', 15).toDouble();
    if (rounded == 0.0)
        return QStringLiteral("0");
    // Grouping is switched off on a copy of the system locale, so 999999 stays "999999".
    QLocale locale = QLocale::system();
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // Fixed notation with the shortest digits: 1.0 / 3 rounds to 0.333333333333333 and shows as
    // "0,333333333333333" under a comma locale.
    QString text = locale.toString(rounded, 'f', QLocale::FloatingPointShortest);
    const QString minus = locale.negativeSign();
    // A locale whose negative sign is not ASCII has that sign replaced by '-'.
    if (minus != QLatin1String("-") && text.startsWith(minus))
        text = QLatin1Char('-') + text.mid(minus.size());
    return text;
}

QString numericTextForm(const QVariant& value)
{
    // A null or invalid value gives empty text.
    if (value.isNull() || !value.isValid())
        return {};
    if (isNumberType(value))
        return numericTextForm(value.toDouble());
    return value.toString().trimmed();
}

bool numericValue(const QVariant& value, double* number)
{
    if (value.isNull() || !value.isValid())
        return false;
    // A stored number counts only when it is finite; text goes through parseNumberText.
    if (isNumberType(value)) {
        *number = value.toDouble();
        return std::isfinite(*number);
    }
    return parseNumberText(value.toString(), number);
}

bool parseNumberText(const QString& text, double* number)
{
    // Trace with ',' as separator: " -12,35 " is trimmed, rebuilt as "-12.35" and read as -12.35.
    // "12.35" fails on '.', "1,2,3" fails on its second separator, and "-" fails for lack of a
    // digit. A sign is allowed only first, and U+2212 counts as a minus.
    const QString t = text.trimmed();
    const QChar separator = decimalSeparator();
    QByteArray plain;
    plain.reserve(t.size());
    bool seenSeparator = false;
    bool seenDigit = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            seenDigit = true;
            plain.append(char(c.unicode()));
        } else if (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+') || c == QChar(0x2212))) {
            plain.append(c == QLatin1Char('+') ? '+' : '-');
        } else if (c == separator && !seenSeparator) {
            seenSeparator = true;
            plain.append('.');
        } else {
            return false;
        }
    }
    if (!seenDigit)
        return false;
    bool ok = false;
    // The rebuilt ASCII text is read in the C locale, whatever the system locale is.
    const double value = QLocale::c().toDouble(QString::fromLatin1(plain), &ok);
    // A value that is not finite fails. A zero result such as "-0" is stored as plain 0.0.
    if (!ok || !std::isfinite(value))
        return false;
    *number = value == 0.0 ? 0.0 : value;
    return true;
}

int decimalsAfterSeparator(const QString& text)
{
    // Every character after the first separator is counted, so "12,345" gives 6 - 2 - 1 = 3.
    const int at = int(text.indexOf(decimalSeparator()));
    return at < 0 ? 0 : int(text.size()) - at - 1;
}
