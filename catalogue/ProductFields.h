#pragma once

#include <QString>
#include <QVariant>

class SnapshotModel;

// One product row as the editor holds it while the operator edits it: the nine columns of
// Products.DBF. A numeric column is null while its input is empty; otherwise it holds the number
// (or, read from a foreign file, whatever the column held).
struct ProductFields
{
    QVariant PROD_ID;
    QString PROD_CODE;
    QString PROD_NAME;
    QString PROD_UW_R;
    QString PROD_UW_S;
    QVariant PROD_UWACC;
    QVariant PROD_PACKW;
    QVariant PROD_WLPAR;
    QVariant PROD_WHPAR;

    // The row of the catalogue list; an empty row when `row` is not one of its rows.
    static ProductFields fromSnapshot(const SnapshotModel& snapshot, int row);
    // Writes the nine columns into a row of the list, changing only those that differ, so the
    // list's views see a change only where there is one.
    void toSnapshot(SnapshotModel& snapshot, int row) const;
    // The columns in the list's field order, for appending the row.
    QVariantList snapshotValues(const SnapshotModel& snapshot) const;
};

// The text form of a numeric column, as its input shows it: the value rounded to 15 significant
// digits and written as the shortest decimal text, in fixed notation, with the system's decimal
// separator and no grouping ("1,5", "999999", "0,0001"). Empty for a null; the text itself, trimmed,
// for a column that holds text.
QString numericTextForm(const QVariant& value);
QString numericTextForm(double value);

// The numeric value of a column; false when it holds no number (null, or text that is not one).
bool numericValue(const QVariant& value, double* number);

// Reads a number as the operator types it: blanks around it, an optional sign, digits and at most
// one decimal separator, which must be the system's. So under a comma locale "12,35" is a number
// and "12.35" is not. No exponent, no grouping.
bool parseNumberText(const QString& text, double* number);

// The count of characters after the first occurrence of the system's decimal separator; 0 when
// the text has none.
int decimalsAfterSeparator(const QString& text);
