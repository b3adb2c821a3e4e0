#include "app/MyStrLib.h"

#include "app/AppError.h"

#include <QLocale>
#include <cmath>

QString ZeroPad(long long value, int width)
{
    const bool negative = value < 0;
    // Through unsigned arithmetic so the smallest value has a magnitude as well.
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    QString digits = QString::number(magnitude);
    const int wanted = width - (negative ? 1 : 0);
    if (digits.size() < wanted)
        digits.prepend(QString(wanted - digits.size(), QLatin1Char('0')));
    return negative ? QLatin1Char('-') + digits : digits;
}

QChar decimalSeparator()
{
    const QString sep = QLocale::system().decimalPoint();
    return sep.isEmpty() ? QLatin1Char('.') : sep.at(0);
}

namespace {

QLocale numberLocale(bool grouped)
{
    QLocale locale = QLocale::system();
    QLocale::NumberOptions options = locale.numberOptions();
    if (grouped)
        options &= ~QLocale::OmitGroupSeparator;
    else
        options |= QLocale::OmitGroupSeparator;
    locale.setNumberOptions(options);
    return locale;
}

// "-0,000" reads as a fault; a value that rounds to zero is shown without its sign.
double withoutNegativeZero(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    if (std::fabs(value) * scale < 0.5)
        return 0.0;
    return value;
}

} // namespace

QString FormatFixed(double value, int decimals)
{
    return numberLocale(false).toString(withoutNegativeZero(value, decimals), 'f', decimals);
}

QString formatGrouped(double value, int decimals)
{
    return numberLocale(true).toString(withoutNegativeZero(value, decimals), 'f', decimals);
}

QString floatToStr(double value)
{
    if (value == 0.0)
        return QStringLiteral("0");
    // Plain digits for every value a field of ours can hold (counts up to 999999 and beyond,
    // masses, piece masses); an exponent only for magnitudes no operator types.
    const double magnitude = std::fabs(value);
    const char form = magnitude >= 1e-9 && magnitude < 1e15 ? 'f' : 'g';
    return numberLocale(false).toString(value, form, QLocale::FloatingPointShortest);
}

bool tryStrToFloat(const QString& text, double* value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const QChar own = decimalSeparator();
    const QChar other = own == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');

    // Build the plain C form ("-12.5e3") and check its shape by hand, so no grouping, no
    // blanks inside and no second separator slip through a lenient converter.
    QByteArray plain;
    plain.reserve(t.size());
    bool seenSeparator = false;
    bool seenDigit = false;
    bool seenExponent = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            seenDigit = true;
            plain.append(char(c.unicode()));
        } else if ((c == QLatin1Char('+') || c == QLatin1Char('-'))
                   && (i == 0 || t.at(i - 1) == QLatin1Char('e') || t.at(i - 1) == QLatin1Char('E'))) {
            plain.append(char(c.unicode()));
        } else if ((c == own || c == other) && !seenSeparator && !seenExponent) {
            seenSeparator = true;
            plain.append('.');
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && seenDigit && !seenExponent) {
            seenExponent = true;
            seenDigit = false;
            plain.append('e');
        } else {
            return false;
        }
    }
    if (!seenDigit)
        return false;
    bool ok = false;
    const double number = QLocale::c().toDouble(QString::fromLatin1(plain), &ok);
    if (!ok || !std::isfinite(number))
        return false;
    *value = number;
    return true;
}

double strToFloat(const QString& text)
{
    double value = 0.0;
    if (!tryStrToFloat(text, &value))
        throw AppError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid floating point value"));
    return value;
}

double strToFloatDef(const QString& text, double defaultValue)
{
    double value = 0.0;
    return tryStrToFloat(text, &value) ? value : defaultValue;
}
