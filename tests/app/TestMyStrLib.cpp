/*
 * Qt tests for the number and text helpers: zero padding, fixed and grouped formatting, shortest
 * float text, and parsing that accepts either decimal separator. Expected texts carry placeholders
 * that local() replaces with the system locale's separators, so one table passes under both
 * locales named below. initTestCase first checks that the locale really is the one LC_ALL names.
 * The last slot ties the parser's failure message to the text LocalizeMessage translates.
 */
#include "app/AppError.h"
#include "app/MyStrLib.h"

#include <QLocale>
#include <QTest>
#include <limits>

// Runs under a comma locale (ru_RU.UTF-8) and a point locale (C.UTF-8). Expected texts are
// written with "D" for the decimal separator and "G" for the thousands mark.
class TestMyStrLib : public QObject
{
    Q_OBJECT

    static QString local(QString pattern)
    {
        // Every 'D' and every 'G' in the pattern is replaced, so a pattern can hold no other
        // capital D or G. Under C.UTF-8, "1G234D500" becomes "1,234.500".
        const QLocale system = QLocale::system();
        return pattern.replace(QLatin1Char('D'), system.decimalPoint())
            .replace(QLatin1Char('G'), system.groupSeparator());
    }

private slots:
    void initTestCase()
    {
        // Make sure the run really is under the locale its name says.
        const QByteArray lang = qgetenv("LC_ALL");
        // An LC_ALL starting with neither "ru" nor "C" skips these checks, and the tests then run
        // under whatever locale the system has.
        if (lang.startsWith("ru")) {
            QCOMPARE(decimalSeparator(), QLatin1Char(','));
            // Under the Russian locale the group separator is a no-break space (U+00A0), not a
            // plain blank, so expected texts must be built through local() rather than typed with
            // spaces.
            QCOMPARE(QLocale::system().groupSeparator(), QString(QChar(0x00A0)));
        } else if (lang.startsWith("C")) {
            QCOMPARE(decimalSeparator(), QLatin1Char('.'));
            QCOMPARE(QLocale::system().groupSeparator(), QStringLiteral(","));
        }
    }

    void zeroPad_data()
    {
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        // ZeroPad pads with zeros up to the width but never cuts a longer number: 1234567 at width
        // 6 stays seven digits, and width 0 leaves the plain number.
        QTest::newRow("byte") << 65LL << 3 << "065";
        QTest::newRow("zero") << 0LL << 3 << "000";
        QTest::newRow("full width") << 255LL << 3 << "255";
        QTest::newRow("code") << 777LL << 6 << "000777";
        QTest::newRow("never cut") << 1234567LL << 6 << "1234567";
        QTest::newRow("width zero") << 5LL << 0 << "5";
        // The minus sign counts toward the width and goes before the zeros: -5 at width 4 is
        // "-005", not "00-5".
        QTest::newRow("negative") << -5LL << 4 << "-005";
        // The most negative 64-bit value has no positive counterpart; the expected text shows it
        // printed in full at any width.
        QTest::newRow("smallest") << std::numeric_limits<qlonglong>::min() << 3 << "-9223372036854775808";
    }

    void zeroPad()
    {
        QFETCH(qlonglong, value);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(ZeroPad(value, width), expected);
    }

