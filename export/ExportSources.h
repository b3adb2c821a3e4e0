#pragma once

#include "export/ExportTable.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

class Database;
class QAbstractItemModel;

// What each export holds and where it comes from: the columns of the three grids (the summary
// with its totals, the weighings of one product, the catalogue) and of the journal, filled
// from the grids' models in the order they show or from the same statements the windows run.
namespace ExportSources {

// One column of an export: the field it reads, how it is written and what its grid's footer
// shows under it.
struct FieldColumn
{
    enum Total { NoTotal, RowCount, Sum };
    QString field;
    Export::Column column;
    Total total = NoTotal;
};

QList<FieldColumn> summaryColumns();
QList<FieldColumn> detailColumns();
QList<FieldColumn> catalogueColumns();
QList<FieldColumn> journalColumns();

// The rows of a model in its own order; columnOf gives the model column of a field (-1: none,
// the cells stay empty).
Export::Table fromModel(const QAbstractItemModel& model,
                        const std::function<int(const QString&)>& columnOf,
                        const QList<FieldColumn>& columns,
                        const QString& sheetName);

// The totals row of the columns' footers ("Всего: <rows>", sums); the table is one fromModel made
// with the same columns.
void addTotals(Export::Table& table, const QList<FieldColumn>& columns);

// What the command-line exporter reads, through the given connection.
struct Period
{
    QDate from; // invalid: from the first weighing
    QDate to; // invalid: up to the last one
    int operType = 0; // 1 "Приход", 2 "Расход", 0 both
    bool allRows = false; // cancelled rows too
};

// Every weighing of the period, one row each, with the product's name from the catalogue (empty
// when the product has been deleted since), by date, time and number.
Export::Table journal(Database& database, const Period& period);
// The summary per product as the reports window computes it, with the operation type as a
// column; both types one after the other when none is chosen. Totals only for one type.
Export::Table summary(Database& database, const Period& period);
// The catalogue as the catalogue window lists it, by name.
Export::Table catalogue(Database& database);

// The journal statement, for the reader of the code and for tests.
QString journalStatement(const Period& period);

} // namespace ExportSources
