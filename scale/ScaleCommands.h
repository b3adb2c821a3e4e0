#pragma once

#include "scale/ParameterReply.h"
#include "scale/ProductParams.h"
#include "scale/WeighingReading.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <optional>

// The scale's command set: the four requests and the decoding of the five replies. Requests are
// returned without their checksum, as FrameExchange::SendFrame takes them.
namespace ScaleCommands {

enum Command { ModelQuery = 1, ParameterLoad = 2, ParameterQuery = 3, ResultQuery = 4 };
enum Reply { Acknowledgement = 129, ModelReply = 130, ParameterReplyCode = 131, ResultReply = 132, ErrorReply = 133 };

constexpr qint64 MaxWireValue = 0xFFFFFF;

QByteArray modelQueryRequest(); // 41 10 00 01
QByteArray parameterQueryRequest(); // 41 10 00 03
QByteArray resultQueryRequest(); // 41 10 00 04

// 41 10 12 02 and the 18 payload bytes: code, piece mass x 1000, accuracy x 10000, lower level,
// upper level, tare x 10000, each three bytes least significant first; fractions beyond the
// factor are dropped. Empty level and tare texts give 0. Throws AppError when a text is not a
// number ("'<text>' is not a valid floating point value" / "... integer value") or a value does
// not fit the three bytes.
QByteArray parameterLoadRequest(const ProductParams& params);
// The 18 payload bytes alone.
QByteArray parameterLoadPayload(const ProductParams& params);

// A decimal text multiplied by 10^decimals exactly, working on the digits: further fraction
// digits are dropped (toward zero). Takes an optional sign, digits and at most one separator
// (the system's, "," or "."); blanks around are ignored; an empty text is 0. Empty when the text
// is not a number of this form or too large.
std::optional<qint64> ScaleDecimalText(const QString& text, int decimals, const QLocale& locale = QLocale::system());

// The texts of the scale's error codes in reply 133.
QString errorCodeText(int errorCode);

// "Ошибка кол-ва данных 2" when a valid frame carries a known reply whose payload is shorter
// than its layout (model 3 bytes, parameters 18, result 12, error 1), else empty.
QString replyLayoutError(int code, const QByteArray& payload);

// "ЛР-" + capacity + "." + variant from the model reply; empty for a payload under 3 bytes.
QString BuildModelName(const QByteArray& payload);

// Decimals shown for a piece mass of the given accuracy in ten-thousandths of a gram:
// 0 from 0.5 g, 1 from 0.05 g, 2 from 0.005 g, else 3.
int PieceMassDecimals(qint64 accuracyUnits);

struct PieceMassTexts
{
    QString ForScale; // exactly three decimals
    QString Shown; // rounded to PieceMassDecimals, halves to the even neighbour
};
// The two texts of a piece mass given in thousandths of a gram, with the accuracy in
// ten-thousandths of a gram, using the locale's decimal separator.
PieceMassTexts FormatPieceMass(qint64 pieceMassUnits, qint64 accuracyUnits, const QLocale& locale = QLocale::system());

// Decoded replies; empty when the payload is shorter than the layout.
std::optional<ParameterReply> decodeParameterReply(const QByteArray& payload,
                                                   const QLocale& locale = QLocale::system());
std::optional<WeighingReading> decodeResultReply(const QByteArray& payload);
std::optional<int> decodeErrorReply(const QByteArray& payload);

} // namespace ScaleCommands
