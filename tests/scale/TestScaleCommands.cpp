/*
 * Unit tests for the scale command layer. Requests are built from ProductParams texts and checked
 * byte for byte, and reply payloads are fed to the decoders to check the strings, numbers and
 * flags that come out. Decimal texts are turned into whole units by ScaleDecimalText, and each
 * load field is three bytes, low byte first. Short payloads must give an empty or absent result,
 * never a read past the end. Expected texts that carry a decimal separator pass through local(),
 * so the tests hold under a point or a comma locale.
 */
#include "app/AppError.h"
#include "scale/ScaleCommands.h"
#include "scale/ScaleFrame.h"

#include <QLocale>
#include <QTest>

#include <optional>

// QTest data columns and QFETCH need the type registered with the meta-type system, so the
// optional column in scaleDecimalText_data cannot compile without this line.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the spaces inside the expected
// strings only group fields for the reader and add no bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// A number text as the test expects it under the locale the test runs in ("12,345" or "12.345").
QString local(QString text)
{
    // Every point in the text is replaced, so only texts with a single point and no digit grouping
    // should pass through here.
    return text.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
}

// The parameter set that the request and field tests start from. parameterLoadWorkedExample pins
// its full frame, and each field row changes one field of it. The fractional texts go through
// local() so that they parse as written under either separator.
ProductParams workedExample()
{
    ProductParams p;
    p.Code = QStringLiteral("000001");
    p.PieceMass = local(QStringLiteral("12.345"));
    p.Accuracy = local(QStringLiteral("0.0005"));
    p.LowerLevel = QStringLiteral("10");
    p.UpperLevel = QStringLiteral("20");
    p.Tare = local(QStringLiteral("0.5"));
    return p;
}

} // namespace

// Each `_data` slot fills a table of rows, and QTest runs the slot of the same name once per row.
class TestScaleCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void queries();
    void parameterLoadWorkedExample();
    void parameterLoadFields_data();
    void parameterLoadFields();
    void parameterLoadRefusesBadTexts_data();
    void parameterLoadRefusesBadTexts();
    void scaleDecimalText_data();
    void scaleDecimalText();
    void decimalTextOfNumbers_data();
    void decimalTextOfNumbers();
    void modelName_data();
    void modelName();
    void pieceMassDecimals_data();
    void pieceMassDecimals();
    void formatPieceMass_data();
    void formatPieceMass();
    void parameterReply_data();
    void parameterReply();
    void resultReply_data();
    void resultReply();
    void errorCodeTexts_data();
    void errorCodeTexts();
    void shortRepliesAreNeverRead_data();
    void shortRepliesAreNeverRead();
};

void TestScaleCommands::initTestCase()
{
    // Logging the separator shows which form of the local() texts a failing run compared against.
    qInfo("decimal separator of this run: %s", qPrintable(QLocale::system().decimalPoint()));
}

void TestScaleCommands::queries()
{
    // Every comparison is done on spaced hex so that a failure prints both sides as readable
    // bytes. The frame call covers the checksum byte being appended after the body it is computed
    // over.
    QCOMPARE(ScaleFrame::frame(1).toHex(' '), hex("41100001AE").toHex(' '));
    QCOMPARE(ScaleCommands::modelQueryRequest().toHex(' '), hex("41100001").toHex(' '));
    QCOMPARE(ScaleCommands::parameterQueryRequest().toHex(' '), hex("41100003").toHex(' '));
    QCOMPARE(ScaleCommands::resultQueryRequest().toHex(' '), hex("41100004").toHex(' '));
    // The checksum is computed from the request bytes alone, with nothing appended first. These
    // two values and the 0xAE above pin it for three four-byte bodies.
    QCOMPARE(int(ScaleFrame::FrameChecksum(ScaleCommands::parameterQueryRequest())), 0xAC);
    QCOMPARE(int(ScaleFrame::FrameChecksum(ScaleCommands::resultQueryRequest())), 0xAB);
}

