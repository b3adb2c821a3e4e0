#pragma once

#include <QByteArray>
#include <QString>

// What the simulated scale knows and how it answers a well-formed request: its model, the
// product loaded into it, the goods on its pan and its status bits. It builds its frames on its
// own, so that a test of the program's frame code is checked against an independent reading of
// the protocol.
class ScaleModel
{
public:
    // Model reply.
    int Capacity = 15;
    int Variant = 2;

    // The loaded product, in wire units.
    qint64 Code = 0;
    qint64 PieceMassMg = 0; // thousandths of a gram
    qint64 AccuracyUnits = 0; // ten-thousandths of a gram
    qint64 LowerLevel = 0;
    qint64 UpperLevel = 0;
    qint64 TareUnits = 0; // ten-thousandths of a kilogram

    // The pan.
    qint64 LoadDecigrams = 0; // signed mass in tenths of a gram
    qint64 Count = 0; // pieces, signed like the mass
    bool Valid = true; // bit 0
    bool Final = false; // bit 5, until the load changes
    bool NewWeighing = false; // bit 3, raised once: cleared when a result reply carries it
    bool ParamsChanged = false; // bit 4, raised once
    bool FineMass = false; // byte 6: mass counted in tenths of a gram
    int AccuracyState = 0; // 0 sufficient, 1 insufficient, 2 not determined

    // The frame of a reply: 0x41 0x10 N code payload checksum.
    static QByteArray Frame(int code, const QByteArray& payload);
    static unsigned char Checksum(const QByteArray& bytes);

    // The reply the scale gives to a request (code and payload of a request frame).
    QByteArray Answer(int code, const QByteArray& payload);

    // Places that many pieces of the loaded product; the reading is not final yet.
    void PlacePieces(qint64 pieces);
    // Places a load of that mass; the count follows from the piece mass unless given (>= 0).
    void PlaceLoad(qint64 decigrams, qint64 pieces = -1);
    void Unload();

    QByteArray ModelPayload() const;
    QByteArray ParameterPayload() const;
    QByteArray ResultPayload(); // clears the one-shot bits it reports
    static QByteArray ErrorPayload(int errorCode);

    // How many requests of each kind were answered, for tests and the status command.
    int Requests[5] = {0, 0, 0, 0, 0};
    QByteArray LastParameterLoad;
};
