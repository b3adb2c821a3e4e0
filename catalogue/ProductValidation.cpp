/*
 * Checks the product editor's fields in a fixed order and collects one message per failing check.
 * Along the way it prepares the row for storage: it trims blanks from the piece mass, writes 0 for
 * empty numbers, and takes the scale value and accuracy from an acquisition, the stored values or
 * the typed text. validationWarningText then joins the messages under a header for the warning
 * box.
 */
#include "catalogue/ProductValidation.h"

#include "app/MyStrLib.h"
#include "catalogue/ProductEditorText.h"

#include <cmath>

namespace {

QString label(const char* name)
{
    return QLatin1Char('"') + QString::fromUtf8(name) + QLatin1Char('"');
}

bool onlyDigits(const QString& text)
{
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // An empty text does not count as all digits.
    return !text.isEmpty();
}

// The checks of a comparator level; the upper level words its "below zero" message its own way.
void checkLevel(QVariant& column, const QString& name, const QString& belowZero, QStringList& messages)
{
    const QString text = numericTextForm(column).trimmed();
    if (text.isEmpty()) {
        // An empty level is stored as the integer 0 and gives no message.
        column = 0LL;
        return;
    }
    double value = 0;
    // At most one message per level, from the first failing check in this order: not a number,
    // below zero, above 999999, has decimals.
    if (!numericValue(column, &value))
        messages << name + QStringLiteral(" должен быть числом");
    else if (value < 0)
        messages << name + belowZero;
    else if (value > 999999)
        messages << name + QStringLiteral(" должен быть меньше или равен 999999 шт.");
    else if (decimalsAfterSeparator(text) > 0)
        messages << name + QStringLiteral(" должен быть целым числом");
}

} // namespace

double typedPieceMassAccuracy(const QString& trimmedText)
{
    // Example: "12.34" has two decimals, so the accuracy is 0.5 × 10^-2 = 0.005.
    return 0.5 * std::pow(10.0, -decimalsAfterSeparator(trimmedText));
}

QStringList validateProduct(ProductFields& row, const ProductCheck& check)
{
    QStringList messages;
    const QString sep = QString(decimalSeparator());

    // 1. Code, taken as it stands.
    const QString code = row.PROD_CODE;
    const QString codeLabel = label("Код товара");
    // An empty code gives only the "must be filled" message; a filled one may collect several.
    if (code.isEmpty()) {
        messages << codeLabel + QStringLiteral(" должен быть заполнено");
    } else {
        if (code.size() != 6)
            messages << codeLabel + QStringLiteral(" должен состоять ровно из 6 цифр");
        // Decimal digits only: a sign or a blank would pass an integer conversion but is no code.
        if (!onlyDigits(code))
            messages << codeLabel + QStringLiteral(" должен быть целым числом");
        // The duplicate lookup runs only for a new row or a changed code, so an existing row
        // keeping its code does not find itself; without a codeExists function it is skipped.
        if ((check.IsNew || code != check.OldCode) && check.codeExists && check.codeExists(code))
            messages << QStringLiteral("Товар с таким кодом уже существует");
    }

    // 2. Name.
    if (row.PROD_NAME.isEmpty())
        messages << label("Наименование") + QStringLiteral(" должно быть заполнено");

    // 3. Piece mass.
    const QString pieceMass = row.PROD_UW_S.trimmed();
    const QString pieceLabel = label("Масса штуки");
    if (!pieceMass.isEmpty()) {
        double value = 0;
        // As with the levels, a piece mass gets at most one message.
        if (!parseNumberText(pieceMass, &value))
            messages << pieceLabel + QStringLiteral(" должна быть числом");
        else if (value < 0)
            messages << pieceLabel + QStringLiteral(" должна быть больше или равна нулю");
        else if (value > 8388.6)
            messages << pieceLabel + QStringLiteral(" должна быть меньше или равна 8388") + sep
                            + QStringLiteral("600 г");
        else if (decimalsAfterSeparator(pieceMass) > 3)
            messages << pieceLabel + QStringLiteral(" не должна иметь больше 3 знаков после запятой");
        double storedAccuracy = 0;
        // The stored scale value and accuracy are kept only when nothing was acquired, the row had
        // stored values, the trimmed text is unchanged, the stored scale value is non-empty and
        // the stored accuracy reads as a number.
        const bool keepStored = check.AcquiredRaw.isEmpty() && check.HasStored
                                && pieceMass == check.StoredShown.trimmed() && !check.StoredForScale.trimmed().isEmpty()
                                && numericValue(check.StoredAccuracy, &storedAccuracy);
        // An acquisition takes precedence over both the stored and the typed values.
        if (!check.AcquiredRaw.isEmpty())
            row.PROD_UW_R = check.AcquiredRaw;
        else
            row.PROD_UW_R = keepStored ? check.StoredForScale.trimmed() : pieceMass;
        if (check.AcquiredAccuracy != 0)
            row.PROD_UWACC = check.AcquiredAccuracy;
        else
            row.PROD_UWACC = keepStored ? storedAccuracy : typedPieceMassAccuracy(pieceMass);
        // Blanks around the number are no part of it; the list shows what the scale gets.
        row.PROD_UW_S = pieceMass;
    } else {
        // An empty piece mass is written as zero in all three fields.
        row.PROD_UW_R = QStringLiteral("0");
        row.PROD_UW_S = QStringLiteral("0");
        row.PROD_UWACC = 0.0;
    }

    // 4. Tare.
    const QString tare = numericTextForm(row.PROD_PACKW).trimmed();
    const QString tareLabel = label("Масса тары");
    if (!tare.isEmpty()) {
        double value = 0;
        if (!numericValue(row.PROD_PACKW, &value))
            messages << tareLabel + QStringLiteral(" должна быть числом");
        else if (value < 0)
            messages << tareLabel + QStringLiteral(" должна быть больше или равна нулю");
        else if (value > 32)
            messages << tareLabel + QStringLiteral(" должна быть меньше или равна 32") + sep + QStringLiteral("000 кг");
        else if (decimalsAfterSeparator(tare) > 3)
            messages << tareLabel + QStringLiteral(" не должна иметь больше 3 знаков после запятой");
    } else {
        // An empty tare becomes the number 0.
        row.PROD_PACKW = 0.0;
    }

    // 5, 6. Comparator levels.
    const QString lowerLabel = label("Нижний уровень компаратора");
    checkLevel(row.PROD_WLPAR, lowerLabel, QStringLiteral(" должен быть больше или равен нулю"), messages);
    checkLevel(row.PROD_WHPAR,
               label("Верхний уровень компаратора"),
               QStringLiteral(" должен быть больше ли равен нулю"),
               messages);

    // 7. Order of the levels, once every field is right.
    if (messages.isEmpty()) {
        double lower = 0;
        double upper = 0;
        numericValue(row.PROD_WLPAR, &lower);
        numericValue(row.PROD_WHPAR, &upper);
        // Both levels are rounded before comparing; e.g. a lower level of 5 against an upper level
        // of 3 gives the message. Empty levels were already set to 0 above.
        if (std::llround(lower) > std::llround(upper))
            messages << lowerLabel + QStringLiteral(" должен быть меньше или равен ")
                            + label("Верхнему уровню компаратора");
    }
    return messages;
}

QString validationWarningText(const QStringList& messages)
{
    QString text = ProductEditorText::warningHeader();
    // Each message follows a carriage return, so the first one also starts on a new line after the
    // header.
    for (const QString& m : messages)
        text += QLatin1Char('\r') + m;
    return text;
}
