/*
 * Builds the Export::Table of each export. The column lists pair each table field with its header,
 * kind, display settings and footer total. fromModel reads a model's rows through such a list and
 * converts each raw value with cellValue. journal, summary and catalogue run their statements,
 * take the rows as a SnapshotModel or a ReportQuery's model, and pass them to fromSnapshot, which
 * finds columns by field name. addTotals turns the lists' total markers into the column positions
 * Export::addTotals needs.
 */
#include "export/ExportSources.h"

#include "catalogue/CatalogueText.h"
#include "data/Database.h"
#include "data/SnapshotModel.h"
#include "reports/ReportQuery.h"
#include "reports/ReportStatements.h"

#include <QAbstractItemModel>

namespace ExportSources {

using Export::Column;
using Export::Kind;

namespace {

// Shorthands for FieldColumn. text and of show no decimals, integer can switch grouping off, and
// decimal sets the decimals shown. Every column starts with NoTotal.
FieldColumn text(const char* field, const QString& header)
{
    return {QLatin1String(field), Column {header, Kind::Text, 0, true}};
}
FieldColumn integer(const char* field, const QString& header, bool grouping = true)
{
    return {QLatin1String(field), Column {header, Kind::Integer, 0, grouping}};
}
FieldColumn decimal(const char* field, const QString& header, int decimals)
{
    return {QLatin1String(field), Column {header, Kind::Decimal, decimals, true}};
}
FieldColumn of(const char* field, const QString& header, Kind kind)
{
    return {QLatin1String(field), Column {header, kind, 0, true}};
}
// Takes the column by value and returns the changed copy, so it can wrap a helper's result inline.
FieldColumn withTotal(FieldColumn column, FieldColumn::Total total)
{
    column.total = total;
    return column;
}

// Dates beyond any weighing stand for an open end of the period.
QDate fromDate(const Period& period)
{
    // With these bounds the statements always receive both :DateS and :DateE, whether or not the
    // period is open.
    return period.from.isValid() ? period.from : QDate(1, 1, 1);
}
QDate toDate(const Period& period)
{
    return period.to.isValid() ? period.to : QDate(9999, 12, 31);
}

Export::Table fromSnapshot(const SnapshotModel& snapshot, const QList<FieldColumn>& columns, const QString& sheet)
{
    // The lambda holds snapshot by reference. It is only called inside fromModel, while snapshot
    // still exists.
    return fromModel(
        snapshot, [&snapshot](const QString& field) { return snapshot.fieldIndex(field); }, columns, sheet);
}

} // namespace

QList<FieldColumn> summaryColumns()
{
    // The order here is the column order in the file. summary inserts the operation type at index
    // 2 before reading rows or computing totals.
    return {text("PROD_CODE", QStringLiteral("PLU")),
            withTotal(text("PROD_NAME", QStringLiteral("Наименование товара")), FieldColumn::RowCount),
            withTotal(integer("QUANT", QStringLiteral("Кол-во, шт.")), FieldColumn::Sum),
            withTotal(decimal("WEIGHT_TOT", QStringLiteral("Масса, кг"), 3), FieldColumn::Sum)};
}

QList<FieldColumn> detailColumns()
{
    return {withTotal(of("OPER_DATE", QStringLiteral("Дата"), Kind::Date), FieldColumn::RowCount),
            text("OPER_TIME", QStringLiteral("Время")),
            withTotal(integer("QUANT", QStringLiteral("Кол-во, шт.")), FieldColumn::Sum),
            withTotal(decimal("WEIGHT_TOT", QStringLiteral("Масса, кг"), 3), FieldColumn::Sum),
            integer("IS_CANCEL", QStringLiteral("Удален"))};
}

QList<FieldColumn> catalogueColumns()
{
    return {text("PROD_CODE", QStringLiteral("Код (PLU)")),
            text("PROD_NAME", QStringLiteral("Наименование")),
            of("PROD_UW_S", QStringLiteral("Масса шт., г"), Kind::decimalText),
            decimal("PROD_PACKW", QStringLiteral("Масса тары, кг"), 3),
            integer("PROD_WLPAR", QStringLiteral("Нижний уровень, шт.")),
            integer("PROD_WHPAR", QStringLiteral("Верхний уровень, шт."))};
}

QList<FieldColumn> journalColumns()
{
    // Grouping is off for LOG_ID, so XLSX shows a number such as 12345 as 12345, not 12,345.
    return {integer("LOG_ID", QStringLiteral("Номер"), false),
            of("OPER_DATE", QStringLiteral("Дата"), Kind::Date),
            text("OPER_TIME", QStringLiteral("Время")),
            text("PROD_CODE", QStringLiteral("PLU")),
            text("PROD_NAME", QStringLiteral("Наименование товара")),
            of("OPER_TYPE", QStringLiteral("Операция"), Kind::OperationType),
            integer("QUANT", QStringLiteral("Кол-во, шт.")),
            decimal("WEIGHT_TOT", QStringLiteral("Масса, кг"), 3),
            of("WEIGHT_US", QStringLiteral("Масса шт., г"), Kind::decimalText),
            integer("IS_CANCEL", QStringLiteral("Удален"))};
}

Export::Table fromModel(const QAbstractItemModel& model,
                        const std::function<int(const QString&)>& columnOf,
                        const QList<FieldColumn>& columns,
                        const QString& sheetName)
{
    Export::Table table;
    table.sheetName = sheetName;
    QList<int> sources;
    for (const FieldColumn& c : columns) {
        table.columns << c.column;
        // A field the model lacks gives -1, and every cell of that column stays null instead of
        // causing an error.
        sources << columnOf(c.field);
    }
    table.rows.reserve(size_t(model.rowCount()));
    for (int row = 0; row < model.rowCount(); ++row) {
        QVariantList values;
        for (int c = 0; c < columns.size(); ++c) {
            // EditRole is requested so that cellValue works from the model's edit value rather
            // than its formatted display text.
            const QVariant raw = sources[c] >= 0 ? model.data(model.index(row, sources[c]), Qt::EditRole) : QVariant();
            values << Export::cellValue(raw, columns[c].column.kind);
        }
        table.rows.push_back(values);
    }
    return table;
}

void addTotals(Export::Table& table, const QList<FieldColumn>& columns)
{
    Export::Totals totals;
    // c counts positions in columns, which must line up with table.columns one for one. If two
    // columns are marked RowCount, the later one wins.
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].total == FieldColumn::RowCount)
            totals.countColumn = c;
        else if (columns[c].total == FieldColumn::Sum)
            totals.sumColumns << c;
    }
    Export::addTotals(table, totals);
}

