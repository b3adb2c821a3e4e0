/*
 * Tests the product editor's accept check, validateProduct, against tables of rows. For each row
 * it checks which messages come back and in what order, when the check asks whether a code exists,
 * and what it writes back into PROD_UW_R, PROD_UW_S and PROD_UWACC, including when a piece mass is
 * stored or acquired. Expected texts use {s} and {o} and go through loc, so one table serves
 * either decimal separator. The number helpers parseNumberText and numericTextForm, the warning
 * text, and the parameter lists that ProductStore::commandParams builds for insert and update are
 * checked the same way.
 */
#include "app/MyStrLib.h"
#include "catalogue/ProductStore.h"
#include "catalogue/ProductValidation.h"

#include <QLocale>
#include <QSet>
#include <QTest>

// The accept check of the product editor as a table of rows and the messages they give, under the
// locale the test runs in: "{s}" stands for the system's decimal separator, "{o}" for the other
// one of "," and ".".
namespace {

QString sep()
{
    // decimalSeparator gives a single character; wrapping it in a string lets it replace {s}.
    return QString(decimalSeparator());
}

QString other()
{
    // Any separator other than a comma is paired with a comma, so for comma and point locales {o}
    // is the one the locale does not use.
    return decimalSeparator() == QLatin1Char(',') ? QStringLiteral(".") : QStringLiteral(",");
}

QString loc(QString text)
{
    // For example, under a comma locale "8388{s}600" becomes "8388,600" and "12{o}35" becomes
    // "12.35".
    text.replace(QLatin1String("{s}"), sep());
    text.replace(QLatin1String("{o}"), other());
    return text;
}

QStringList loc(QStringList texts)
{
    // This is used on expected message lists, because kMassAbove and kTareAbove contain {s}.
    for (QString& t : texts)
        t = loc(t);
    return texts;
}

// Messages are compared character for character with what validateProduct returns, so these texts
// must match it exactly.
const QString kCodeEmpty = QStringLiteral("\"Код товара\" должен быть заполнено");
const QString kCodeLength = QStringLiteral("\"Код товара\" должен состоять ровно из 6 цифр");
const QString kCodeInteger = QStringLiteral("\"Код товара\" должен быть целым числом");
const QString kCodeExists = QStringLiteral("Товар с таким кодом уже существует");
const QString kNameEmpty = QStringLiteral("\"Наименование\" должно быть заполнено");
const QString kMassNumber = QStringLiteral("\"Масса штуки\" должна быть числом");
const QString kMassBelow = QStringLiteral("\"Масса штуки\" должна быть больше или равна нулю");
const QString kMassAbove = QStringLiteral("\"Масса штуки\" должна быть меньше или равна 8388{s}600 г");
const QString kMassDecimals = QStringLiteral("\"Масса штуки\" не должна иметь больше 3 знаков после запятой");
const QString kTareNumber = QStringLiteral("\"Масса тары\" должна быть числом");
const QString kTareBelow = QStringLiteral("\"Масса тары\" должна быть больше или равна нулю");
const QString kTareAbove = QStringLiteral("\"Масса тары\" должна быть меньше или равна 32{s}000 кг");
const QString kTareDecimals = QStringLiteral("\"Масса тары\" не должна иметь больше 3 знаков после запятой");
const QString kLowNumber = QStringLiteral("\"Нижний уровень компаратора\" должен быть числом");
const QString kLowBelow = QStringLiteral("\"Нижний уровень компаратора\" должен быть больше или равен нулю");
const QString kLowAbove = QStringLiteral("\"Нижний уровень компаратора\" должен быть меньше или равен 999999 шт.");
const QString kLowInteger = QStringLiteral("\"Нижний уровень компаратора\" должен быть целым числом");
const QString kHighBelow = QStringLiteral("\"Верхний уровень компаратора\" должен быть больше ли равен нулю");
const QString kHighAbove = QStringLiteral("\"Верхний уровень компаратора\" должен быть меньше или равен 999999 шт.");
const QString kHighInteger = QStringLiteral("\"Верхний уровень компаратора\" должен быть целым числом");
const QString kOrder =
    QStringLiteral("\"Нижний уровень компаратора\" должен быть меньше или равен \"Верхнему уровню компаратора\"");

// A row that passes every check; each case changes what it tests.
ProductFields goodRow()
{
    // Code 123456 is not in kExisting, mass "12{s}35" has two decimals, tare 0.5 is within its
    // bound, and the levels 10 and 20 are in order, so no check fires.
    ProductFields row;
    row.PROD_CODE = QStringLiteral("123456");
    row.PROD_NAME = QStringLiteral("Болт М6");
    row.PROD_UW_S = loc(QStringLiteral("12{s}35"));
    row.PROD_PACKW = 0.5;
    row.PROD_WLPAR = 10.0;
    row.PROD_WHPAR = 20.0;
    return row;
}

// What the table holds: the off-catalogue row, a product, and a foreign five-digit code.
const QSet<QString> kExisting = {QStringLiteral("000000"), QStringLiteral("654321"), QStringLiteral("12345")};

} // namespace

