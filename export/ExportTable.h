#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

// A table on its way to a file: typed columns, rows of values and an optional totals row. The
// writers take it as it is; the builders (ExportSources) fill it from the grids and statements.
namespace Export {

enum class Kind {
    Text,
    Integer,
    Decimal, // a stored number
    decimalText, // a number kept as text in the tables ("2,51" or "2.51"), written as a number
    Date,
    OperationType, // 1 "Приход", 2 "Расход"
};

struct Column
{
    QString header;
    Kind kind = Kind::Text;
    int decimals = 0; // decimals shown for Decimal (a longer value keeps all its digits)
    bool grouping = true; // thousands grouped in the spreadsheet's display (not for codes)
};

struct Table
{
    QString sheetName;
    QList<Column> columns;
    // Values as cellValue() makes them: QString, qlonglong, double, QDate or null (empty cell).
    std::vector<QVariantList> rows;
    QVariantList totals; // empty when the table has no totals row
};

// A stored value as a cell of a column of the kind: a number of an Integer or Decimal column, a
// date of a Date column, the caption of an operation type. A value that does not fit its kind
// is kept as its text, so nothing read from the tables is dropped; an empty value is null.
QVariant cellValue(const QVariant& raw, Kind kind);

// The totals row the grids show in their footers: "Всего: <rows>" in one column and the sums of
// others; a sum of decimals is freed of the binary rounding noise of the addition.
struct Totals
{
    int countColumn = -1;
    QList<int> sumColumns;
};
void addTotals(Table& table, const Totals& totals);

// The value without the noise of binary arithmetic (a sum of 0.1 and 0.2 is 0.3): rounded to the
// 15 significant digits a double always holds, more than any stored number has.
double withoutNoise(double value);

// The text of a number as written to a file: the shortest text that reads back as the same
// value, at least `decimals` decimals, '.' as the separator and no grouping.
QString numberText(double value, int decimals);

} // namespace Export
