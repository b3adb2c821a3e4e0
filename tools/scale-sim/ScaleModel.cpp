/*
 * Keeps the simulated scale's state and builds its reply frames. Answer counts each request,
 * decodes an 18-byte parameter load into the product fields, and returns a model, parameter,
 * result or error frame. Numbers travel as 3-byte little-endian fields. In a result, a mass or
 * count carries its sign in bit 23 above a 23-bit magnitude, and building a result clears the
 * one-shot status bits. PlacePieces, PlaceLoad and Unload change the pan and drop the final flag,
 * so a settle step must follow each change.
 */
#include "tools/scale-sim/ScaleModel.h"

namespace {

// Only the low 24 bits are written, least significant first. For example, 0x1234567 becomes 67 45
// 23, and the 0x01 is lost.
void put24(QByteArray& bytes, qint64 value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
    bytes.append(char((value >> 16) & 0xFF));
}

// Reads three bytes at offset as an unsigned little-endian value; the caller must make sure offset
// + 2 is inside the array.
qint64 get24(const QByteArray& bytes, int offset)
{
    return qint64(quint8(bytes[offset])) | (qint64(quint8(bytes[offset + 1])) << 8)
           | (qint64(quint8(bytes[offset + 2])) << 16);
}

} // namespace

unsigned char ScaleModel::Checksum(const QByteArray& bytes)
{
    unsigned char sum = 0;
    for (const char b : bytes)
        sum = static_cast<unsigned char>(sum + quint8(b));
    // This is the two's complement of the byte sum, so all bytes of a frame including its checksum
    // add up to 0 modulo 256. For example, bytes summing to 0x30 give 0xD0.
    return static_cast<unsigned char>(-sum);
}

QByteArray ScaleModel::Frame(int code, const QByteArray& payload)
{
    QByteArray frame;
    frame.append(char(0x41));
    frame.append(char(0x10));
    // The length byte keeps only the low 8 bits of the payload size.
    frame.append(char(payload.size() & 0xFF));
    frame.append(char(code & 0xFF));
    frame.append(payload);
    frame.append(char(Checksum(frame)));
    return frame;
}

QByteArray ScaleModel::Answer(int code, const QByteArray& payload)
{
    // Codes 1 to 4 are counted in their own slot; every other code is counted in slot 0.
    if (code >= 1 && code <= 4)
        ++Requests[code];
    else
        ++Requests[0];
    switch (code) {
    case 1:
        return Frame(130, ModelPayload());
    case 2:
        // A load carries six 24-bit fields, 18 bytes in all. A shorter payload gets error reply
        // 133 with code 1, and bytes past the 18th are ignored.
        if (payload.size() < 18)
            return Frame(133, ErrorPayload(1));
        LastParameterLoad = payload.left(18);
        Code = get24(payload, 0);
        PieceMassMg = get24(payload, 3);
        AccuracyUnits = get24(payload, 6);
        LowerLevel = get24(payload, 9);
        UpperLevel = get24(payload, 12);
        TareUnits = get24(payload, 15);
        return Frame(129, {});
    case 3:
        return Frame(131, ParameterPayload());
    case 4:
        return Frame(132, ResultPayload());
    default:
        return Frame(133, ErrorPayload(2));
    }
}

void ScaleModel::PlacePieces(qint64 pieces)
{
    // Thousandths of a gram times pieces, divided by 100, gives tenths of a gram. For example, 25
    // pieces at 1500 (1.5 g) give 375, which is 37.5 g.
    LoadDecigrams = pieces * PieceMassMg / 100;
    Count = pieces;
    Final = false;
}

void ScaleModel::PlaceLoad(qint64 decigrams, qint64 pieces)
{
    LoadDecigrams = decigrams;
    if (pieces >= 0) {
        // A given count takes the sign of the mass.
        Count = decigrams < 0 ? -pieces : pieces;
    } else if (PieceMassMg > 0) {
        // The count is worked out from the absolute mass and then the sign is put back, so it
        // truncates toward zero either way. For example, -375 at 1500 gives 375*100/1500 = 25,
        // then -25.
        const qint64 magnitude = (decigrams < 0 ? -decigrams : decigrams) * 100 / PieceMassMg;
        Count = decigrams < 0 ? -magnitude : magnitude;
    } else {
        Count = 0;
    }
    Final = false;
}

void ScaleModel::Unload()
{
    LoadDecigrams = 0;
    Count = 0;
    Final = false;
}

QByteArray ScaleModel::ModelPayload() const
{
    QByteArray p;
    p.append(char(Capacity & 0xFF));
    p.append(char((Capacity >> 8) & 0xFF));
    p.append(char(Variant & 0xFF));
    return p;
}

QByteArray ScaleModel::ParameterPayload() const
{
    QByteArray p;
    put24(p, Code);
    put24(p, PieceMassMg);
    put24(p, AccuracyUnits);
    put24(p, LowerLevel);
    put24(p, UpperLevel);
    put24(p, TareUnits);
    return p;
}

QByteArray ScaleModel::ResultPayload()
{
    const bool negative = LoadDecigrams < 0;
    qint64 magnitude = negative ? -LoadDecigrams : LoadDecigrams;
    // Without fine mass, the wire carries whole grams: 375 tenths become 37.
    if (!FineMass)
        magnitude /= 10;
    // Both magnitudes are cut to 23 bits so that bit 23 can hold the sign. The count is marked
    // negative whenever the mass is negative.
    magnitude &= 0x7FFFFF;
    qint64 count = (Count < 0 ? -Count : Count) & 0x7FFFFF;
    QByteArray p;
    put24(p, Code);
    put24(p, magnitude | (negative ? 0x800000 : 0));
    p.append(char(FineMass ? 1 : 0));
    put24(p, count | (negative ? 0x800000 : 0));
    p.append(char(AccuracyState & 0xFF));
    int status = 0;
    if (Valid)
        status |= 0x01;
    if (NewWeighing)
        status |= 0x08;
    if (ParamsChanged)
        status |= 0x10;
    if (Final)
        status |= 0x20;
    p.append(char(status));
    // Because these bits are cleared here, each raised bit is reported in exactly one result
    // reply.
    NewWeighing = false;
    ParamsChanged = false;
    return p;
}

QByteArray ScaleModel::ErrorPayload(int errorCode)
{
    return QByteArray(1, char(errorCode & 0xFF));
}