void TestScaleCommands::parameterLoadWorkedExample()
{
    // The request holds a 4-byte header followed by an 18-byte payload, which gives 22 bytes. With
    // the checksum appended the frame is 23 bytes.
    const QByteArray request = ScaleCommands::parameterLoadRequest(workedExample());
    QCOMPARE(request.size(), 22);
    QByteArray frame = request;
    frame.append(char(ScaleFrame::FrameChecksum(request)));
    // After the header the payload reads as six 3-byte fields. Code 1 is 01 00 00. Piece mass
    // 12.345 g becomes 12345 units, which is 0x3039, written 39 30 00. Accuracy 0.0005 becomes 5.
    // The levels 10 and 20 become 0A and 14. Tare 0.5 becomes 5000, which is 0x1388, written 88 13
    // 00.
    QCOMPARE(frame.toHex(' '), hex("41101202010000393000050000 0A0000140000881300 73").toHex(' '));
}

// Each row names one field, its text, the offset of its three bytes within the payload and the
// bytes expected there. The offsets are code 0, piece mass 3, accuracy 6, lower level 9, upper
// level 12 and tare 15.
void TestScaleCommands::parameterLoadFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    // Values that binary floating point scales one unit low.
    QTest::newRow("piece mass 1.001 g") << "PieceMass" << local("1.001") << 3 << hex("E90300");
    // Piece mass is taken in thousandths of a gram. The text 1.005 must give exactly 1005, which
    // is 0x03ED, written ED 03 00.
    QTest::newRow("piece mass 1.005 g") << "PieceMass" << local("1.005") << 3 << hex("ED0300");
    // Accuracy and tare are taken in ten-thousandths. The text 0.0003 gives 3, and 8.7 gives
    // 87000, which is 0x0153D8, written D8 53 01.
    QTest::newRow("accuracy 0.0003 g") << "Accuracy" << local("0.0003") << 6 << hex("030000");
    QTest::newRow("tare 8.7 kg") << "Tare" << local("8.7") << 15 << hex("D85301");
    // The other separator of "." and "," still reads, so a data folder from elsewhere works.
    QTest::newRow("piece mass with a point") << "PieceMass" << QStringLiteral("1.001") << 3 << hex("E90300");
    // Parsing accepts both separators whatever the system locale is, so these two rows give the
    // same bytes in every run.
    QTest::newRow("piece mass with a comma") << "PieceMass" << QStringLiteral("1,001") << 3 << hex("E90300");
    // The text 8388.6 gives 8388600, which is 0x7FFFF8, written F8 FF 7F. The 0x800000 bit stays
    // clear here, while tare reaches the full FFFFFF in the last row.
    QTest::newRow("largest piece mass") << "PieceMass" << local("8388.6") << 3 << hex("F8FF7F");
    // The fourth decimal is cut off rather than rounded, so 1.0019 gives 1001 and not 1002.
    QTest::newRow("fraction beyond grams dropped") << "PieceMass" << local("1.0019") << 3 << hex("E90300");
    // Surrounding blanks are ignored. The text 2.5 gives 2500, which is 0x09C4, written C4 09 00.
    QTest::newRow("blanks around") << "PieceMass" << local(" 2.5 ") << 3 << hex("C40900");
    // An empty or blank text loads as zero instead of being refused. The refusal rows show that
    // code is the exception to this.
    QTest::newRow("empty tare is 0") << "Tare" << QString() << 15 << hex("000000");
    QTest::newRow("empty lower level is 0") << "LowerLevel" << QString() << 9 << hex("000000");
    QTest::newRow("empty upper level is 0") << "UpperLevel" << QStringLiteral("  ") << 12 << hex("000000");
    // Levels and code are whole numbers taken as written. 999999 is 0x0F423F, written 3F 42 0F.
    QTest::newRow("level 999999") << "UpperLevel" << QStringLiteral("999999") << 12 << hex("3F420F");
    QTest::newRow("code 000000") << "Code" << QStringLiteral("000000") << 0 << hex("000000");
    QTest::newRow("code 999999") << "Code" << QStringLiteral("999999") << 0 << hex("3F420F");
    // 1677.7215 times 10000 is 16777215, which is 0xFFFFFF and the largest value that three bytes
    // can hold.
    QTest::newRow("largest wire value") << "Tare" << local("1677.7215") << 15 << hex("FFFFFF");
}

