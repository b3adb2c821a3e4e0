#pragma once

#include "catalogue/ProductFields.h"

#include <QString>
#include <QStringList>
#include <functional>

// What the accept check of the product editor needs besides the row itself.
struct ProductCheck
{
    bool IsNew = false;
    QString OldCode; // the code the row had when the editor opened it (not for a new row)
    QString AcquiredRaw; // piece mass for the scale from the last acquisition, empty when none
    double AcquiredAccuracy = 0; // its accuracy, 0 when none
    // The piece mass of an existing row as the editor found it. While its text stays as it was,
    // the row keeps its own piece mass for the scale and accuracy: changing only the name of a
    // product whose piece mass came from the scale must not cut it to the rounded shown text.
    bool HasStored = false;
    QString StoredShown; // PROD_UW_S
    QString StoredForScale; // PROD_UW_R
    QVariant StoredAccuracy; // PROD_UWACC
    // Whether a row of Products.DBF, the off-catalogue row included, holds this code.
    std::function<bool(const QString& code)> codeExists;
};

// Checks the six fields in their order and returns every message, without the line breaks
// that the warning puts before each. On the way it sets what the check sets, errors or not:
// PROD_UW_R and PROD_UWACC from the piece mass (the acquired values when there are any, else
// the typed text and half a unit of its last decimal), "0"/"0"/0 for an empty piece mass, and
// 0 for an empty tare or level.
QStringList validateProduct(ProductFields& row, const ProductCheck& check);

// Half a unit of the last decimal place typed: 0.5 for no decimals, 0.05 for one, and so on.
double typedPieceMassAccuracy(const QString& trimmedText);

// "При заполнении полей допущены следующие ошибки: " followed by each message on its own line,
// each preceded by a carriage return.
QString validationWarningText(const QStringList& messages);
