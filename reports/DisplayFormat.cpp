/*
 * Turns report values into display text according to a DisplayFormat's kind. Number formats go
 * through NumberFormat::format, which splits a printf-like pattern into a literal prefix, one
 * conversion and a literal suffix, renders the body with the system locale's separators, and pads
 * it to the width. validate probes a number format before any value is shown so a bad template is
 * refused up front. apply falls back to the value's plain text whenever a value cannot be read or
 * formatted; boolean and date kinds read their format string directly.
 */
#include "reports/DisplayFormat.h"

#include "reports/ReportError.h"
#include "reports/ReportValue.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace {

// Limits that keep a hostile format from asking for absurd strings.
constexpr int MaxWidth = 255;
constexpr int MaxPrecision = 18;

// prefix collects literal text before the conversion and suffix the text after it; width and
// precision stay -1 when the pattern gives none, and type holds the lowercased conversion letter.
struct FormatParts
{
    QString prefix;
    QString suffix;
    bool leftAlign = false;
    int width = -1;
    int precision = -1;
    QChar type;
};

// Reads "%%" as a literal percent sign and exactly one conversion.
bool parseFormat(const QString& pattern, FormatParts* parts)
{
    bool found = false;
    // Literal characters go to whatever this points at: the prefix until the conversion is read,
    // then the suffix.
    QString* literal = &parts->prefix;
    int i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        if (c != u'%') {
            *literal += c;
            ++i;
            continue;
        }
        if (i + 1 < pattern.size() && pattern.at(i + 1) == u'%') {
            *literal += u'%';
            i += 2;
            continue;
        }
        // A second conversion makes the whole pattern unusable.
        if (found)
            return false;
        found = true;
        ++i;
        if (i < pattern.size() && pattern.at(i) == u'-') {
            parts->leftAlign = true;
            ++i;
        }
        // Accumulates decimal digits and fails as soon as the value passes the limit; for example
        // a width of "300" fails on its third digit, since 300 > 255. It writes -1 when there are
        // no digits at all.
        auto readNumber = [&](int* out, int limit) {
            int value = 0;
            int digits = 0;
            while (i < pattern.size() && pattern.at(i).isDigit()) {
                value = value * 10 + pattern.at(i).digitValue();
                if (value > limit)
                    return false;
                ++i;
                ++digits;
            }
            *out = digits ? value : -1;
            return true;
        };
        if (!readNumber(&parts->width, MaxWidth))
            return false;
        if (i < pattern.size() && pattern.at(i) == u'.') {
            ++i;
            if (!readNumber(&parts->precision, MaxPrecision))
                return false;
            // A dot with no digits, as in "%.f", means precision 0.
            if (parts->precision < 0)
                parts->precision = 0;
        }
        // A pattern that ends right after its flags or numbers has no conversion letter.
        if (i >= pattern.size())
            return false;
        // The letter is case-insensitive, so "%D" acts as "%d".
        parts->type = pattern.at(i).toLower();
        if (!QStringLiteral("dufnmegsx").contains(parts->type))
            return false;
        ++i;
        literal = &parts->suffix;
    }
    // A pattern holding only literals or "%%" has no conversion and is refused.
    return found;
}

// Inserts the separator before each digit whose count from the right is a multiple of three. For
// "1234567" (n = 7) it is inserted before i = 1 and i = 4, giving "1 234 567" with a space
// separator.
QString groupThousands(const QString& digits, const QString& separator)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits.at(i);
    }
    return out;
}

// Formats the absolute value and adds the sign last, so grouping only ever sees digits.
QString fixed(double value, int precision, const QString& decimalSeparator, const QString* groupSeparator)
{
    QString text = QString::number(std::fabs(value), 'f', precision);
    QString whole = text;
    QString fraction;
    const int dot = text.indexOf(u'.');
    if (dot >= 0) {
        whole = text.left(dot);
        fraction = text.mid(dot + 1);
    }
    // No minus sign on a value that rounds to zero.
    const bool zero = QString(whole + fraction).count(u'0') == whole.size() + fraction.size();
    if (groupSeparator)
        whole = groupThousands(whole, *groupSeparator);
    QString result = fraction.isEmpty() ? whole : whole + decimalSeparator + fraction;
    if (value < 0 && !zero)
        result.prepend(u'-');
    return result;
}

} // namespace

