/*
 * Tests WholeText, which fits a message into a fixed-size label. For each data row, the label is
 * set up and shown at 197×61 with a bold 13-pixel font, and then the text is set through
 * WholeText::setText. The test measures what the label ends up showing and checks that it fits the
 * label's contents rectangle. A text that fits must be kept unchanged with no tooltip. A text that
 * does not fit must be cut at its end, marked with an ellipsis, and given whole as the tooltip. A
 * second test checks WholeText::wrappedHeight on a word with no spaces, on an empty text and on a
 * short word.
 */
#include "tests/app/ScalesTestMain.h"
#include "widgets/WholeText.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

// A message label of fixed size shows its text whole when it fits; otherwise the part shown
// ends with "…" and the whole text is the label's hint, so nothing is lost without a sign.
class TestWholeText : public QObject
{
    Q_OBJECT

private slots:
    void labelShowsWholeOrMarksTheCut_data();
    void labelShowsWholeOrMarksTheCut();
    void wrappedHeightBreaksLongWords();
};

void TestWholeText::labelShowsWholeOrMarksTheCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrap");
    // The expected outcome: true means the text must fit unchanged, false means it must be cut and
    // hinted.
    QTest::addColumn<bool>("whole");
    QTest::newRow("short") << QStringLiteral("Ошибка команды") << true << true;
    QTest::newRow("long message") << QStringLiteral(
        "Устройство COM-порта /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 отключено. "
        "Проверьте подключение весов к компьютеру.")
                                  << true << false;
    QTest::newRow("one line, too long") << QStringLiteral(
        "Модель весов ЛР-7.1 не найдена в списке известных моделей: масса тары не проверена.")
                                        << false << false;
}

void TestWholeText::labelShowsWholeOrMarksTheCut()
{
    QFETCH(QString, text);
    QFETCH(bool, wrap);
    QFETCH(bool, whole);

    QLabel label;
    label.setWordWrap(wrap);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = label.font();
    font.setPixelSize(13);
    font.setBold(true);
    label.setFont(font);
    label.setFixedSize(197, 61);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    // The label is already sized and exposed here, so contentsRect() gives the final area that
    // setText has to fit.
    WholeText::setText(&label, text);

    const QFontMetrics metrics(font);
    // These flags repeat the label's own wrap mode and alignment, so boundingRect lays out the
    // shown text the way the label does.
    const int flags = (wrap ? Qt::TextWordWrap : Qt::TextSingleLine) | Qt::AlignLeft | Qt::AlignTop;
    const QRect shown = metrics.boundingRect(label.contentsRect(), flags, label.text());
    QVERIFY2(shown.width() <= label.contentsRect().width() && shown.height() <= label.contentsRect().height(),
             qPrintable(label.text()));
    if (whole) {
        QCOMPARE(label.text(), text);
        QVERIFY(label.toolTip().isEmpty());
    } else {
        QVERIFY2(label.text().endsWith(QChar(0x2026)), qPrintable(label.text()));
        // chopped(1) drops the single ellipsis character. The rest must be a prefix of the
        // original, which proves the text was cut only at its end.
        QVERIFY(text.startsWith(label.text().chopped(1)));
        QCOMPARE(label.toolTip(), text);
    }
    // A short text afterwards clears the hint again.
    WholeText::setText(&label, QStringLiteral("OK"));
    QCOMPARE(label.text(), QStringLiteral("OK"));
    QVERIFY(label.toolTip().isEmpty());
}

void TestWholeText::wrappedHeightBreaksLongWords()
{
    QFont font;
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    const QString path = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    // The path contains no spaces, so word wrap cannot break it at a space, and a third of its
    // width forces breaks inside the word.
    const int width = metrics.horizontalAdvance(path) / 3;
    // One word three times wider than the line takes at least three lines.
    QVERIFY(WholeText::wrappedHeight(font, path, width) >= 3 * metrics.height() - 3);
    // An empty text takes no height at all, not even one line.
    QCOMPARE(WholeText::wrappedHeight(font, QString(), width), 0);
    // A short word takes one line: no more than one line spacing, plus 1 pixel of slack.
    QVERIFY(WholeText::wrappedHeight(font, QStringLiteral("OK"), width) <= metrics.lineSpacing() + 1);
}

SCALES_GUI_TEST_MAIN(TestWholeText)
#include "TestWholeText.moc"
