#pragma once

#include "scale/ParameterReply.h"
#include "scale/ProductParams.h"

#include <QString>

class SnapshotModel;

// The product the weighing window weighs, held as the window keeps it: the catalogue's texts
// (or those the scale reported after a change on its own keyboard), the piece mass both as a
// number and as its two texts, and the accuracy as a number.
struct WeighingProduct
{
    QString Code; // "000000" once taken over from the scale as a new product
    QString Name;
    double PieceMass = 0; // grams
    QString PieceMassForScale; // three decimals; written to WEIGHT_UR
    QString PieceMassShown; // rounded by the accuracy; shown and written to WEIGHT_US
    double Accuracy = 0; // grams; written to WEIGHT_ACC
    QString Tare; // kilograms; empty for none
    QString LowerLevel; // pieces; empty for none
    QString UpperLevel;

    static inline const QString NewProductCode = QStringLiteral("000000");
    static inline const QString NewProductName = QStringLiteral("Неизвестный товар");

    // The catalogue's row: code and name as they stand, the other texts trimmed. A piece mass
    // for the scale that is not a number throws AppError.
    static WeighingProduct fromCatalogue(const SnapshotModel& products, int row);

    // The six values of the parameter load. The piece mass goes as its three-decimal text, so
    // it reaches the scale exactly as the scale reported it or the catalogue holds it.
    ProductParams params() const;

    // The values of a parameter reply; with asNewProduct the code and name of a product that is
    // not in the catalogue as well.
    void takeOver(const ParameterReply& reply, bool asNewProduct);
};

// Whether a tare text (kilograms; empty is 0) is above a model's tare limit. Compared in the
// scale's units (ten-thousandths of a kilogram), so a tare equal to the limit never counts as
// above it through a binary fraction. A tare that is not a number counts as above any limit:
// it cannot be loaded as it stands.
bool tareAboveLimit(const QString& tare, double limitKg);