namespace NumberFormat {

// A pattern that does not parse, an infinity or a NaN gives false and leaves out untouched.
bool format(const QString& pattern, double value, bool integral, const QString& decimalSeparator, QString* out)
{
    FormatParts parts;
    if (!parseFormat(pattern, &parts) || !std::isfinite(value))
        return false;
    const QLocale system = QLocale::system();
    const QString decimal = decimalSeparator.isEmpty() ? system.decimalPoint() : decimalSeparator;
    // The system's thousands separator, unless it would read as the decimal separator.
    QString group = system.groupSeparator();
    // When the decimal separator is a comma the group becomes a space; otherwise it becomes a
    // comma.
    if (group == decimal)
        group = decimal == QLatin1String(",") ? QStringLiteral(" ") : QStringLiteral(",");

    QString body;
    switch (parts.type.unicode()) {
    case u'd':
    case u'u': {
        // Only whole values take d, u or x unless the caller says the value is integral; 2.5 with
        // integral false is refused.
        if (!integral && value != std::floor(value))
            return false;
        // The bound keeps the value inside the qlonglong range, so the cast below is defined.
        if (std::fabs(value) >= 9.0e18)
            return false;
        const qlonglong whole = static_cast<qlonglong>(value);
        // The sign is left off the digits so precision zero-pads only the digits: -42 with "%.5d"
        // gives "-00042".
        body = QString::number(whole < 0 ? -whole : whole);
        if (parts.precision > body.size())
            body = body.rightJustified(parts.precision, u'0');
        if (whole < 0)
            body.prepend(u'-');
        break;
    }
    case u'x': {
        if (!integral && value != std::floor(value))
            return false;
        if (std::fabs(value) >= 9.0e18)
            return false;
        body = QString::number(static_cast<qlonglong>(value), 16).toUpper();
        if (parts.precision > body.size())
            body = body.rightJustified(parts.precision, u'0');
        break;
    }
    case u'f':
        // f and the grouped n and m default to two decimals.
        body = fixed(value, parts.precision < 0 ? 2 : parts.precision, decimal, nullptr);
        break;
    case u'n':
    case u'm':
        body = fixed(value, parts.precision < 0 ? 2 : parts.precision, decimal, &group);
        break;
    case u'e': {
        // Precision counts significant digits, so the mantissa gets one decimal fewer: "%.3e" of
        // 1234 gives "1.23E+03". With no precision, 14 decimals are used.
        body = QString::number(value, 'E', parts.precision < 0 ? 14 : qMax(parts.precision - 1, 0));
        body.replace(u'.', decimal);
        break;
    }
    case u'g': {
        // Precision is the number of significant digits, at least 1; the default is 15.
        body = QString::number(value, 'g', parts.precision < 0 ? 15 : qMax(parts.precision, 1));
        body.replace(u'.', decimal);
        break;
    }
    case u's': {
        QLocale locale = system;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        // Precision truncates the text rather than rounding it: "%.3s" of 12345 gives "123".
        body = integral ? QString::number(static_cast<qlonglong>(value)) : locale.toString(value, 'g', 15);
        if (parts.precision >= 0)
            body = body.left(parts.precision);
        break;
    }
    default:
        return false;
    }
    // Width pads with spaces and never cuts; left alignment pads on the right.
    if (parts.width > body.size())
        body = parts.leftAlign ? body.leftJustified(parts.width) : body.rightJustified(parts.width);
    *out = parts.prefix + body + parts.suffix;
    return true;
}

} // namespace NumberFormat

// Text and date formats accept any string.
void DisplayFormat::validate() const
{
    switch (kind) {
    case Kind::Text:
    case Kind::Date:
        return;
    case Kind::Number: {
        // Zero is finite and whole, so this probe fails only when the pattern itself does not
        // parse.
        QString probe;
        if (!NumberFormat::format(format, 0, false, decimalSeparator, &probe)
            && !NumberFormat::format(format, 0, true, decimalSeparator, &probe))
            throw ReportError(QStringLiteral("Неверный числовой формат «%1».").arg(format));
        return;
    }
    case Kind::Boolean:
        // A boolean format needs exactly one comma between its false and true texts.
        if (format.count(u',') != 1)
            throw ReportError(QStringLiteral("Неверный логический формат «%1»: ожидается «ложь,истина».").arg(format));
        return;
    }
}

QString DisplayFormat::apply(const QVariant& value) const
{
    switch (kind) {
    case Kind::Text:
        return ReportValue::toText(value);
    case Kind::Number: {
        double number = 0;
        // Null and non-numeric values are shown as plain text.
        if (value.isNull() || !ReportValue::toNumber(value, &number))
            return ReportValue::toText(value);
        QString text;
        if (NumberFormat::format(format, number, ReportValue::isIntegral(value), decimalSeparator, &text))
            return text;
        // A value the format refuses, such as a fraction under "%d", is also shown as plain text.
        return ReportValue::toText(value);
    }
    case Kind::Boolean: {
        if (value.isNull())
            return QString();
        const int comma = format.indexOf(u',');
        // Without a comma, the whole format is the false text and true shows as empty.
        const QString falseText = comma < 0 ? format : format.left(comma);
        const QString trueText = comma < 0 ? QString() : format.mid(comma + 1);
        double number = 0;
        bool truth = false;
        // A bool is taken as is, a number is true when nonzero, and any other value is true only
        // for the text "true" in any case.
        if (value.typeId() == QMetaType::Bool)
            truth = value.toBool();
        else if (ReportValue::toNumber(value, &number))
            truth = number != 0;
        else
            truth = value.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        return truth ? trueText : falseText;
    }
    case Kind::Date: {
        QDate date;
        if (value.typeId() == QMetaType::QDate)
            date = value.toDate();
        else if (value.typeId() == QMetaType::QDateTime)
            date = value.toDateTime().date();
        else
            date = QDate::fromString(value.toString().trimmed(), Qt::ISODate);
        // A value that yields no valid date is shown as its own text.
        if (!date.isValid())
            return ReportValue::toText(value);
        return format.isEmpty() ? QLocale::system().toString(date, QLocale::ShortFormat) : date.toString(format);
    }
    }
    // Reached only when kind holds a value outside the enum.
    return ReportValue::toText(value);
}
