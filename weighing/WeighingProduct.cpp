/*
 * Builds the weighed product from a catalogue row, turns it into the scale's parameter load, takes
 * over a scale's parameter reply, and checks a tare text against a model's limit. fromCatalogue
 * reads every field as text through fieldText, and params() passes those texts on unchanged. So
 * the scale gets exactly what the catalogue or the scale's last reply held.
 */
#include "weighing/WeighingProduct.h"

#include "app/MyStrLib.h"
#include "data/SnapshotModel.h"
#include "scale/ScaleCommands.h"

#include <cmath>

namespace {

// A field as the catalogue shows it: numbers in their shortest form with the system's
// separator, an empty field as an empty text.
QString fieldText(const SnapshotModel& products, int row, const QString& field)
{
    const QVariant value = products.value(row, field);
    // A null field gives an empty text, which the tare and level fields treat as none.
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return floatToStr(value.toDouble());
    default:
        return value.toString();
    }
}

} // namespace

WeighingProduct WeighingProduct::fromCatalogue(const SnapshotModel& products, int row)
{
    WeighingProduct p;
    p.Code = fieldText(products, row, QStringLiteral("PROD_CODE"));
    p.Name = fieldText(products, row, QStringLiteral("PROD_NAME"));
    p.PieceMassShown = fieldText(products, row, QStringLiteral("PROD_UW_S")).trimmed();
    p.Tare = fieldText(products, row, QStringLiteral("PROD_PACKW")).trimmed();
    p.LowerLevel = fieldText(products, row, QStringLiteral("PROD_WLPAR")).trimmed();
    p.UpperLevel = fieldText(products, row, QStringLiteral("PROD_WHPAR")).trimmed();

    const QString forScale = fieldText(products, row, QStringLiteral("PROD_UW_R")).trimmed();
    // With no piece mass for the scale, the load still carries one: the text "0".
    if (!forScale.isEmpty()) {
        p.PieceMass = strToFloat(forScale);
        p.PieceMassForScale = forScale;
    } else {
        p.PieceMass = 0;
        p.PieceMassForScale = QStringLiteral("0");
    }

    const QString accuracy = fieldText(products, row, QStringLiteral("PROD_UWACC")).trimmed();
    p.Accuracy = accuracy.isEmpty() ? 0 : strToFloatDef(accuracy, 0);
    return p;
}

ProductParams WeighingProduct::params() const
{
    ProductParams params;
    params.Code = Code;
    params.PieceMass = PieceMassForScale;
    // Accuracy is the only value kept as a number, so it is turned back into text here.
    params.Accuracy = ProductParams::decimalText(Accuracy);
    params.LowerLevel = LowerLevel;
    params.UpperLevel = UpperLevel;
    params.Tare = Tare;
    return params;
}

void WeighingProduct::takeOver(const ParameterReply& reply, bool asNewProduct)
{
    // Without asNewProduct the catalogue's code and name stay, and only the measured values
    // change.
    if (asNewProduct) {
        Code = NewProductCode;
        Name = NewProductName;
    }
    Accuracy = reply.Accuracy;
    PieceMass = reply.PieceMass;
    PieceMassForScale = reply.PieceMassForScale;
    PieceMassShown = reply.PieceMassShown;
    LowerLevel = reply.LowerLevelText;
    UpperLevel = reply.UpperLevelText;
    Tare = reply.TareText;
}

bool tareAboveLimit(const QString& tare, double limitKg)
{
    // The text becomes whole ten-thousandths of a kilogram, so the limit is rounded to the same
    // units. For example, a limit of 1.5 kg gives llround(15000.0) = 15000, and a tare of exactly
    // 1.5 is not above it.
    const std::optional<qint64> units = ScaleCommands::ScaleDecimalText(tare, 4);
    if (!units)
        return true;
    return *units > std::llround(limitKg * 10000);
}