    void formats_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("fixed3");
        QTest::addColumn<QString>("grouped3");
        QTest::newRow("zero") << 0.0 << "0D000"
                              << "0D000";
        QTest::newRow("tare") << 0.15 << "0D150"
                              << "0D150";
        QTest::newRow("rounds") << 1.23456 << "1D235"
                                << "1D235";
        // FormatFixed never groups digits, while formatGrouped inserts the locale's thousands mark
        // every three digits before the separator, as "1G234G567D000" shows for a million.
        QTest::newRow("thousands") << 1234.5 << "1234D500"
                                   << "1G234D500";
        QTest::newRow("millions") << 1234567.0 << "1234567D000"
                                  << "1G234G567D000";
        QTest::newRow("negative") << -2.5 << "-2D500"
                                  << "-2D500";
        // A value that rounds to zero at three places prints with no minus sign.
        QTest::newRow("tiny negative is zero") << -0.0001 << "0D000"
                                               << "0D000";
    }

    void formats()
    {
        QFETCH(double, value);
        QFETCH(QString, fixed3);
        QFETCH(QString, grouped3);
        QCOMPARE(FormatFixed(value, 3), local(fixed3));
        QCOMPARE(formatGrouped(value, 3), local(grouped3));
    }

    void formatFixedDecimals()
    {
        QCOMPARE(FormatFixed(12.5, 0), QStringLiteral("13"));
        QCOMPARE(FormatFixed(12.25, 1), local("12D3")); // halves round away from zero
        // 8388.6 has no exact binary form; two places must still give "8388D60".
        QCOMPARE(FormatFixed(8388.6, 2), local("8388D60"));
    }

    void floatToStr_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 12.0 << "12";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("fraction") << 0.125 << "0D125";
        // floatToStr uses no thousands mark and drops trailing zeros. Whole numbers up to 999999
        // stay in plain digits, not exponent form.
        QTest::newRow("no grouping") << 8388.6 << "8388D6";
        QTest::newRow("negative") << -1.5 << "-1D5";
        QTest::newRow("round hundred thousand") << 100000.0 << "100000";
        QTest::newRow("round thousands") << 1500.0 << "1500";
        QTest::newRow("level 999999") << 999999.0 << "999999";
        // A small fraction keeps its positional form: 0.0005 is "0D0005".
        QTest::newRow("small") << 0.0005 << "0D0005";
    }

    void floatToStr()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(::floatToStr(value), local(expected));
    }

    void tryStrToFloat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("expected");
        // The locale's own separator, a comma and a point are all accepted, but only one separator
        // may appear: "1.234,5" is refused rather than read with a thousands mark.
        QTest::newRow("own separator") << local("12D5") << true << 12.5;
        QTest::newRow("comma") << "0,125" << true << 0.125;
        QTest::newRow("point") << "0.125" << true << 0.125;
        QTest::newRow("whole") << "42" << true << 42.0;
        // Blanks around the number are allowed, but a blank inside it ("1 234") makes the text
        // invalid.
        QTest::newRow("blanks around") << "  3,5 " << true << 3.5;
        QTest::newRow("sign") << "-1,5" << true << -1.5;
        QTest::newRow("plus") << "+2" << true << 2.0;
        QTest::newRow("exponent") << "1E3" << true << 1000.0;
        QTest::newRow("leading separator") << ",5" << true << 0.5;
        QTest::newRow("two separators") << "1,2,3" << false << 0.0;
        QTest::newRow("mixed separators") << "1.234,5" << false << 0.0;
        QTest::newRow("letters") << "12x" << false << 0.0;
        QTest::newRow("blank inside") << "1 234" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("separator only") << "," << false << 0.0;
        QTest::newRow("sign only") << "-" << false << 0.0;
        // Overflow to infinity and a NaN text both count as failures, not values.
        QTest::newRow("infinity") << "1e999" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
    }

    void tryStrToFloat()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, expected);
        // The sentinel -7.0 shows that a failed parse leaves the output variable untouched.
        double value = -7.0;
        QCOMPARE(::tryStrToFloat(text, &value), ok);
        if (ok)
            QCOMPARE(value, expected);
        else
            QCOMPARE(value, -7.0);
        // strToFloatDef must agree with tryStrToFloat on every row: the parsed value where parsing
        // succeeds and the default -9.0 exactly where it fails.
        QCOMPARE(strToFloatDef(text, -9.0), ok ? expected : -9.0);
    }

    void strToFloatThrowsTheTextTheHookLocalises()
    {
        try {
            strToFloat(QStringLiteral("abc"));
            QFAIL("no error");
        } catch (const AppError& e) {
            // The exception carries the English text unchanged; it is exactly the input that
            // LocalizeMessage's number rule recognises and translates.
            QCOMPARE(e.message(), QStringLiteral("'abc' is not a valid floating point value"));
        }
        // A round trip: text that FormatFixed writes under the current locale parses back to the
        // same value.
        QCOMPARE(strToFloat(FormatFixed(2.75, 2)), 2.75);
    }
};

QTEST_GUILESS_MAIN(TestMyStrLib)
#include "TestMyStrLib.moc"
