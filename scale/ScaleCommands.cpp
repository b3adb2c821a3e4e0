/*
 * Builds the scale's requests from ProductParams texts and decodes reply payloads into
 * ParameterReply and WeighingReading, working in whole units so that no binary fraction enters a
 * value on the wire or a text shown. Requests go through ScaleFrame::request and so carry no
 * checksum. Each loaded text is parsed, checked against MaxWireValue and packed as three bytes,
 * least significant first. Decoders check the payload length and then read fixed offsets.
 */
#include "scale/ScaleCommands.h"

#include "app/AppError.h"
#include "scale/ScaleFrame.h"

namespace ScaleCommands {

namespace {

// Reads three bytes, least significant first, with no bounds check; the decoders check the payload
// length before calling it. Bytes 10 20 30 give 0x302010.
qint64 uint24(const QByteArray& payload, int offset)
{
    return qint64(static_cast<unsigned char>(payload[offset]))
           | (qint64(static_cast<unsigned char>(payload[offset + 1])) << 8)
           | (qint64(static_cast<unsigned char>(payload[offset + 2])) << 16);
}

// Writes the low three bytes, least significant first: 1001 becomes E9 03 00. Anything above
// 0xFFFFFF would lose its high part, so wireValue and wireInteger reject such values beforehand.
void appendUint24(QByteArray& bytes, qint64 value)
{
    for (int i = 0; i < 3; ++i) {
        bytes.append(char(value % 256));
        value /= 256;
    }
}

qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Digits of a non-negative number of units split at the given number of decimals.
QString fixedUnits(qint64 units, int decimals, const QLocale& locale)
{
    if (decimals == 0)
        return QString::number(units);
    // Units 5 at three decimals: the fraction "5" is padded to "005", giving "0.005"; 12345 gives
    // "12.345".
    const qint64 p = pow10(decimals);
    QString fraction = QString::number(units % p);
    fraction.prepend(QString(decimals - int(fraction.size()), QLatin1Char('0')));
    return QString::number(units / p) + locale.decimalPoint() + fraction;
}

// An empty text passes as 0. A malformed number throws the floating-point text; a negative value,
// or one over three bytes, throws the range text.
qint64 wireValue(const QString& text, int decimals)
{
    const std::optional<qint64> value = ScaleDecimalText(text, decimals);
    if (!value)
        throw AppError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    if (*value < 0 || *value > MaxWireValue)
        throw AppError(QStringLiteral("Значение %1 не помещается в команду весов.").arg(text.trimmed()));
    return *value;
}

// A fraction such as "3.5" fails toLongLong and throws. An empty text gives 0, so empty level
// fields load as zero.
qint64 wireInteger(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const qint64 value = t.toLongLong(&ok);
    if (!ok)
        throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    if (value < 0 || value > MaxWireValue)
        throw AppError(QStringLiteral("Значение %1 не помещается в команду весов.").arg(t));
    return value;
}

} // namespace

QByteArray modelQueryRequest()
{
    return ScaleFrame::request(ModelQuery);
}

QByteArray parameterQueryRequest()
{
    return ScaleFrame::request(ParameterQuery);
}

QByteArray resultQueryRequest()
{
    return ScaleFrame::request(ResultQuery);
}

QByteArray parameterLoadPayload(const ProductParams& params)
{
    // The code is required: a text that is not a whole number cannot be loaded.
    if (params.Code.trimmed().isEmpty())
        throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(params.Code));
    QByteArray payload;
    payload.reserve(18);
    // The appends follow the wire order: code, piece mass, accuracy, lower level, upper level,
    // tare. At three bytes each they fill the 18 bytes reserved above.
    appendUint24(payload, wireInteger(params.Code));
    appendUint24(payload, wireValue(params.PieceMass, 3));
    appendUint24(payload, wireValue(params.Accuracy, 4));
    appendUint24(payload, wireInteger(params.LowerLevel));
    appendUint24(payload, wireInteger(params.UpperLevel));
    appendUint24(payload, wireValue(params.Tare, 4));
    return payload;
}

QByteArray parameterLoadRequest(const ProductParams& params)
{
    return ScaleFrame::request(ParameterLoad, parameterLoadPayload(params));
}

std::optional<qint64> ScaleDecimalText(const QString& text, int decimals, const QLocale& locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    const QString separator = locale.decimalPoint();
    int i = 0;
    bool negative = false;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        negative = t[0] == QLatin1Char('-');
        ++i;
    }
    qint64 whole = 0;
    qint64 fraction = 0;
    int fractionDigits = 0;
    int digits = 0;
    bool inFraction = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digits;
            const int d = c.unicode() - '0';
            if (!inFraction) {
                // The cap keeps whole * 10, and the later multiplication by 10^decimals, far from
                // qint64 overflow. Any value this large fails the three-byte range anyway.
                if (whole > (qint64(1) << 40))
                    return std::nullopt; // far beyond anything the scale takes
                whole = whole * 10 + d;
            } else if (fractionDigits < decimals) {
                fraction = fraction * 10 + d;
                ++fractionDigits;
            }
        } else if (!inFraction
                   && (c == QLatin1Char('.') || c == QLatin1Char(',') || QStringView(t).mid(i, 1) == separator)) {
            inFraction = true;
        } else {
            return std::nullopt;
        }
    }
    // A lone sign or separator has no digits and is rejected.
    if (digits == 0)
        return std::nullopt;
    // Missing fraction digits are made up by the second power: "2.5" at four decimals is 2 * 10000
    // + 5 * 1000 = 25000.
    const qint64 value = whole * pow10(decimals) + fraction * pow10(decimals - fractionDigits);
    return negative ? -value : value;
}

