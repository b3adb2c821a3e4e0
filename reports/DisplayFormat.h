#pragma once

#include <QString>
#include <QVariant>

// How a text object shows the values of its expressions.
//   Text     the value's own text
//   Number   a format of the form "%[-][width][.precision]type" with optional text around it;
//            types d, u, f, n, m, e, g, s, x; n and m group thousands with the system's
//            separator. The decimal separator is the format's own (empty: the system's).
//   Boolean  "false text,true text", as "Нет,Да"
//   Date     a date pattern in Qt's notation ("dd.MM.yyyy"); empty: the system's short form
struct DisplayFormat
{
    enum class Kind { Text, Number, Boolean, Date };

    Kind kind = Kind::Text;
    QString format;
    QString decimalSeparator;

    // Throws ReportError when the format cannot be used, so a template is refused as a whole.
    void validate() const;
    QString apply(const QVariant& value) const;
};

namespace NumberFormat {

// Formats a number with a "%..." format; returns false when the format is not one.
bool format(const QString& pattern, double value, bool integral, const QString& decimalSeparator, QString* out);

} // namespace NumberFormat
