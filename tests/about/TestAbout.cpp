// The About dialog built into a test program that carries the program's own version block.
#include "about/fAbout.h"
#include "app/AppContext.h"
#include "app/MsgBox.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Each test builds its own dialog on the one default AppContext of the test object.
class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showsOwnVersion();
    void layout();
    void labelsFitTheWindow();
    void closeGivesOk();

private:
    AppContext m_context;
};

void TestAbout::init()
{
    // In test mode MsgBox records its boxes instead of showing them; takeRecords drops whatever an
    // earlier test left.
    MsgBox::setTestMode(true);
    MsgBox::takeRecords();
}

void TestAbout::cleanup()
{
    // No error may reach the hook while a dialog reads a good block.
    QCOMPARE(MsgBox::takeRecords().size(), 0);
    MsgBox::setTestMode(false);
}

void TestAbout::showsOwnVersion()
{
    TfrmAbout dialog(m_context);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(dialog.Label100->text(), QStringLiteral("Версия"));
    // The two trailing blanks come from an empty special build text in the program's own block, as
    // TestProgramVersion checks.
    QCOMPARE(dialog.lblVersion->text(), QStringLiteral("1.0.0.0  "));
}

void TestAbout::layout()
{
    TfrmAbout dialog(m_context);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The window has a fixed size: its minimum equals its maximum.
    QCOMPARE(dialog.size(), QSize(356, 394));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.imgLogo->geometry(), QRect(24, 12, 72, 72));
    QVERIFY(!dialog.imgLogo->pixmap().isNull());
    QVERIFY(!dialog.lblNAME->isVisible());
    QCOMPARE(dialog.Label100->pos(), QPoint(8, 92));
    QCOMPARE(dialog.lblVersion->pos(), QPoint(72, 92));
    QVERIFY(dialog.lblVersion->font().bold() && dialog.lblVersion->font().italic());
    QCOMPARE(dialog.lblManuf->pos(), QPoint(8, 121));
    // Six lines in the manufacturer text and five in the developer text.
    QCOMPARE(dialog.lblManuf->text().count(QLatin1Char('\n')), 5);
    QCOMPARE(dialog.lblDeveloper->pos(), QPoint(8, 233));
    QCOMPARE(dialog.lblDeveloper->text().count(QLatin1Char('\n')), 4);
    QCOMPARE(dialog.lblRights->pos(), QPoint(8, 333));
    QVERIFY(dialog.lblRights->text().contains(QStringLiteral("©")));
    QCOMPARE(dialog.btnClose->text(), QStringLiteral("Закрыть"));
    QCOMPARE(dialog.btnClose->geometry(), QRect(272, 360, 75, 25));
    QVERIFY(dialog.btnClose->isDefault());
}

void TestAbout::labelsFitTheWindow()
{
    // The texts must neither run out of the fixed window nor into the next block below them.
    TfrmAbout dialog(m_context);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QList<QLabel*> column = {dialog.Label100, dialog.lblManuf, dialog.lblDeveloper, dialog.lblRights};
    for (QLabel* label : column) {
        // The size hint is the room the text needs; each label must have at least that much and
        // must not reach past the right edge.
        const QSize needed = label->sizeHint();
        QVERIFY2(label->x() + needed.width() <= dialog.width(), qPrintable(label->text()));
        QVERIFY2(label->width() >= needed.width() && label->height() >= needed.height(), qPrintable(label->text()));
    }
    QVERIFY(dialog.lblVersion->x() + dialog.lblVersion->sizeHint().width() <= dialog.width());
    // Each block must end above the next one and the version must start right of its caption, so
    // no two texts overlap.
    QVERIFY(dialog.Label100->geometry().right() < dialog.lblVersion->x());
    QVERIFY(dialog.lblVersion->geometry().bottom() < dialog.lblManuf->y());
    QVERIFY(dialog.lblManuf->geometry().bottom() < dialog.lblDeveloper->y());
    QVERIFY(dialog.lblDeveloper->geometry().bottom() < dialog.lblRights->y());
    QVERIFY(dialog.lblRights->geometry().bottom() < dialog.btnClose->y());
}

void TestAbout::closeGivesOk()
{
    TfrmAbout dialog(m_context);
    // A zero timer fires only once exec has started its event loop, so the click happens inside
    // the modal dialog.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.btnClose->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    // Shown again, it still reads the version computed at creation.
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Return); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.lblVersion->text(), QStringLiteral("1.0.0.0  "));
}

QTEST_MAIN(TestAbout)
#include "TestAbout.moc"
