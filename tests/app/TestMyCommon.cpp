/*
 * Data-driven Qt tests for two free string helpers, LocalizeMessage and appendFullStop. Each _data
 * slot builds a table of input and expected text, and the slot of the same name fetches one row at
 * a time and compares the helper's result with it. For LocalizeMessage the rows fix which English
 * error texts get a Russian translation and that the untouched original follows the translation
 * after a fixed separator. They also fix which near-misses come back unchanged. For appendFullStop
 * the rows fix which last characters receive a full stop.
 */
#include "app/MyCommon.h"

#include <QTest>

class TestMyCommon : public QObject
{
    Q_OBJECT

private slots:
    void localizeMessage_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Every translated row ends with this separator followed by the whole input, so a
        // translation never hides the original message; rows that match no rule come back exactly
        // as given, without the separator.
        const QString tail = QStringLiteral("\r\n\r\nСообщение: ");

        const QString notFloat = QStringLiteral("'12x' is not a valid floating point value");
        QTest::newRow("not a number") << notFloat << QStringLiteral("'12x' не является числом.") + tail + notFloat;

        // Text after the phrase is dropped from the translation, here the field name, but it
        // survives in the original that follows the separator.
        const QString notFloatMore = QStringLiteral("'abc' is not a valid floating point value for field 'PROD_PACKW'");
        QTest::newRow("not a number, more text")
            << notFloatMore << QStringLiteral("'abc' не является числом.") + tail + notFloatMore;

        const QString port = QStringLiteral("Unable to open com port (win error code: 2)");
        QTest::newRow("port") << port << QStringLiteral("Невозможно открыть COM-порт (код ошибки: 2)") + tail + port;

        const QString portTwice =
            QStringLiteral("Unable to open com port (win error code: 5) / Unable to open com port (win error code: 5)");
        // Each occurrence of the port phrase is translated, not only the first, and the error code
        // number (5 here) is carried into every translation.
        QTest::newRow("port, every occurrence")
            << portTwice
            << QStringLiteral(
                   "Невозможно открыть COM-порт (код ошибки: 5) / Невозможно открыть COM-порт (код ошибки: 5)")
                   + tail + portTwice;

        const QString both = QStringLiteral("Unable to open com port (win error code: 2) 'x' is not a valid floating "
                                            "point value");
        // When a text matches both rules, only the number rule is applied: the expected result
        // keeps the English port phrase and translates the part from the number rule.
        QTest::newRow("both rules: the number rule wins")
            << both
            << QStringLiteral("Unable to open com port (win error code: 2) 'x' не является числом.") + tail + both;

        const QString earlyIsNot = QStringLiteral("'it is not' is not a valid floating point value");
        // The cut is made at the first "is not" in the text, even one inside the quoted value:
        // "'it is not' is not a valid..." keeps only "'it" before the translated phrase.
        QTest::newRow("cut before the first 'is not'")
            << earlyIsNot << QStringLiteral("'it не является числом.") + tail + earlyIsNot;

        // The port rule needs the phrase at the very start, the "(win error code: N)" part and
        // exact letter case; each of these three rows misses one of those conditions and comes
        // back unchanged.
        QTest::newRow("port text not at the start")
            << QStringLiteral("Error: Unable to open com port (win error code: 2)")
            << QStringLiteral("Error: Unable to open com port (win error code: 2)");
        QTest::newRow("port prefix without the code text")
            << QStringLiteral("Unable to open com port") << QStringLiteral("Unable to open com port");
        QTest::newRow("port rule is case-sensitive") << QStringLiteral("unable to open com port (win error code: 2)")
                                                     << QStringLiteral("unable to open com port (win error code: 2)");
        QTest::newRow("no rule") << QStringLiteral("Table not found") << QStringLiteral("Table not found");
        QTest::newRow("empty") << QString() << QString();
    }

    void localizeMessage()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(LocalizeMessage(input), expected);
    }

    void appendFullStop_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // A full stop is added after a letter (Cyrillic or Latin), a digit or, as the slash row
        // shows, a slash. Text already ending in '.', ')', '!' or '-' is left alone, and empty
        // text stays empty.
        QTest::newRow("letter") << QStringLiteral("Нет файла") << QStringLiteral("Нет файла.");
        QTest::newRow("latin letter") << QStringLiteral("No file") << QStringLiteral("No file.");
        QTest::newRow("digit") << QStringLiteral("Code 2") << QStringLiteral("Code 2.");
        QTest::newRow("full stop") << QStringLiteral("Done.") << QStringLiteral("Done.");
        QTest::newRow("parenthesis") << QStringLiteral("(code 2)") << QStringLiteral("(code 2)");
        QTest::newRow("exclamation") << QStringLiteral("Стоп!") << QStringLiteral("Стоп!");
        QTest::newRow("hyphen") << QStringLiteral("a -") << QStringLiteral("a -");
        QTest::newRow("slash comes after the full stop") << QStringLiteral("a/") << QStringLiteral("a/.");
        QTest::newRow("empty") << QString() << QString();
    }

    void appendFullStop()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // The global-scope qualifier selects the free function rather than this test slot, which
        // has the same name.
        QCOMPARE(::appendFullStop(input), expected);
    }
};

QTEST_GUILESS_MAIN(TestMyCommon)
#include "TestMyCommon.moc"