void TestScaleCommands::parameterLoadFields()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    ProductParams p = workedExample();
    // A field name that matches none of the branches falls through to Code, so the Code rows need
    // no branch of their own.
    if (field == QLatin1String("PieceMass"))
        p.PieceMass = text;
    else if (field == QLatin1String("Accuracy"))
        p.Accuracy = text;
    else if (field == QLatin1String("Tare"))
        p.Tare = text;
    else if (field == QLatin1String("LowerLevel"))
        p.LowerLevel = text;
    else if (field == QLatin1String("UpperLevel"))
        p.UpperLevel = text;
    else
        p.Code = text;
    // Each field is checked in the payload alone, and then the request is checked to be the 4
    // header bytes followed by exactly that payload.
    const QByteArray payload = ScaleCommands::parameterLoadPayload(p);
    QCOMPARE(payload.size(), 18);
    QCOMPARE(payload.mid(offset, 3).toHex(' '), bytes.toHex(' '));
    QCOMPARE(ScaleCommands::parameterLoadRequest(p).mid(4), payload);
}

void TestScaleCommands::parameterLoadRefusesBadTexts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Unlike the other fields, an empty code is refused. The other empty rows in the field table
    // show those fields load as zero.
    QTest::newRow("empty code") << "Code" << QString() << QStringLiteral("'' is not a valid integer value");
    QTest::newRow("code with a letter") << "Code"
                                        << "12a" << QStringLiteral("'12a' is not a valid integer value");
    QTest::newRow("piece mass not a number") << "PieceMass"
                                             << "abc" << QStringLiteral("'abc' is not a valid floating point value");
    QTest::newRow("two separators") << "Tare"
                                    << "1,2,3" << QStringLiteral("'1,2,3' is not a valid floating point value");
    QTest::newRow("level not whole") << "LowerLevel"
                                     << "2,5" << QStringLiteral("'2,5' is not a valid integer value");
    // 16777.216 g is 16777216 thousandths, one past 0xFFFFFF, so the value does not fit in three
    // bytes and the load is refused with a message naming the value.
    QTest::newRow("piece mass beyond three bytes")
        << "PieceMass"
        << "16777.216" << QStringLiteral("Значение 16777.216 не помещается в команду весов.");
    // A negative value is refused with the same message as one that is too large, because no load
    // field can hold it.
    QTest::newRow("negative tare") << "Tare"
                                   << "-1" << QStringLiteral("Значение -1 не помещается в команду весов.");
    QTest::newRow("level beyond three bytes")
        << "UpperLevel"
        << "16777216" << QStringLiteral("Значение 16777216 не помещается в команду весов.");
}

// parameterLoadRequest must throw AppError for each bad text, and the message is compared word for
// word. Any other exception type escapes the catch and fails the test.
void TestScaleCommands::parameterLoadRefusesBadTexts()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    ProductParams p = workedExample();
    if (field == QLatin1String("PieceMass"))
        p.PieceMass = text;
    else if (field == QLatin1String("Tare"))
        p.Tare = text;
    else if (field == QLatin1String("LowerLevel"))
        p.LowerLevel = text;
    else if (field == QLatin1String("UpperLevel"))
        p.UpperLevel = text;
    else
        p.Code = text;
    try {
        ScaleCommands::parameterLoadRequest(p);
        // Reached only if no exception was thrown, so a bad text that builds a request fails here.
        QFAIL("no error for a text that cannot be loaded");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), message);
    }
}

