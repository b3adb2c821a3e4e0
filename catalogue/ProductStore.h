#pragma once

#include "catalogue/ProductFields.h"
#include "data/Database.h"

// The product editor's statements on Products.DBF. Each throws AppError when its statement
// fails; the table is then as it was.
namespace ProductStore {

// Whether any row of the table, the off-catalogue row included, holds the code.
bool codeExists(Database& db, const QString& code);

// max(PROD_ID) + 1; 1 for a table without rows.
qint64 NextProductId(Database& db);

// The parameters of the insert (IsNew) or of the update, in the order of its parameter list. Each
// takes the text form of the row's column of its name: a text parameter the text itself, a
// numeric one the number it reads as; an empty text form gives the number 0.
SqlParams commandParams(const ProductFields& row, bool IsNew);

// Runs the update of the row, or (IsNew) the insert with PROD_ID = max(PROD_ID) + 1 taken in the
// same step under the table's write lock. Returns the PROD_ID written.
qint64 WriteProduct(Database& db, const ProductFields& row, bool IsNew);

} // namespace ProductStore
