// The About dialog in a test program built without a version block: the error goes through
// the error hook, the dialog is still created and its version label keeps "0.0.0.0".
#include "about/fAbout.h"
#include "app/AppContext.h"
#include "app/AppExceptionHook.h"
#include "app/MsgBox.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestAboutNoBlock : public QObject
{
    Q_OBJECT

private slots:
    void errorGoesThroughTheHook();
};

void TestAboutNoBlock::errorGoesThroughTheHook()
{
    MsgBox::setTestMode(true);
    MsgBox::takeRecords();
    AppContext context;
    TfrmAbout dialog(context);

    const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].kind, MsgBox::StandardError);
    QCOMPARE(boxes[0].text, standardErrorText(QStringLiteral("Error in detecting VersionInfo size!")));
    QVERIFY(boxes[0].text.contains(QStringLiteral("VersionInfo")));
    QCOMPARE(dialog.lblVersion->text(), QStringLiteral("0.0.0.0"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("О программе"));

    // The dialog works as usual, and showing it reads nothing again.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.btnClose->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(MsgBox::takeRecords().size(), 0);
    QCOMPARE(dialog.lblVersion->text(), QStringLiteral("0.0.0.0"));
    MsgBox::setTestMode(false);
}

QTEST_MAIN(TestAboutNoBlock)
#include "TestAboutNoBlock.moc"