void TestScaleCommands::scaleDecimalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("decimals");
    // An empty optional means the text was refused. Otherwise the value is the text scaled by 10
    // to the power of decimals.
    QTest::addColumn<std::optional<qint64>>("expected");
    using V = std::optional<qint64>;
    // Scaling is done so that 1.001 times 1000 is exactly 1001, with no floating point result one
    // unit low.
    QTest::newRow("1.001 x 1000") << "1.001" << 3 << V(1001);
    QTest::newRow("1,001 x 1000") << "1,001" << 3 << V(1001);
    QTest::newRow("system separator") << local("12.345") << 3 << V(12345);
    QTest::newRow("0.0005 x 10000") << "0.0005" << 4 << V(5);
    QTest::newRow("0.5 x 10000") << "0,5" << 4 << V(5000);
    QTest::newRow("whole number") << "7" << 3 << V(7000);
    QTest::newRow("leading separator") << ".5" << 4 << V(5000);
    QTest::newRow("trailing separator") << "5," << 3 << V(5000);
    // Digits beyond the requested decimals are dropped, so 1.0019 at 3 decimals gives 1001.
    QTest::newRow("extra digits dropped, not rounded") << "1.0019" << 3 << V(1001);
    // A sign is allowed and carries into the result, so -1.5 gives -1500. The load request refuses
    // negative values itself, as the refusal rows show.
    QTest::newRow("negative") << "-1.5" << 3 << V(-1500);
    QTest::newRow("plus sign") << "+2" << 0 << V(2);
    // Empty and blank texts give 0 rather than no value. This is how empty tare and level texts
    // load as zero.
    QTest::newRow("empty is 0") << "" << 3 << V(0);
    QTest::newRow("blanks only is 0") << "   " << 3 << V(0);
    QTest::newRow("two separators") << "1.2.3" << 3 << V();
    QTest::newRow("mixed separators") << "1,2.3" << 3 << V();
    QTest::newRow("letters") << "abc" << 3 << V();
    // Only plain digits with at most one separator and an optional sign are accepted. Exponents,
    // digit grouping, a lone separator or a lone sign give no value.
    QTest::newRow("exponent") << "1e3" << 3 << V();
    QTest::newRow("separator alone") << "," << 3 << V();
    QTest::newRow("sign alone") << "-" << 3 << V();
    QTest::newRow("digit grouping") << "1 000" << 3 << V();
    // Forty nines scaled by 1000 lie far outside qint64, so the result must be refused rather than
    // wrapped.
    QTest::newRow("absurdly long") << QString(40, QLatin1Char('9')) << 3 << V();
}

void TestScaleCommands::scaleDecimalText()
{
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(ScaleCommands::ScaleDecimalText(text, decimals), expected);
}

void TestScaleCommands::decimalTextOfNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("units");
    QTest::newRow("0.0003") << 0.0003 << "0.0003" << qint64(3);
    QTest::newRow("0.0005") << 0.0005 << "0.0005" << qint64(5);
    // The value is computed rather than written as a literal, so the text comes from a double
    // produced by division.
    QTest::newRow("0.05") << 500 / 10000.0 << "0.05" << qint64(500);
    QTest::newRow("0") << 0.0 << "0" << qint64(0);
    QTest::newRow("1.0 as 1") << 1.0 << "1" << qint64(10000);
    // decimalText must not use an exponent. Its fifth decimal is then cut off when parsed at 4
    // decimals, so the units come out as 0.
    QTest::newRow("tiny, no exponent") << 0.00001 << "0.00001" << qint64(0);
}

void TestScaleCommands::decimalTextOfNumbers()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(qint64, units);
    // The expected texts are not passed through local(): decimalText always writes a point, and
    // the round trip below reads it under any locale.
    QCOMPARE(ProductParams::decimalText(value), text);
    // Every text decimalText writes must parse back to the same ten-thousandths. For example 0.05
    // gives 500 and 1 gives 10000.
    QCOMPARE(ScaleCommands::ScaleDecimalText(ProductParams::decimalText(value), 4), std::optional<qint64>(units));
}

