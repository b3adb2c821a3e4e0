/*
 * Builds frames as header, 0x10, payload length, code, payload and an optional checksum. It checks
 * received bytes against that layout and reports the first failure as one of the fixed error
 * texts.
 */
#include "scale/ScaleFrame.h"

#include <stdexcept>

namespace ScaleFrame {

unsigned char FrameChecksum(const QByteArray& bytes)
{
    unsigned int sum = 0;
    for (const char byte : bytes)
        sum += static_cast<unsigned char>(byte);
    // For 41 10 00 01 the sum is 82, so the checksum is 174. The outer modulo makes a sum of 0 mod
    // 256 give 0 rather than 256.
    return static_cast<unsigned char>((256 - sum % 256) % 256);
}

QByteArray request(int code, const QByteArray& payload)
{
    if (payload.size() > MaxPayload)
        throw std::length_error("scale frame payload longer than 255 bytes");
    QByteArray request;
    request.reserve(4 + payload.size());
    request.append(char(Header));
    request.append(char(SecondByte));
    request.append(char(payload.size()));
    request.append(char(code & 0xFF));
    request.append(payload);
    return request;
}

QByteArray frame(int code, const QByteArray& payload)
{
    QByteArray frame = request(code, payload);
    frame.append(char(FrameChecksum(frame)));
    return frame;
}

CheckedReply checkReply(const QByteArray& r)
{
    CheckedReply reply;
    if (r.isEmpty()) {
        reply.error = NoReplyText;
        return reply;
    }
    if (r.size() < 5) {
        reply.error = CountError1Text;
        return reply;
    }
    if (static_cast<unsigned char>(r[0]) != Header) {
        reply.error = HeaderErrorText;
        return reply;
    }
    const int n = static_cast<unsigned char>(r[2]);
    reply.code = static_cast<unsigned char>(r[3]);
    // The length byte comes from the reply itself, so a frame that announces more payload than
    // arrived is rejected here, before mid and the checksum index could read past the end.
    if (r.size() < n + 5) {
        reply.error = CountError2Text;
        return reply;
    }
    reply.payload = r.mid(4, n);
    const unsigned char received = static_cast<unsigned char>(r[4 + n]);
    if (FrameChecksum(r.left(4 + n)) != received)
        reply.error = ChecksumErrorText;
    return reply;
}

} // namespace ScaleFrame