QString journalStatement(const Period& period)
{
    // One name per code, so a catalogue that holds a code twice never doubles a weighing; a
    // weighing whose product is gone keeps its row with the name empty.
    QString statement = QStringLiteral(
        "select pl.LOG_ID, pl.OPER_DATE, pl.OPER_TIME, pl.PROD_CODE, pr.PROD_NAME, pl.OPER_TYPE,\r\n"
        "       pl.QUANT, pl.WEIGHT_TOT, pl.WEIGHT_US, pl.IS_CANCEL\r\n"
        "  from Protocol.DBF pl\r\n"
        "  left join (select PROD_CODE, min(PROD_NAME) as PROD_NAME from Products.DBF group by PROD_CODE) pr\r\n"
        "    on (pr.PROD_CODE = pl.PROD_CODE)\r\n"
        "  where (pl.OPER_DATE>=:DateS)\r\n"
        "    and (pl.OPER_DATE<=:DateE)\r\n");
    // Without allRows, only rows with IS_CANCEL = 0 are kept.
    if (!period.allRows)
        statement += QStringLiteral("    and (pl.IS_CANCEL = 0)\r\n");
    // The condition and its parameter in journal both depend on operType != 0, so the statement
    // and its params always match.
    if (period.operType != 0)
        statement += QStringLiteral("    and (pl.OPER_TYPE = :OPER_TYPE)\r\n");
    // LOG_ID as the last key gives weighings with the same date and time a fixed order.
    statement += QStringLiteral("  order by pl.OPER_DATE, pl.OPER_TIME, pl.LOG_ID");
    return statement;
}

Export::Table journal(Database& database, const Period& period)
{
    SqlParams params = {{QStringLiteral("DateS"), fromDate(period)}, {QStringLiteral("DateE"), toDate(period)}};
    if (period.operType != 0)
        params.push_back({QStringLiteral("OPER_TYPE"), period.operType});
    QSqlQuery query = database.exec(journalStatement(period), params);
    SnapshotModel rows;
    // The query's rows are copied into the SnapshotModel, and fromSnapshot then reads them by
    // field name.
    rows.load(query);
    return fromSnapshot(rows, journalColumns(), QStringLiteral("Журнал"));
}

Export::Table summary(Database& database, const Period& period)
{
    QList<FieldColumn> columns = summaryColumns();
    // The type column goes between the name and the quantity. Totals later use this same list, so
    // their positions match the table.
    columns.insert(2, of("OPER_TYPE", QStringLiteral("Операция"), Kind::OperationType));
    Export::Table result;
    // With no type chosen, the report runs twice, type 1 and then type 2, and the rows are joined.
    // For example, 3 products with type 1 and 2 with type 2 give 5 rows.
    const QList<int> types = period.operType != 0 ? QList<int> {period.operType} : QList<int> {1, 2};
    for (int type : types) {
        ReportQuery query;
        query.lines = ReportStatements::sumReportLines();
        ReportStatements::setActiveOnly(query.lines, !period.allRows, true);
        query.setParam(QStringLiteral("DateS"), fromDate(period));
        query.setParam(QStringLiteral("DateE"), toDate(period));
        query.setParam(QStringLiteral("OPER_TYPE"), type);
        query.open(database);
        Export::Table part = fromSnapshot(*query.model(), columns, QStringLiteral("Сводка"));
        // The first part brings the columns and the sheet name. Later parts add only their rows,
        // which have the same columns.
        if (result.columns.isEmpty())
            result = std::move(part);
        else
            result.rows.insert(result.rows.end(), part.rows.begin(), part.rows.end());
    }
    // When both types are in one table, no totals row is added. Only a single type gets "Всего"
    // and sums.
    if (types.size() == 1)
        addTotals(result, columns);
    return result;
}

Export::Table catalogue(Database& database)
{
    // The window's own catalogue statement is used, so the export lists the same rows in the same
    // order.
    QSqlQuery query = database.exec(CatalogueText::qryProductsSql());
    SnapshotModel rows;
    rows.load(query);
    return fromSnapshot(rows, catalogueColumns(), QStringLiteral("Товары"));
}

} // namespace ExportSources