void TestScaleCommands::modelName_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("name");
    // The first two bytes are a number written low byte first, and the third is printed after the
    // point. 0F 00 02 gives 15 and 2.
    QTest::newRow("15.2") << hex("0F0002") << QStringLiteral("ЛР-15.2");
    QTest::newRow("3.1") << hex("030001") << QStringLiteral("ЛР-3.1");
    QTest::newRow("32.3") << hex("200003") << QStringLiteral("ЛР-32.3");
    QTest::newRow("variant 0 is written") << hex("030000") << QStringLiteral("ЛР-3.0");
    // 2C 01 is 0x012C, which is 300, so the second byte is the high byte.
    QTest::newRow("capacity 300, high byte") << hex("2C0101") << QStringLiteral("ЛР-300.1");
    // The largest value of each part is 65535 from two bytes and 255 from one byte.
    QTest::newRow("largest") << hex("FFFFFF") << QStringLiteral("ЛР-65535.255");
    QTest::newRow("extra bytes ignored") << hex("0F000299") << QStringLiteral("ЛР-15.2");
    // A payload under three bytes gives an empty name instead of reading past its end.
    QTest::newRow("short payload: no name") << hex("0F00") << QString();
    QTest::newRow("empty payload: no name") << QByteArray() << QString();
}

void TestScaleCommands::modelName()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, name);
    QCOMPARE(ScaleCommands::BuildModelName(QByteArray(payload.constData(), payload.size())), name);
}

void TestScaleCommands::pieceMassDecimals_data()
{
    QTest::addColumn<qint64>("accuracyUnits");
    QTest::addColumn<int>("decimals");
    // Accuracy is in ten-thousandths of a gram. Values of 5000 and up give 0 decimals, 500 and up
    // give 1, 50 and up give 2, and anything smaller gives 3.
    QTest::newRow("0.5 g") << qint64(5000) << 0;
    QTest::newRow("just under 0.5 g") << qint64(4999) << 1;
    QTest::newRow("0.05 g") << qint64(500) << 1;
    QTest::newRow("just under 0.05 g") << qint64(499) << 2;
    QTest::newRow("0.005 g") << qint64(50) << 2;
    QTest::newRow("just under 0.005 g") << qint64(49) << 3;
    // Zero accuracy falls under every threshold and so keeps all three decimals.
    QTest::newRow("0") << qint64(0) << 3;
    QTest::newRow("largest") << qint64(0xFFFFFF) << 0;
}

void TestScaleCommands::pieceMassDecimals()
{
    QFETCH(qint64, accuracyUnits);
    QFETCH(int, decimals);
    QCOMPARE(ScaleCommands::PieceMassDecimals(accuracyUnits), decimals);
}

void TestScaleCommands::formatPieceMass_data()
{
    QTest::addColumn<qint64>("mass");
    QTest::addColumn<qint64>("accuracy");
    QTest::addColumn<QString>("forScale");
    QTest::addColumn<QString>("shown");
    // ForScale always keeps all three decimals of the mass, which is in thousandths. Shown is cut
    // to the decimals that PieceMassDecimals picks for the accuracy.
    QTest::newRow("fine accuracy: three decimals") << qint64(12345) << qint64(5) << "12.345"
                                                   << "12.345";
    QTest::newRow("0.05 g: one decimal") << qint64(12345) << qint64(500) << "12.345"
                                         << "12.3";
    QTest::newRow("0.0499 g: two decimals") << qint64(12345) << qint64(499) << "12.345"
                                            << "12.34";
    // A mass exactly halfway between two shown values rounds to the even neighbour. So 12.5 gives
    // 12 and 13.5 gives 14.
    QTest::newRow("12.5 to even 12") << qint64(12500) << qint64(5000) << "12.500"
                                     << "12";
    QTest::newRow("13.5 to even 14") << qint64(13500) << qint64(5000) << "13.500"
                                     << "14";
    QTest::newRow("0.5 to even 0") << qint64(500) << qint64(5000) << "0.500"
                                   << "0";
    QTest::newRow("1.5 to even 2") << qint64(1500) << qint64(5000) << "1.500"
                                   << "2";
    QTest::newRow("12.25 to even 12.2") << qint64(12250) << qint64(500) << "12.250"
                                        << "12.2";
    QTest::newRow("12.35 to even 12.4") << qint64(12350) << qint64(500) << "12.350"
                                        << "12.4";
    QTest::newRow("12.345 to even 12.34") << qint64(12345) << qint64(50) << "12.345"
                                          << "12.34";
    QTest::newRow("12.355 to even 12.36") << qint64(12355) << qint64(50) << "12.355"
                                          << "12.36";
    QTest::newRow("above half rounds up") << qint64(12351) << qint64(50) << "12.351"
                                          << "12.35";
    QTest::newRow("below half rounds down") << qint64(12349) << qint64(50) << "12.349"
                                            << "12.35";
    QTest::newRow("0.999 to 1") << qint64(999) << qint64(5000) << "0.999"
                                << "1";
    // Rounding can carry into a new whole digit. The number of decimals stays as chosen, so 9.96
    // at one decimal shows as 10.0.
    QTest::newRow("9.96 to 10.0") << qint64(9960) << qint64(500) << "9.960"
                                  << "10.0";
    // With zero accuracy, Shown keeps three decimals, including trailing zeros.
    QTest::newRow("zero") << qint64(0) << qint64(0) << "0.000"
                          << "0.000";
    QTest::newRow("small mass keeps its zeros") << qint64(7) << qint64(0) << "0.007"
                                                << "0.007";
    QTest::newRow("largest") << qint64(0xFFFFFF) << qint64(0) << "16777.215"
                             << "16777.215";
}

