/*
 * Tests the scale's frame helpers and the exchange log's byte formatting. A frame, as the rows
 * show, is the header byte 0x41, a second byte, a payload length N, a code, N payload bytes and a
 * checksum that brings the byte sum to 0 modulo 256. Data-driven rows feed the checksum, the
 * request and frame builders, and the reply checks. Each frame built here is also fed back through
 * checkReply, so the builder and the checker must agree.
 */
#include "scale/ExchangeLog.h"
#include "scale/ScaleFrame.h"

#include <QTest>

namespace {

// Builds the test bytes from hex text, two digits per byte.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

} // namespace

class TestScaleFrame : public QObject
{
    Q_OBJECT

private slots:
    void checksum_data();
    void checksum();
    void requestsAndFrames_data();
    void requestsAndFrames();
    void oversizedPayloadIsRefused();
    void checkReply_data();
    void checkReply();
    void everySingleByteChange_data();
    void everySingleByteChange();
    void logLine_data();
    void logLine();
};

void TestScaleFrame::checksum_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expected");
    // The checksum is the two's complement of the byte sum: 0x41+0x10+0x00+0x01 = 0x52 (82), and
    // 256 - 82 = 174 = 0xAE.
    QTest::newRow("model query") << hex("41100001") << 0xAE;
    QTest::newRow("parameter query") << hex("41100003") << 0xAC;
    QTest::newRow("result query") << hex("41100004") << 0xAB;
    QTest::newRow("no bytes: sum 0 gives 0") << QByteArray() << 0;
    QTest::newRow("sum 256 gives 0") << hex("FF01") << 0;
    QTest::newRow("sum 255 gives 1") << hex("FF") << 1;
    // Four 0xFF bytes sum to 1020, which is 252 modulo 256, so the checksum is 256 - 252 = 4.
    QTest::newRow("wraps several times") << hex("FFFFFFFF") << 4;
}

void TestScaleFrame::checksum()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);
    // FrameChecksum yields a byte, so it is widened to int to compare with the column.
    QCOMPARE(int(ScaleFrame::FrameChecksum(bytes)), expected);
    // A whole frame adds up to 0 modulo 256.
    int sum = expected;
    // Bytes are read as unsigned so 0xFF adds 255, not -1.
    for (const char b : bytes)
        sum += quint8(b);
    QCOMPARE(sum % 256, 0);
}

void TestScaleFrame::requestsAndFrames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("frame");
    // The request is the frame without its trailing checksum; with no payload the length byte is 0
    // and the code byte follows it.
    QTest::newRow("code 1") << 1 << QByteArray() << hex("41100001") << hex("41100001AE");
    QTest::newRow("code 4") << 4 << QByteArray() << hex("41100004") << hex("41100004AB");
    // Code 130 is 0x82, and the length byte 03 counts only the payload; 0x41+0x10+0x03+0x82 = 214,
    // so the checksum is 256 - 214 = 42 = 0x2A.
    QTest::newRow("payload of zero bytes") << 130 << hex("000000") << hex("41100382000000") << hex("411003820000002A");
    // 255 is the largest length one length byte can hold; the sum 65+16+255+7+255 = 598 is 86
    // modulo 256, giving 0xAA.
    QByteArray longest(255, char(1));
    QTest::newRow("255 payload bytes") << 7 << longest << hex("4110FF07") + longest
                                       << hex("4110FF07") + longest + hex("AA");
}

void TestScaleFrame::requestsAndFrames()
{
    QFETCH(int, code);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, frame);
    // Compared as spaced hex so a mismatch prints readable bytes.
    QCOMPARE(ScaleFrame::request(code, payload).toHex(' '), request.toHex(' '));
    QCOMPARE(ScaleFrame::frame(code, payload).toHex(' '), frame.toHex(' '));
    // Every frame the program builds passes its own reply checks.
    const ScaleFrame::CheckedReply back = ScaleFrame::checkReply(frame);
    QCOMPARE(back.error, QString());
    QCOMPARE(back.code, code);
    QCOMPARE(back.payload, payload);
}

void TestScaleFrame::oversizedPayloadIsRefused()
{
    // A 256-byte payload does not fit the one-byte length, so building the request must throw
    // std::length_error.
    QVERIFY_THROWS_EXCEPTION(std::length_error, ScaleFrame::request(2, QByteArray(256, 'x')));
}