QString errorCodeText(int errorCode)
{
    switch (errorCode) {
    case 1:
        return QStringLiteral("Ошибка обмена: весы в нерабочем состоянии");
    case 2:
        return QStringLiteral("Ошибка обмена: команда не существует");
    case 129:
        return QStringLiteral("Ошибка обмена: блок интерфейса не готов принять команду");
    default:
        return QStringLiteral("Ошибка обмена: неизвестная ошибка весов");
    }
}

QString replyLayoutError(int code, const QByteArray& payload)
{
    int needed = 0;
    switch (code) {
    case ModelReply:
        needed = 3;
        break;
    case ParameterReplyCode:
        needed = 18;
        break;
    case ResultReply:
        needed = 12;
        break;
    case ErrorReply:
        needed = 1;
        break;
    // Codes without a known layout, the acknowledgement among them, are never reported as short.
    default:
        return {};
    }
    return payload.size() < needed ? ScaleFrame::CountError2Text : QString();
}

QString BuildModelName(const QByteArray& payload)
{
    if (payload.size() < 3)
        return {};
    // The capacity is two bytes, least significant first, and the variant is one byte: 0F 00 03
    // gives "ЛР-15.3".
    const int capacity = static_cast<unsigned char>(payload[0]) | (static_cast<unsigned char>(payload[1]) << 8);
    const int variant = static_cast<unsigned char>(payload[2]);
    return QStringLiteral("ЛР-%1.%2").arg(capacity).arg(variant);
}

int PieceMassDecimals(qint64 accuracyUnits)
{
    if (accuracyUnits >= 5000)
        return 0;
    if (accuracyUnits >= 500)
        return 1;
    if (accuracyUnits >= 50)
        return 2;
    return 3;
}

PieceMassTexts FormatPieceMass(qint64 pieceMassUnits, qint64 accuracyUnits, const QLocale& locale)
{
    PieceMassTexts texts;
    texts.ForScale = fixedUnits(pieceMassUnits, 3, locale);
    const int decimals = PieceMassDecimals(accuracyUnits);
    const qint64 step = pow10(3 - decimals);
    qint64 rounded = pieceMassUnits / step;
    const qint64 rest = pieceMassUnits % step;
    // Rounds the dropped units half to even. At accuracy 500, 12345 has step 100, rounded 123 and
    // rest 45, giving "12.3". 12350 lifts the odd 123 to give "12.4", while 12250 stays at "12.2".
    if (2 * rest > step || (2 * rest == step && rounded % 2 != 0))
        ++rounded;
    texts.Shown = fixedUnits(rounded, decimals, locale);
    return texts;
}

std::optional<ParameterReply> decodeParameterReply(const QByteArray& payload, const QLocale& locale)
{
    if (payload.size() < 18)
        return std::nullopt;
    ParameterReply reply;
    // Bytes 0 to 2 are not read; the five fields follow at three bytes each.
    reply.PieceMassUnits = uint24(payload, 3);
    reply.AccuracyUnits = uint24(payload, 6);
    reply.LowerLevel = uint24(payload, 9);
    reply.UpperLevel = uint24(payload, 12);
    reply.TareUnits = uint24(payload, 15);
    reply.PieceMass = double(reply.PieceMassUnits) / 1000;
    reply.Accuracy = double(reply.AccuracyUnits) / 10000;
    const PieceMassTexts texts = FormatPieceMass(reply.PieceMassUnits, reply.AccuracyUnits, locale);
    reply.PieceMassForScale = texts.ForScale;
    reply.PieceMassShown = texts.Shown;
    reply.LowerLevelText = QString::number(reply.LowerLevel);
    reply.UpperLevelText = QString::number(reply.UpperLevel);
    // The shortest form: trailing zeros of the fraction and a bare separator go.
    QString tare = fixedUnits(reply.TareUnits, 4, locale);
    // With four decimals the separator always stops the chopping before the whole part. 12500
    // gives "1.2500", then "1.25"; 20000 gives "2.", then "2"; 0 gives "0".
    while (tare.endsWith(QLatin1Char('0')))
        tare.chop(1);
    if (tare.endsWith(locale.decimalPoint()))
        tare.chop(locale.decimalPoint().size());
    reply.TareText = tare;
    return reply;
}

std::optional<WeighingReading> decodeResultReply(const QByteArray& payload)
{
    if (payload.size() < 12)
        return std::nullopt;
    const qint64 rawMass = uint24(payload, 3);
    // Bit 23 of the mass is its sign and the lower 23 bits its magnitude. The same sign is applied
    // to the count, whose own bit 23 is masked off.
    const bool negative = (rawMass & 0x800000) != 0;
    const qint64 magnitude = rawMass & 0x7FFFFF;
    const qint64 count = uint24(payload, 7) & 0x7FFFFF;
    WeighingReading reading;
    // A zero byte 6 means thousandths and any other value ten-thousandths; this sets both
    // MassDecimals and the divisor for Mass.
    reading.MassDecimals = payload[6] == 0 ? 3 : 4;
    reading.MassUnits = negative ? -magnitude : magnitude;
    reading.Mass = double(reading.MassUnits) / (reading.MassDecimals == 3 ? 1000 : 10000);
    reading.Count = negative ? -count : count;
    reading.AccuracyState = static_cast<unsigned char>(payload[10]);
    const int status = static_cast<unsigned char>(payload[11]);
    reading.Valid = (status & 0x01) != 0;
    reading.NewWeighing = (status & 0x08) != 0;
    reading.ParamsChanged = (status & 0x10) != 0;
    reading.FinalResult = (status & 0x20) != 0;
    return reading;
}

std::optional<int> decodeErrorReply(const QByteArray& payload)
{
    if (payload.isEmpty())
        return std::nullopt;
    return static_cast<unsigned char>(payload[0]);
}

} // namespace ScaleCommands