void TestScaleCommands::formatPieceMass()
{
    QFETCH(qint64, mass);
    QFETCH(qint64, accuracy);
    QFETCH(QString, forScale);
    QFETCH(QString, shown);
    const ScaleCommands::PieceMassTexts texts = ScaleCommands::FormatPieceMass(mass, accuracy);
    // Both texts use the system separator, so the expected values go through local() before
    // comparing.
    QCOMPARE(texts.ForScale, local(forScale));
    QCOMPARE(texts.Shown, local(shown));
}

void TestScaleCommands::parameterReply_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("forScale");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("accuracy");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("tare");
    // The payload has the same six-field layout as the load request. The mass texts come from
    // FormatPieceMass and accuracy becomes ten-thousandths as a double. The levels are plain whole
    // numbers that are never localized.
    QTest::newRow("worked example") << hex("010000393000050000 0A0000140000881300") << "12.345"
                                    << "12.345" << 0.0005 << "10"
                                    << "20"
                                    << "0.5";
    // F4 01 is 500, which is 0.05 g accuracy, so the shown mass is cut to one decimal.
    QTest::newRow("accuracy 500: one decimal") << hex("000000393000F40100 000000000000000000") << "12.345"
                                               << "12.3" << 0.05 << "0"
                                               << "0"
                                               << "0";
    // The tare text drops trailing zeros and a trailing separator. 10 27 is 10000, which becomes
    // 1, and 64 is 100, which becomes 0.01.
    QTest::newRow("tare 1 kg, no separator") << hex("000000000000000000 000000000000102700") << "0.000"
                                             << "0.000" << 0.0 << "0"
                                             << "0"
                                             << "1";
    QTest::newRow("tare 1.2345 kg") << hex("000000000000000000 000000000000393000") << "0.000"
                                    << "0.000" << 0.0 << "0"
                                    << "0"
                                    << "1.2345";
    // Level bytes 3F 42 0F read back as 999999, matching the largest level the load test writes.
    QTest::newRow("tare 0.01 kg, levels at their top") << hex("000000000000000000 3F420F3F420F640000") << "0.000"
                                                       << "0.000" << 0.0 << "999999"
                                                       << "999999"
                                                       << "0.01";
    QTest::newRow("longer payload: extra bytes ignored")
        << hex("010000393000050000 0A0000140000881300 FFFF") << "12.345"
        << "12.345" << 0.0005 << "10"
        << "20"
        << "0.5";
}

void TestScaleCommands::parameterReply()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, forScale);
    QFETCH(QString, shown);
    QFETCH(double, accuracy);
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(QString, tare);
    const std::optional<ParameterReply> reply = ScaleCommands::decodeParameterReply(payload);
    QVERIFY(reply.has_value());
    QCOMPARE(reply->PieceMassForScale, local(forScale));
    QCOMPARE(reply->PieceMassShown, local(shown));
    // Accuracy is a double here while the other fields are texts. QCOMPARE compares doubles
    // fuzzily, so 5 units compares equal to 0.0005.
    QCOMPARE(reply->Accuracy, accuracy);
    // The level texts are compared without local(), because whole numbers contain no separator.
    QCOMPARE(reply->LowerLevelText, lower);
    QCOMPARE(reply->UpperLevelText, upper);
    QCOMPARE(reply->TareText, local(tare));
}