void TestScaleFrame::checkReply_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("error");

    // The expected texts are matched exactly, so any change to the wording in the reply checks
    // breaks these rows.
    const QString noReply = QStringLiteral("Нет ответа. Проверьте подключение весов к компьютеру.");
    const QString count1 = QStringLiteral("Ошибка кол-ва данных 1");
    const QString header = QStringLiteral("Ошибка заголовка");
    const QString count2 = QStringLiteral("Ошибка кол-ва данных 2");
    const QString checksum = QStringLiteral("Ошибка контрольной суммы");

    // The rows of the reply handler's table, in the order of the checks.
    QTest::newRow("nothing received") << QByteArray() << 0 << QByteArray() << noReply;
    // Fewer than five bytes cannot hold header, second byte, length, code and checksum; the count
    // check runs before the header check, so a short reply with a wrong header still reports the
    // count error.
    QTest::newRow("one byte") << hex("41") << 0 << QByteArray() << count1;
    QTest::newRow("4 bytes") << hex("41100001") << 0 << QByteArray() << count1;
    QTest::newRow("4 bytes, wrong header too") << hex("42100001") << 0 << QByteArray() << count1;
    // On any error found before the checksum stage, code stays 0 and payload stays empty.
    QTest::newRow("wrong header") << hex("42100001AD") << 0 << QByteArray() << header;
    QTest::newRow("wrong header, any length byte") << hex("4210FF01AD") << 0 << QByteArray() << header;
    QTest::newRow("zero header") << hex("0000000000") << 0 << QByteArray() << header;
    // The length byte says 3 payload bytes, so a whole frame needs 3 + 5 = 8 bytes; 7 bytes fails
    // the second count check.
    QTest::newRow("N = 3 with 7 bytes") << hex("411003820F0002") << 130 << QByteArray() << count2;
    QTest::newRow("N = 255 with 5 bytes") << hex("4110FF8200") << 130 << QByteArray() << count2;
    // At the checksum stage the code and payload are already filled in, so a checksum error still
    // reports code 130 and payload 0F 00 02; the valid row below differs only in its last byte,
    // 0x19 = 256 - 231.
    QTest::newRow("wrong checksum") << hex("411003820F00021A") << 130 << hex("0F0002") << checksum;
    QTest::newRow("valid model reply") << hex("411003820F000219") << 130 << hex("0F0002") << QString();
    QTest::newRow("valid, 5 bytes, empty payload") << hex("41100001AE") << 1 << QByteArray() << QString();
    // The second byte is 0x00 here instead of 0x10, and the checksum BE is worked out for that
    // sum, so the reply passes.
    QTest::newRow("second byte is never checked") << hex("41000001BE") << 1 << QByteArray() << QString();
    // Only the first N + 5 bytes are taken; what follows is ignored without error.
    QTest::newRow("trailing bytes dropped") << hex("41100001AEDEADBEEF") << 1 << QByteArray() << QString();
    QTest::newRow("two replies: the first counts")
        << hex("411003820F000219") + hex("411000812E") << 130 << hex("0F0002") << QString();
    // With N = 0 the checksum is the fifth byte, AF instead of AE; the trailing 00 is never read.
    QTest::newRow("wrong checksum, trailing bytes") << hex("41100001AF00") << 1 << QByteArray() << checksum;
    // Built by ScaleFrame::frame, so this row also checks that bytes such as 0x00, 0xFF and a
    // stray 0x41 inside the payload pass through unchanged.
    QTest::newRow("payload with all byte values kept")
        << ScaleFrame::frame(131, hex("00FF80417F0110")) << 131 << hex("00FF80417F0110") << QString();
}

void TestScaleFrame::checkReply()
{
    QFETCH(QByteArray, received);
    QFETCH(int, code);
    QFETCH(QByteArray, payload);
    QFETCH(QString, error);
    // The checks must not read past the received bytes: hand them over in a buffer of their own.
    const QByteArray exact(received.constData(), received.size());
    const ScaleFrame::CheckedReply reply = ScaleFrame::checkReply(exact);
    QCOMPARE(reply.error, error);
    QCOMPARE(reply.code, code);
    QCOMPARE(reply.payload.toHex(' '), payload.toHex(' '));
}

void TestScaleFrame::everySingleByteChange_data()
{
    // The reply 41 10 00 01 AE with one byte changed: by the order of the checks a changed header
    // is a header error, a changed length a count error (or a checksum error when the length
    // still fits), any other change a checksum error.
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("error");
    const QString header = QStringLiteral("Ошибка заголовка");
    const QString count2 = QStringLiteral("Ошибка кол-ва данных 2");
    const QString checksum = QStringLiteral("Ошибка контрольной суммы");
    QTest::newRow("header 0x42") << 0 << 0x42 << header;
    QTest::newRow("header 0x00") << 0 << 0x00 << header;
    QTest::newRow("second byte") << 1 << 0x11 << checksum;
    QTest::newRow("second byte 0x00") << 1 << 0x00 << checksum;
    // Length 1 asks for 6 bytes where only 5 are present, so the count check fails before the
    // checksum is looked at.
    QTest::newRow("length 1") << 2 << 0x01 << count2;
    QTest::newRow("length 0xFF") << 2 << 0xFF << count2;
    QTest::newRow("code") << 3 << 0x02 << checksum;
    QTest::newRow("checksum") << 4 << 0xAF << checksum;
    QTest::newRow("checksum 0") << 4 << 0x00 << checksum;
}

void TestScaleFrame::everySingleByteChange()
{
    QFETCH(int, position);
    QFETCH(int, value);
    QFETCH(QString, error);
    QByteArray reply = hex("41100001AE");
    // The unchanged reply must pass first, so each row's error comes from its one changed byte.
    QVERIFY(ScaleFrame::checkReply(reply).error.isEmpty());
    reply[position] = char(value);
    QCOMPARE(ScaleFrame::checkReply(reply).error, error);
}

void TestScaleFrame::logLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line");
    // Each byte becomes a space and three zero-padded decimal digits: 0x41 is 65, written " 065",
    // and 0xAE is " 174".
    QTest::newRow("worked example") << hex("41100001AE") << QStringLiteral(" 065 016 000 001 174");
    QTest::newRow("empty reply: empty line") << QByteArray() << QString();
    // 0x00 and 0xFF show the padding at both ends of the byte range: " 000" and " 255".
    QTest::newRow("extremes") << hex("00FF0A64") << QStringLiteral(" 000 255 010 100");
}

void TestScaleFrame::logLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    QCOMPARE(ExchangeLog::logLine(bytes), line);
}

QTEST_GUILESS_MAIN(TestScaleFrame)
#include "TestScaleFrame.moc"