// Registers ProductFields so it can be a QTest data column and be read back by QFETCH.
Q_DECLARE_METATYPE(ProductFields)

class TestProductValidation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The test runs once under each of the two locales; both must give what they promise.
        const QString lang = qEnvironmentVariable("LANG");
        // Only LANG values starting with ru or C are checked; under any other value the tests run
        // with whatever separator the system gives.
        if (lang.startsWith(QLatin1String("ru")))
            QCOMPARE(decimalSeparator(), QLatin1Char(','));
        else if (lang.startsWith(QLatin1String("C")))
            QCOMPARE(decimalSeparator(), QLatin1Char('.'));
    }

    void messages_data()
    {
        QTest::addColumn<ProductFields>("row");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("oldCode");
        QTest::addColumn<QStringList>("expected");

        // Each helper starts from goodRow and changes one thing, so the expected messages for a
        // row come from that change alone.
        auto with = [](std::function<void(ProductFields&)> change) {
            ProductFields r = goodRow();
            change(r);
            return r;
        };
        auto code = [&](const QString& c) { return with([c](ProductFields& r) { r.PROD_CODE = c; }); };
        auto mass = [&](const QString& m) { return with([m](ProductFields& r) { r.PROD_UW_S = loc(m); }); };
        auto tare = [&](const QVariant& t) { return with([t](ProductFields& r) { r.PROD_PACKW = t; }); };
        auto levels = [&](const QVariant& lo, const QVariant& hi) {
            return with([lo, hi](ProductFields& r) {
                r.PROD_WLPAR = lo;
                r.PROD_WHPAR = hi;
            });
        };
        const QStringList none;

        QTest::newRow("good row") << goodRow() << true << QString() << none;
        // An empty row is expected to report only code and name, so empty mass, tare and level
        // fields raise no message.
        QTest::newRow("empty row") << ProductFields() << true << QString() << QStringList {kCodeEmpty, kNameEmpty};
        // Length counts characters, while the integer check looks at each one. "12 45" has five
        // characters and a blank, so it gets both messages. " 12345" and "-12345" have six, so
        // they get only the integer message. "0000" is all digits, so it gets only the length
        // message.
        QTest::newRow("five digits") << code("12346") << true << QString() << QStringList {kCodeLength};
        // The length message comes before the existence message, and the lookup still happens.
        QTest::newRow("five digits, existing")
            << code("12345") << true << QString() << QStringList {kCodeLength, kCodeExists};
        QTest::newRow("seven digits") << code("1234567") << true << QString() << QStringList {kCodeLength};
        // "000000" is in the table, so it is refused like any existing code.
        QTest::newRow("off-catalogue code") << code("000000") << true << QString() << QStringList {kCodeExists};
        QTest::newRow("existing code") << code("654321") << true << QString() << QStringList {kCodeExists};
        QTest::newRow("letters") << code("12a45b") << true << QString() << QStringList {kCodeInteger};
        QTest::newRow("blank inside, short")
            << code("12 45") << true << QString() << QStringList {kCodeLength, kCodeInteger};
        QTest::newRow("leading blank") << code(" 12345") << true << QString() << QStringList {kCodeInteger};
        QTest::newRow("pasted sign") << code("-12345") << true << QString() << QStringList {kCodeInteger};
        QTest::newRow("four digits") << code("0000") << true << QString() << QStringList {kCodeLength};
        // When editing, a code equal to OldCode is not looked up at all, so the row's own code
        // never counts as taken.
        QTest::newRow("edit keeps existing code") << code("654321") << false << "654321" << none;
        QTest::newRow("edit to existing code") << code("654321") << false << "111111" << QStringList {kCodeExists};
        QTest::newRow("edit to off-catalogue code") << code("000000") << false << "111111" << QStringList {kCodeExists};
        QTest::newRow("empty name") << with([](ProductFields& r) { r.PROD_NAME.clear(); }) << true << QString()
                                    << QStringList {kNameEmpty};
        // A name made of one blank counts as filled, so the name is not trimmed before the empty
        // check.
        QTest::newRow("blank name is a name")
            << with([](ProductFields& r) { r.PROD_NAME = " "; }) << true << QString() << none;

        // The mass bound is inclusive: 8388{s}6 and 8388{s}600 pass, and one thousandth more
        // fails.
        QTest::newRow("mass 8388{s}6") << mass("8388{s}6") << true << QString() << none;
        QTest::newRow("mass 8388{s}600") << mass("8388{s}600") << true << QString() << none;
        QTest::newRow("mass 8388{s}601") << mass("8388{s}601") << true << QString() << QStringList {kMassAbove};
        QTest::newRow("mass 9000") << mass("9000") << true << QString() << QStringList {kMassAbove};
        QTest::newRow("mass 1{s}2345") << mass("1{s}2345") << true << QString() << QStringList {kMassDecimals};
        QTest::newRow("mass 1{s}234") << mass("1{s}234") << true << QString() << none;
        QTest::newRow("pasted -1") << mass("-1") << true << QString() << QStringList {kMassBelow};
        // Only the locale's separator is accepted, and only once. An exponent is refused too, so
        // "1e-5" is not read as a number.
        QTest::newRow("other separator") << mass("12{o}35") << true << QString() << QStringList {kMassNumber};
        QTest::newRow("two separators") << mass("1{s}2{s}3") << true << QString() << QStringList {kMassNumber};
        QTest::newRow("pasted letters") << mass("abc") << true << QString() << QStringList {kMassNumber};
        QTest::newRow("pasted exponent") << mass("1e-5") << true << QString() << QStringList {kMassNumber};
        // Blanks around the mass are trimmed before parsing.
        QTest::newRow("mass with blanks") << mass(" 12{s}35 ") << true << QString() << none;
        QTest::newRow("mass 0") << mass("0") << true << QString() << none;

        // Tare is held as a number in PROD_PACKW, so these rows set doubles; the row names only
        // show how the values read.
        QTest::newRow("tare 32") << tare(32.0) << true << QString() << none;
        QTest::newRow("tare 32{s}001") << tare(32.001) << true << QString() << QStringList {kTareAbove};
        QTest::newRow("tare -1") << tare(-1.0) << true << QString() << QStringList {kTareBelow};
        QTest::newRow("tare 1{s}2345") << tare(1.2345) << true << QString() << QStringList {kTareDecimals};
        QTest::newRow("tare 0{s}0001") << tare(0.0001) << true << QString() << QStringList {kTareDecimals};
        // 0.1 + 0.2 is 0.30000000000000004 in binary, yet it must count as one decimal place
        // rather than seventeen.
        QTest::newRow("tare 0{s}1+0{s}2") << tare(0.1 + 0.2) << true << QString() << none;
        // A string in the numeric column that does not parse gives the number message.
        QTest::newRow("tare text in the column")
            << tare(QStringLiteral("abc")) << true << QString() << QStringList {kTareNumber};

        // Levels must be whole numbers from 0 to 999999, and the lower level must not exceed the
        // upper.
        QTest::newRow("levels 5 and 3") << levels(5.0, 3.0) << true << QString() << QStringList {kOrder};
        QTest::newRow("levels 3 and 5") << levels(3.0, 5.0) << true << QString() << none;
        QTest::newRow("levels 0 and 0") << levels(0.0, 0.0) << true << QString() << none;
        QTest::newRow("levels 999999") << levels(999999.0, 999999.0) << true << QString() << none;
        QTest::newRow("levels 1000000") << levels(1000000.0, 1000000.0) << true << QString()
                                        << QStringList {kLowAbove, kHighAbove};
        QTest::newRow("level 2{s}5") << levels(2.5, 5.0) << true << QString() << QStringList {kLowInteger};
        // 5 and 2{s}5 are also out of order, but only the upper level's integer message is
        // expected. The same holds for the empty code in the row after the level rows: these two
        // rows expect the order message to be left out when another message is given.
        QTest::newRow("level error hides the order")
            << levels(5.0, 2.5) << true << QString() << QStringList {kHighInteger};
        QTest::newRow("lower below zero") << levels(-1.0, 5.0) << true << QString() << QStringList {kLowBelow};
        QTest::newRow("upper below zero") << levels(0.0, -1.0) << true << QString() << QStringList {kHighBelow};
        QTest::newRow("lower text in the column")
            << levels(QStringLiteral("x"), 5.0) << true << QString() << QStringList {kLowNumber};
        QTest::newRow("order waits for the code") << with([](ProductFields& r) {
            r.PROD_CODE.clear();
            r.PROD_WLPAR = 5.0;
            r.PROD_WHPAR = 3.0;
        }) << true << QString() << QStringList {kCodeEmpty};

        // This row has an empty code and name plus one fault in each numeric field. The expected
        // list fixes the field order of the messages, and with an empty code no lookup is made.
        ProductFields everything;
        everything.PROD_UW_S = QStringLiteral("x");
        everything.PROD_PACKW = -1.0;
        everything.PROD_WLPAR = -1.0;
        everything.PROD_WHPAR = -1.0;
        QTest::newRow("every field, in order")
            << everything << true << QString()
            << QStringList {kCodeEmpty, kNameEmpty, kMassNumber, kTareBelow, kLowBelow, kHighBelow};
    }

    void messages()
    {
        QFETCH(ProductFields, row);
        QFETCH(bool, isNew);
        QFETCH(QString, oldCode);
        QFETCH(QStringList, expected);
        // ProductCheck carries what validateProduct needs beyond the row: whether it is new, the
        // old code, and a lookup that here records each code it is asked about.
        ProductCheck check;
        check.IsNew = isNew;
        check.OldCode = oldCode;
        QStringList asked;
        check.codeExists = [&asked](const QString& code) {
            asked << code;
            return kExisting.contains(code);
        };
        // The code is copied first because validateProduct writes back into row.
        const QString code = row.PROD_CODE;
        QCOMPARE(validateProduct(row, check), loc(expected));
        // The uniqueness query runs for a new row or a changed code only, with the code unchanged.
        const bool asks = !code.isEmpty() && (isNew || code != oldCode);
        QCOMPARE(asked, asks ? QStringList {code} : QStringList());
    }

    // What the check sets, errors or not.
    void setsColumns_data()
    {
        QTest::addColumn<QString>("mass");
        QTest::addColumn<QString>("acquiredRaw");
        QTest::addColumn<double>("acquiredAccuracy");
        QTest::addColumn<QString>("uwR");
        QTest::addColumn<QString>("uwS");
        QTest::addColumn<double>("uwAcc");

        // Accuracy is half a unit in the last typed place: 12{s}35 → 0.005, 12 → 0.5, 12{s}3 →
        // 0.05, 0{s}125 → 0.0005. A trailing separator counts as no decimals.
        QTest::newRow("typed two decimals") << "12{s}35" << QString() << 0.0 << "12{s}35"
                                            << "12{s}35" << 0.005;
        QTest::newRow("typed whole") << "12" << QString() << 0.0 << "12"
                                     << "12" << 0.5;
        QTest::newRow("typed one decimal") << "12{s}3" << QString() << 0.0 << "12{s}3"
                                           << "12{s}3" << 0.05;
        QTest::newRow("typed three decimals") << "0{s}125" << QString() << 0.0 << "0{s}125"
                                              << "0{s}125" << 0.0005;
        QTest::newRow("trailing separator") << "12{s}" << QString() << 0.0 << "12{s}"
                                            << "12{s}" << 0.5;
        // Blanks are trimmed from both stored texts.
        QTest::newRow("blanks around") << " 7{s}5 " << QString() << 0.0 << "7{s}5"
                                       << "7{s}5" << 0.05;
        // Empty or blank text stores "0" in both columns, with accuracy 0.
        QTest::newRow("empty") << "" << QString() << 0.0 << "0"
                               << "0" << 0.0;
        QTest::newRow("blanks only") << "   " << QString() << 0.0 << "0"
                                     << "0" << 0.0;
        // An acquired raw value goes to PROD_UW_R with its own accuracy, while PROD_UW_S keeps the
        // typed text.
        QTest::newRow("acquired") << "12{s}3"
                                  << "12{s}345" << 0.05 << "12{s}345"
                                  << "12{s}3" << 0.05;
        // An acquired accuracy of 0 is not used; the half-place rule for three decimals gives
        // 0.0005 instead.
        QTest::newRow("acquired, accuracy 0") << "12{s}345"
                                              << "12{s}345" << 0.0 << "12{s}345"
                                              << "12{s}345" << 0.0005;
        // The message does not stop the columns from being set.
        QTest::newRow("four decimals") << "1{s}2345" << QString() << 0.0 << "1{s}2345"
                                       << "1{s}2345" << 0.00005;
    }

    void setsColumns()
    {
        QFETCH(QString, mass);
        QFETCH(QString, acquiredRaw);
        QFETCH(double, acquiredAccuracy);
        QFETCH(QString, uwR);
        QFETCH(QString, uwS);
        QFETCH(double, uwAcc);
        ProductFields row = goodRow();
        row.PROD_UW_S = loc(mass);
        ProductCheck check;
        check.IsNew = true;
        check.AcquiredRaw = loc(acquiredRaw);
        check.AcquiredAccuracy = acquiredAccuracy;
        check.codeExists = [](const QString&) { return false; };
        validateProduct(row, check);
        QCOMPARE(row.PROD_UW_R, loc(uwR));
        QCOMPARE(row.PROD_UW_S, loc(uwS));
        // PROD_UWACC must be a double, not text. It is compared within 1e-12 because values such
        // as 0.005 are not exact in binary.
        QCOMPARE(row.PROD_UWACC.typeId(), QMetaType::Double);
        QVERIFY2(qAbs(row.PROD_UWACC.toDouble() - uwAcc) < 1e-12, qPrintable(row.PROD_UWACC.toString()));
    }

    // An existing row keeps its own piece mass for the scale and accuracy while its shown text is
    // the one the editor found; any other text takes the typed rule, and an acquisition wins.
    void storedPieceMass_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("storedShown");
        QTest::addColumn<QString>("storedRaw");
        QTest::addColumn<QVariant>("storedAccuracy");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("acquiredRaw");
        QTest::addColumn<QString>("uwR");
        QTest::addColumn<double>("uwAcc");

        // Stored values are used only for an existing row whose trimmed text equals StoredShown;
        // then PROD_UW_R is StoredForScale and the accuracy is StoredAccuracy.
        QTest::newRow("unchanged") << true << "12{s}3"
                                   << "12{s}345" << QVariant(0.05) << "12{s}3" << QString() << "12{s}345" << 0.05;
        QTest::newRow("unchanged, blanks")
            << true << "12{s}3"
            << "12{s}345" << QVariant(0.05) << " 12{s}3 " << QString() << "12{s}345" << 0.05;
        // Changing 12{s}3 to 12{s}35 drops the stored values, so UW_R becomes the text and the
        // accuracy becomes 0.005.
        QTest::newRow("changed") << true << "12{s}3"
                                 << "12{s}345" << QVariant(0.05) << "12{s}35" << QString() << "12{s}35" << 0.005;
        QTest::newRow("no piece mass kept as 0") << true << "0"
                                                 << "0" << QVariant(0.0) << "0" << QString() << "0" << 0.0;
        // With nothing stored for the scale, the typed rule applies even though StoredShown
        // matches, so "5" gives 0.5.
        QTest::newRow("nothing stored for the scale") << true << "5"
                                                      << "" << QVariant() << "5" << QString() << "5" << 0.5;
        // For a new row the stored values are ignored, so UW_R is the typed 12{s}3, not 12{s}345.
        QTest::newRow("new row") << false << "12{s}3"
                                 << "12{s}345" << QVariant(0.05) << "12{s}3" << QString() << "12{s}3" << 0.05;
        // An acquired raw value replaces the stored one in UW_R even though the text is unchanged.
        QTest::newRow("acquired wins") << true << "12{s}3"
                                       << "12{s}345" << QVariant(0.05) << "12{s}3"
                                       << "12{s}301"
                                       << "12{s}301" << 0.05;
    }

    void storedPieceMass()
    {
        QFETCH(bool, existing);
        QFETCH(QString, storedShown);
        QFETCH(QString, storedRaw);
        QFETCH(QVariant, storedAccuracy);
        QFETCH(QString, text);
        QFETCH(QString, acquiredRaw);
        QFETCH(QString, uwR);
        QFETCH(double, uwAcc);
        ProductFields row = goodRow();
        row.PROD_UW_S = loc(text);
        ProductCheck check;
        check.IsNew = !existing;
        // OldCode equals the code, so an existing row makes no lookup; for a new row codeExists
        // returns false.
        check.OldCode = row.PROD_CODE;
        check.HasStored = existing;
        check.StoredShown = loc(storedShown);
        check.StoredForScale = loc(storedRaw);
        check.StoredAccuracy = storedAccuracy;
        check.AcquiredRaw = loc(acquiredRaw);
        check.codeExists = [](const QString&) { return false; };
        // Every row in this table is valid, so the check must return no messages while it sets the
        // columns.
        QCOMPARE(validateProduct(row, check), QStringList());
        QCOMPARE(row.PROD_UW_R, loc(uwR));
        QVERIFY2(qAbs(row.PROD_UWACC.toDouble() - uwAcc) < 1e-12, qPrintable(row.PROD_UWACC.toString()));
    }

    void emptyNumbersBecomeZero()
    {
        ProductFields row = goodRow();
        // Null tare and levels pass the check and are written back as zero.
        row.PROD_PACKW = QVariant();
        row.PROD_WLPAR = QVariant();
        row.PROD_WHPAR = QVariant();
        ProductCheck check;
        check.IsNew = true;
        QCOMPARE(validateProduct(row, check), QStringList());
        QCOMPARE(::numericTextForm(row.PROD_PACKW), QStringLiteral("0"));
        QCOMPARE(::numericTextForm(row.PROD_WLPAR), QStringLiteral("0"));
        QCOMPARE(::numericTextForm(row.PROD_WHPAR), QStringLiteral("0"));
    }

    void warningText()
    {
        // The messages follow a fixed heading and are joined by carriage returns, with none after
        // the last.
        QCOMPARE(validationWarningText({kCodeEmpty, kNameEmpty}),
                 QStringLiteral("При заполнении полей допущены следующие ошибки: \r") + kCodeEmpty + "\r" + kNameEmpty);
    }

    void parseNumberText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        // The locale separator may lead or trail and a sign may lead, and blanks around the number
        // are allowed. A blank inside, an exponent, a lone sign or separator, or empty text fails.
        QTest::newRow("12{s}35") << "12{s}35" << true << 12.35;
        QTest::newRow("12{o}35") << "12{o}35" << false << 0.0;
        QTest::newRow("-1") << "-1" << true << -1.0;
        QTest::newRow("+5") << "+5" << true << 5.0;
        QTest::newRow("{s}5") << "{s}5" << true << 0.5;
        QTest::newRow("5{s}") << "5{s}" << true << 5.0;
        QTest::newRow("blanks") << "  3  " << true << 3.0;
        QTest::newRow("blank inside") << "1 000" << false << 0.0;
        QTest::newRow("exponent") << "1e3" << false << 0.0;
        QTest::newRow("sign alone") << "-" << false << 0.0;
        QTest::newRow("separator alone") << "{s}" << false << 0.0;
        QTest::newRow("sign inside") << "1-2" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("-0") << "-0" << true << 0.0;
    }

    void parseNumberText()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // Preset to a value that no row expects, so a success that did not write parsed fails the
        // compare.
        double parsed = -999;
        QCOMPARE(::parseNumberText(loc(text), &parsed), ok);
        if (ok) {
            QCOMPARE(parsed, value);
            // A successful parse must not return a negative zero for a non-negative value; the
            // sign bit is checked separately from the value.
            QVERIFY(!std::signbit(parsed) || value < 0);
        }
    }

    void numericTextForm_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        // A null value gives empty text and -0 gives "0". Numbers print without exponent or
        // grouping and with the locale separator, 0.1 + 0.2 prints as 0{s}3, and text is trimmed.
        QTest::newRow("null") << QVariant() << "";
        QTest::newRow("zero") << QVariant(0.0) << "0";
        QTest::newRow("negative zero") << QVariant(-0.0) << "0";
        QTest::newRow("1{s}5") << QVariant(1.5) << "1{s}5";
        QTest::newRow("integer") << QVariant(qint64(999999)) << "999999";
        QTest::newRow("million, no exponent") << QVariant(1e6) << "1000000";
        QTest::newRow("small, no exponent") << QVariant(0.00001) << "0{s}00001";
        QTest::newRow("binary noise dropped") << QVariant(0.1 + 0.2) << "0{s}3";
        QTest::newRow("negative") << QVariant(-2.25) << "-2{s}25";
        QTest::newRow("no grouping") << QVariant(12345.5) << "12345{s}5";
        QTest::newRow("text") << QVariant(QStringLiteral(" abc ")) << "abc";
    }

    void numericTextForm()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(::numericTextForm(value), loc(text));
    }

    // Each parameter in the order of its command's list, with its declared type.
    void commandParams_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QStringList>("names");
        // Insert lists PROD_ID first and update lists it last; the test pins both the names and
        // their order.
        QTest::newRow("insert") << true
                                << QStringList {"PROD_ID",
                                                "PROD_CODE",
                                                "PROD_NAME",
                                                "PROD_UW_R",
                                                "PROD_UW_S",
                                                "PROD_UWACC",
                                                "PROD_PACKW",
                                                "PROD_WLPAR",
                                                "PROD_WHPAR"};
        QTest::newRow("update") << false
                                << QStringList {"PROD_CODE",
                                                "PROD_NAME",
                                                "PROD_UW_R",
                                                "PROD_UW_S",
                                                "PROD_UWACC",
                                                "PROD_PACKW",
                                                "PROD_WLPAR",
                                                "PROD_WHPAR",
                                                "PROD_ID"};
    }

    void commandParams()
    {
        QFETCH(bool, isNew);
        QFETCH(QStringList, names);
        ProductFields row = goodRow();
        // A double id must be passed as a 64-bit integer, and an empty PROD_WHPAR must be passed
        // as the double 0.
        row.PROD_ID = 7.0;
        row.PROD_UW_R = loc("12{s}35");
        row.PROD_UWACC = 0.005;
        row.PROD_WHPAR = QVariant(); // empty: the number 0
        const SqlParams params = ProductStore::commandParams(row, isNew);
        QStringList got;
        for (const SqlParam& p : params)
            got << p.name;
        QCOMPARE(got, names);
        const auto value = [&](const QString& name) {
            for (const SqlParam& p : params) {
                if (p.name == name)
                    return p.value;
            }
            return QVariant();
        };
        QCOMPARE(value("PROD_ID").typeId(), QMetaType::LongLong);
        QCOMPARE(value("PROD_ID").toLongLong(), 7);
        QCOMPARE(value("PROD_CODE"), QVariant(QStringLiteral("123456")));
        QCOMPARE(value("PROD_UW_R"), QVariant(loc("12{s}35")));
        QCOMPARE(value("PROD_UW_S"), QVariant(loc("12{s}35")));
        // Every numeric column is passed as a double.
        for (const char* n : {"PROD_UWACC", "PROD_PACKW", "PROD_WLPAR", "PROD_WHPAR"})
            QCOMPARE(value(n).typeId(), QMetaType::Double);
        QCOMPARE(value("PROD_UWACC").toDouble(), 0.005);
        QCOMPARE(value("PROD_PACKW").toDouble(), 0.5);
        QCOMPARE(value("PROD_WLPAR").toDouble(), 10.0);
        QCOMPARE(value("PROD_WHPAR").toDouble(), 0.0);
    }
};

// No GUI is needed, because the check and the helpers work only on strings and variants.
QTEST_GUILESS_MAIN(TestProductValidation)
#include "TestProductValidation.moc"