void TestScaleCommands::resultReply_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<double>("mass");
    QTest::addColumn<qint64>("massUnits");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("accuracyState");
    QTest::addColumn<QString>("bits"); // v n p f for the four flags that are set

    // Of the 12 bytes, 3 to 5 hold the mass magnitude low byte first and byte 6 sets the scale.
    // Bytes 7 to 9 hold the count, byte 10 the accuracy state and byte 11 the flags. D2 04 is
    // 1234, which is 1.234 with a zero scale byte, and 38 is 56.
    QTest::newRow("1.234 kg, 56 pieces, final")
        << hex("000000D20400003800000029") << 1.234 << qint64(1234) << qint64(56) << 0 << "v n f";
    // A set top bit in byte 5 makes the mass negative, so F4 01 80 gives -500 and 0.5 becomes
    // -0.5. Here the count field also has its top bit set and reads as -7.
    QTest::newRow("negative: -0.5 kg, -7 pieces")
        << hex("000000F40180000700800001") << -0.5 << qint64(-500) << qint64(-7) << 0 << "v";
    // A scale byte of 1 divides the same 1234 units by 10000 instead of 1000, so the mass becomes
    // 0.1234 while MassUnits stays 1234.
    QTest::newRow("tenths of a gram") << hex("000000D20400013800000029") << 0.1234 << qint64(1234) << qint64(56) << 0
                                      << "v n f";
    // Any non-zero scale byte selects the finer scale, not only 1.
    QTest::newRow("any non-zero scale byte")
        << hex("000000D20400FF3800000001") << 0.1234 << qint64(1234) << qint64(56) << 0 << "v";
    // With the mass top bit clear, the top bit of the count field is dropped and 07 00 80 gives 7,
    // not -7.
    QTest::newRow("count flag alone is dropped")
        << hex("000000D20400000700800001") << 1.234 << qint64(1234) << qint64(7) << 0 << "v";
    // Flag byte 10 alone sets ParamsChanged and leaves Valid clear, and byte 10 gives an accuracy
    // state of 2.
    QTest::newRow("parameters changed, not valid")
        << hex("000000000000000000000210") << 0.0 << qint64(0) << qint64(0) << 2 << "p";
    // Flags 0x46 set none of the four decoded flags, so the other bits of the byte are ignored.
    QTest::newRow("other status bits ignored")
        << hex("000000000000000000000146") << 0.0 << qint64(0) << qint64(0) << 1 << "";
    // The first three bytes are not read by any of these checks, and here they are FF. 7F FF FF is
    // 8388607, the largest magnitude with the sign bit clear, which is 8388.607 at a zero scale
    // byte.
    QTest::newRow("largest magnitudes") << hex("FFFFFFFFFF7F00FFFF7F00FF") << 8388.607 << qint64(8388607)
                                        << qint64(8388607) << 0 << "v n p f";
}

void TestScaleCommands::resultReply()
{
    QFETCH(QByteArray, payload);
    QFETCH(double, mass);
    QFETCH(qint64, massUnits);
    QFETCH(qint64, count);
    QFETCH(int, accuracyState);
    QFETCH(QString, bits);
    const std::optional<WeighingReading> r = ScaleCommands::decodeResultReply(payload);
    QVERIFY(r.has_value());
    QCOMPARE(r->Mass, mass);
    QCOMPARE(r->MassUnits, massUnits);
    QCOMPARE(r->Count, count);
    QCOMPARE(r->AccuracyState, accuracyState);
    // The letters v, n, p and f stand for Valid, NewWeighing, ParamsChanged and FinalResult, and a
    // missing letter means that flag must be false.
    const QStringList set = bits.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QCOMPARE(r->Valid, set.contains(QLatin1String("v")));
    QCOMPARE(r->NewWeighing, set.contains(QLatin1String("n")));
    QCOMPARE(r->ParamsChanged, set.contains(QLatin1String("p")));
    QCOMPARE(r->FinalResult, set.contains(QLatin1String("f")));
}

