/*
 * Converts raw model values into typed cells, adds footer totals and formats numbers for the
 * writers. The QVariant type that cellValue gives each cell is what the CSV and XLSX writers
 * switch on. addTotals relies on those types to choose between whole and decimal sums.
 * withoutNoise and numberText keep the digits written to a file short and stable.
 */
#include "export/ExportTable.h"

#include <QDate>
#include <QLocale>

#include <cmath>

namespace Export {

namespace {

QDate dateOf(const QVariant& raw)
{
    // A date may come as a QDate, a QDateTime, or text in ISO form or as eight packed digits.
    // Anything else gives an invalid date.
    if (raw.metaType().id() == QMetaType::QDate)
        return raw.toDate();
    if (raw.metaType().id() == QMetaType::QDateTime)
        return raw.toDateTime().date();
    const QString text = raw.toString().trimmed();
    QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
    return date;
}

} // namespace

QVariant cellValue(const QVariant& raw, Kind kind)
{
    // A null value is an empty cell, whatever the kind.
    if (raw.isNull())
        return {};
    const QString text = raw.toString();
    switch (kind) {
    case Kind::Text:
        return text;
    case Kind::Integer: {
        bool ok = false;
        const qlonglong number = raw.toLongLong(&ok);
        // A Double with a fraction is kept as a double, not cut down. Its whole-number conversion
        // differs from the double, so the double is returned.
        if (ok && raw.metaType().id() == QMetaType::Double && raw.toDouble() != double(number))
            return raw.toDouble();
        // Text that is not a number stays as text. Blank text becomes an empty cell.
        return ok ? QVariant(number) : (text.trimmed().isEmpty() ? QVariant() : QVariant(text));
    }
    case Kind::Decimal: {
        bool ok = false;
        const double number = raw.toDouble(&ok);
        // Non-finite values and unreadable text keep their text.
        return ok && std::isfinite(number) ? QVariant(withoutNoise(number))
                                           : (text.trimmed().isEmpty() ? QVariant() : QVariant(text));
    }
    case Kind::decimalText: {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return {};
        QString plain = trimmed;
        // Either separator is read: "2,51" becomes "2.51". The C locale parses it, so the system
        // locale has no effect. Text that cannot be read is kept as it was, untrimmed.
        plain.replace(u',', u'.');
        bool ok = false;
        const double number = QLocale::c().toDouble(plain, &ok);
        return ok && std::isfinite(number) ? QVariant(number) : QVariant(text);
    }
    case Kind::Date: {
        const QDate date = dateOf(raw);
        return date.isValid() ? QVariant(date) : (text.trimmed().isEmpty() ? QVariant() : QVariant(text));
    }
    case Kind::OperationType: {
        bool ok = false;
        const int type = raw.toInt(&ok);
        // Only 1 and 2 get captions. Any other value keeps its text; for example, 3 stays "3".
        if (ok && type == 1)
            return QStringLiteral("Приход");
        if (ok && type == 2)
            return QStringLiteral("Расход");
        return text.trimmed().isEmpty() ? QVariant() : QVariant(text);
    }
    }
    // Reached only when kind holds a value outside the enum.
    return text;
}

void addTotals(Table& table, const Totals& totals)
{
    // Every column gets a null slot, so columns without a total are written empty.
    table.totals = QVariantList(table.columns.size());
    if (totals.countColumn >= 0 && totals.countColumn < table.columns.size())
        table.totals[totals.countColumn] = QStringLiteral("Всего: %1").arg(table.rows.size());
    for (int column : totals.sumColumns) {
        if (column < 0 || column >= table.columns.size())
            continue;
        qlonglong whole = 0;
        double sum = 0;
        bool decimal = false;
        // Text and null cells are skipped. Whole numbers and doubles are added separately so the
        // whole sum stays exact.
        for (const QVariantList& row : table.rows) {
            const QVariant& value = row.value(column);
            if (value.metaType().id() == QMetaType::LongLong) {
                whole += value.toLongLong();
            } else if (value.metaType().id() == QMetaType::Double) {
                sum += value.toDouble();
                decimal = true;
            }
        }
        // A Decimal column always gets a double total, even when every value is whole. For
        // example, 3 + 4 in an Integer column give qlonglong 7, but 1 + 0.5 gives 1.5 in any
        // column.
        if (decimal || table.columns[column].kind == Kind::Decimal) {
            table.totals[column] = withoutNoise(sum + double(whole));
        } else {
            table.totals[column] = whole;
        }
    }
}

double withoutNoise(double value)
{
    // The value goes through text with 15 significant digits and back. For example, 1.1 + 2.2 =
    // 3.3000000000000003 becomes 3.3.
    return QString::number(value, 'g', 15).toDouble();
}

QString numberText(double value, int decimals)
{
    // The 'f' format never uses an exponent, and shortest precision gives 0.423, not its long
    // binary expansion. For example, numberText(7, 3) goes "7" → "7." → "7.000".
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (decimals > 0) {
        int point = text.indexOf(u'.');
        if (point < 0) {
            text += u'.';
            point = text.size() - 1;
        }
        const int have = text.size() - point - 1;
        if (have < decimals)
            text += QString(decimals - have, u'0');
    }
    return text;
}

} // namespace Export
