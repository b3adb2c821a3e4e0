/*
 * Builds and runs the product editor's statements on Products.DBF through Database: a code lookup,
 * the next id, and the insert or update of one product. commandParams turns a ProductFields row
 * into named parameters, and WriteProduct runs them, taking the new id inside a write transaction
 * when inserting.
 */
#include "catalogue/ProductStore.h"

#include "app/AppError.h"
#include "catalogue/ProductEditorText.h"

#include <QSqlQuery>
#include <cmath>

namespace ProductStore {

namespace {

QVariant textParam(const QString& text)
{
    // An empty text is bound as the number 0.0, not as an empty string.
    if (text.isEmpty())
        return 0.0;
    return text;
}

QVariant numberParam(const QVariant& column)
{
    const QString text = numericTextForm(column);
    if (text.isEmpty())
        return 0.0;
    double value = 0;
    // Text that does not read as a number throws AppError quoting that text.
    if (!numericValue(column, &value))
        throw AppError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid floating point value"));
    return value;
}

QVariant integerParam(const QVariant& column)
{
    const QVariant value = numberParam(column);
    // Rounds to the nearest whole number with halves away from zero, so 2.5 becomes 3.
    return qint64(std::llround(value.toDouble()));
}

} // namespace

bool codeExists(Database& db, const QString& code)
{
    QSqlQuery qryTemp = db.exec(ProductEditorText::codeQuerySql(code));
    // Only whether a first row exists matters; finish releases the query.
    const bool found = qryTemp.next();
    qryTemp.finish();
    return found;
}

qint64 NextProductId(Database& db)
{
    QSqlQuery qryTemp = db.exec(ProductEditorText::maxIdSql());
    qint64 maxId = 0;
    if (qryTemp.next()) {
        const QVariant value = qryTemp.value(0);
        // A NULL maximum, as on a table without rows, counts as 0, so the first id is 1.
        maxId = value.isNull() ? 0 : qint64(std::llround(value.toDouble()));
    }
    qryTemp.finish();
    return maxId + 1;
}

SqlParams commandParams(const ProductFields& row, bool IsNew)
{
    SqlParams params;
    // PROD_ID is the first parameter of the insert and the last of the update, following each
    // statement's parameter list.
    if (IsNew)
        params.push_back({QStringLiteral("PROD_ID"), integerParam(row.PROD_ID)});
    params.push_back({QStringLiteral("PROD_CODE"), textParam(row.PROD_CODE)});
    params.push_back({QStringLiteral("PROD_NAME"), textParam(row.PROD_NAME)});
    params.push_back({QStringLiteral("PROD_UW_R"), textParam(row.PROD_UW_R)});
    params.push_back({QStringLiteral("PROD_UW_S"), textParam(row.PROD_UW_S)});
    params.push_back({QStringLiteral("PROD_UWACC"), numberParam(row.PROD_UWACC)});
    params.push_back({QStringLiteral("PROD_PACKW"), numberParam(row.PROD_PACKW)});
    params.push_back({QStringLiteral("PROD_WLPAR"), numberParam(row.PROD_WLPAR)});
    params.push_back({QStringLiteral("PROD_WHPAR"), numberParam(row.PROD_WHPAR)});
    if (!IsNew)
        params.push_back({QStringLiteral("PROD_ID"), integerParam(row.PROD_ID)});
    return params;
}

qint64 WriteProduct(Database& db, const ProductFields& row, bool IsNew)
{
    if (!IsNew) {
        const SqlParams params = commandParams(row, IsNew);
        db.exec(ProductEditorText::comUpdProdSql(), params);
        // The update's last parameter is PROD_ID, so this returns the id as it was bound.
        return params.back().value.toLongLong();
    }
    // The new id is max(PROD_ID) + 1 read under the table's write lock and written before the lock
    // is let go, so two programs adding products at once never give two of them one id.
    Database::WriteTransaction transaction(db, QStringLiteral("Products.DBF"));
    ProductFields written = row;
    const qint64 id = NextProductId(db);
    written.PROD_ID = id;
    db.exec(ProductEditorText::comInsProdSql(), commandParams(written, IsNew));
    // If any step above throws, the transaction is left without this commit.
    transaction.commit();
    return id;
}

} // namespace ProductStore