void TestScaleCommands::errorCodeTexts_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("text");
    const QString unknown = QStringLiteral("Ошибка обмена: неизвестная ошибка весов");
    QTest::newRow("1") << hex("01") << QStringLiteral("Ошибка обмена: весы в нерабочем состоянии");
    QTest::newRow("2") << hex("02") << QStringLiteral("Ошибка обмена: команда не существует");
    // Only codes 1, 2 and 129 have their own text. Every other code gets the shared unknown-error
    // text.
    QTest::newRow("129") << hex("81") << QStringLiteral("Ошибка обмена: блок интерфейса не готов принять команду");
    QTest::newRow("0") << hex("00") << unknown;
    QTest::newRow("3") << hex("03") << unknown;
    QTest::newRow("130") << hex("82") << unknown;
    QTest::newRow("255") << hex("FF") << unknown;
    // Only the first byte is taken as the code, and any later bytes are ignored.
    QTest::newRow("only byte 0 counts") << hex("0102") << QStringLiteral("Ошибка обмена: весы в нерабочем состоянии");
}

void TestScaleCommands::errorCodeTexts()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, text);
    // decodeErrorReply must give a value for any payload of at least one byte, before the text
    // lookup is reached.
    const std::optional<int> code = ScaleCommands::decodeErrorReply(payload);
    QVERIFY(code.has_value());
    QCOMPARE(ScaleCommands::errorCodeText(*code), text);
}

void TestScaleCommands::shortRepliesAreNeverRead_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("layoutError");
    // Each row gives a reply code, a payload length and whether that length is too short. The
    // minimum lengths are 3 bytes for a model reply, 18 for parameters, 12 for a result and 1 for
    // an error.
    QTest::newRow("model 2 bytes") << 130 << 2 << true;
    QTest::newRow("model 3 bytes") << 130 << 3 << false;
    QTest::newRow("parameters 17 bytes") << 131 << 17 << true;
    QTest::newRow("parameters 18 bytes") << 131 << 18 << false;
    QTest::newRow("result 11 bytes") << 132 << 11 << true;
    QTest::newRow("result 12 bytes") << 132 << 12 << false;
    QTest::newRow("result empty") << 132 << 0 << true;
    QTest::newRow("error empty") << 133 << 0 << true;
    QTest::newRow("error 1 byte") << 133 << 1 << false;
    // Acknowledgement and unknown codes have no minimum length, so an empty payload is no layout
    // error.
    QTest::newRow("acknowledgement empty") << 129 << 0 << false;
    QTest::newRow("unknown code empty") << 200 << 0 << false;
}

void TestScaleCommands::shortRepliesAreNeverRead()
{
    QFETCH(int, code);
    QFETCH(int, length);
    QFETCH(bool, layoutError);
    // A buffer of exactly that length: a decoder reading past it would trip AddressSanitizer and
    // the fuzz target; here it must answer "no value" for a short layout.
    const QByteArray payload(length, char(0x11));
    // replyLayoutError returns the short-data message for too short a payload and an empty string
    // otherwise.
    QCOMPARE(ScaleCommands::replyLayoutError(code, payload),
             layoutError ? QStringLiteral("Ошибка кол-ва данных 2") : QString());
    // Each decoder must agree with replyLayoutError on the same buffer. BuildModelName signals a
    // short payload with an empty name, and the others with an empty optional.
    if (code == 130)
        QCOMPARE(ScaleCommands::BuildModelName(payload).isEmpty(), layoutError);
    if (code == 131)
        QCOMPARE(ScaleCommands::decodeParameterReply(payload).has_value(), !layoutError);
    if (code == 132)
        QCOMPARE(ScaleCommands::decodeResultReply(payload).has_value(), !layoutError);
    if (code == 133)
        QCOMPARE(ScaleCommands::decodeErrorReply(payload).has_value(), !layoutError);
}

// Runs the tests with a non-GUI application object, which is enough for this code.
QTEST_GUILESS_MAIN(TestScaleCommands)
#include "TestScaleCommands.moc"
