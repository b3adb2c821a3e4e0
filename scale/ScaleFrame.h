#pragma once

#include <QByteArray>
#include <QString>

// One message on the serial line, in either direction:
//   0x41 ("A"), 0x10, N, code, N payload bytes, checksum
// where the checksum makes all bytes of the frame add up to 0 modulo 256.
namespace ScaleFrame {

constexpr unsigned char Header = 0x41;
constexpr unsigned char SecondByte = 0x10;
constexpr int MaxPayload = 255;

// (256 - sum of the bytes mod 256) mod 256.
unsigned char FrameChecksum(const QByteArray& bytes);

// A request without its checksum: the header, 0x10, N, the code and the payload.
// The payload holds at most 255 bytes.
QByteArray request(int code, const QByteArray& payload = {});

// A complete frame: the request and its checksum.
QByteArray frame(int code, const QByteArray& payload = {});

// The texts a reply handler receives when no valid reply arrived.
inline const QString NoReplyText = QStringLiteral("Нет ответа. Проверьте подключение весов к компьютеру.");
inline const QString CountError1Text = QStringLiteral("Ошибка кол-ва данных 1");
inline const QString HeaderErrorText = QStringLiteral("Ошибка заголовка");
inline const QString CountError2Text = QStringLiteral("Ошибка кол-ва данных 2");
inline const QString ChecksumErrorText = QStringLiteral("Ошибка контрольной суммы");

// What the reply handler receives: the reply code, the payload and an error text that is empty
// only for a valid reply.
struct CheckedReply
{
    int code = 0;
    QByteArray payload;
    QString error;
};

// Checks the bytes received as one reply, in this order: nothing received, fewer than 5 bytes,
// wrong header, fewer than N + 5 bytes, wrong checksum. The second byte is never checked and
// bytes after the checksum are dropped. Never reads outside the received bytes.
CheckedReply checkReply(const QByteArray& received);

} // namespace ScaleFrame
