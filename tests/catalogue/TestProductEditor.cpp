/*
 * Drives the product editor end to end: each test builds a temporary installation in init, may
 * seed Products.DBF, then builds the whole application through start or directly and opens the
 * editor through the catalogue window's own commands. runEditor polls with a timer so the test
 * steps run inside the editor's modal loop, and a second timer does the same for the piece-mass
 * dialog when a step presses F6. Outcomes are checked three ways: the raw bytes or parsed records
 * of Products.DBF, the catalogue's list and grid models, and the message boxes MsgBox records in
 * test mode. Scale tests call startScale before the application is built, because it rewrites the
 * settings file that names the port. cleanup closes any leftover modal window, then drops the
 * application, the simulator and the installation in that order.
 */
#include "app/AppContext.h"
#include "app/AppWindows.h"
#include "app/MsgBox.h"
#include "app/MyStrLib.h"
#include "app/OperatorSettings.h"
#include "catalogue/ProductOrderModel.h"
#include "catalogue/fMain.h"
#include "catalogue/fProducts.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/DbfFile.h"
#include "data/SnapshotModel.h"
#include "data/TableDefs.h"
#include "tests/app/ScalesTestMain.h"
#include "tests/catalogue/CatalogueFixture.h"
#include "tests/common/FileBytes.h"
#include "tests/weighing/WeighingFixture.h"
#include "tools/scale-sim/ScaleSimulator.h"
#include "weighing/fUnitW.h"
#include "widgets/BandedGrid.h"
#include "widgets/ColumnDelegate.h"
#include "widgets/GridFooter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

// The product editor as the operator uses it: the whole application over real .DBF files in a
// temporary folder, the real connection, the real catalogue window and, for the piece mass, the
// real piece-mass dialog talking to the scale simulator on a pseudo-terminal. What is saved is
// read back from the file's bytes, not from the list.
namespace {

// Lets expected texts follow the machine's decimal separator: {s} becomes that separator and {o}
// the other one. With ',' as separator, "12{s}5" gives "12,5" and "1{o}5" gives "1.5"; with '.',
// they give "12.5" and "1,5".
QString loc(QString text)
{
    text.replace(QLatin1String("{s}"), QString(decimalSeparator()));
    // The other separator is always the one of '.' and ',' that the locale does not use, so a test
    // can type a number the editor must refuse.
    text.replace(QLatin1String("{o}"), decimalSeparator() == QLatin1Char(',') ? "." : ",");
    return text;
}

// The 5th value is the tare: the editor shows 0.15 for the first row. Identifiers 1, 2 and 5 leave
// a gap, so a new id of 6 proves largest-plus-one rather than count-plus-one. Name order (Анкер,
// Болт М6, Гайка М8) differs from both id and code order, which the order tests rely on.
QList<ProductRow> threeProducts()
{
    return {
        {1, "300000", "Болт М6", loc("12{s}5"), 0.15, 10, 100},
        {2, "100000", "Гайка М8", "3", 1.5, 0, 0},
        {5, "200000", "Анкер", "0", 0, 1, 2},
    };
}

// The record of Products.DBF with this PROD_ID, as its bytes hold it.
DiskRecord diskProduct(const QString& path, int id)
{
    // readDbfFile returns every record, deleted ones included, so those are skipped. The isEmpty
    // check matters because an empty PROD_ID converts to 0 and would otherwise match the
    // off-catalogue row's id 0.
    for (const DiskRecord& r : readDbfFile(path)) {
        if (!r.deleted && r.fields.value("PROD_ID").toInt() == id && !r.fields.value("PROD_ID").isEmpty())
            return r;
    }
    // A missing record gives an empty DiskRecord, so every field lookup returns an empty string
    // and the caller's comparison fails with a readable difference.
    return {};
}

} // namespace

// Each slot stands alone: init gives it a fresh installation, and cleanup tears down whatever the
// slot built, even after a failed check.
class TestProductEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<Installation> m_inst;
    // Built by start or directly by a test; owns the catalogue window, the editor and the
    // piece-mass dialog that the tests drive.
    std::unique_ptr<AppWindows> m_app;
    // Present only in tests that called startScale; reset in cleanup after the application.
    std::unique_ptr<ScaleSimulator> m_sim;

    TfrmMain* w() const { return m_app->frmMain; }
    TfrmProducts* editor() const { return m_app->frmProducts; }
    SnapshotModel* list() const { return w()->qryProducts; }

    // Tables are created only when Products.DBF is missing, so a test that first wrote a narrower
    // file or seeded rows through SQL keeps them. The records are drained after the application is
    // built, so startup messages never count against the steps.
    void start(const QList<ProductRow>& products = {})
    {
        if (!QFile::exists(productsPath()))
            m_inst->createTables();
        if (!products.isEmpty())
            m_inst->addProducts(products);
        m_app = std::make_unique<AppWindows>(m_inst->executablePath(), QStringList());
        MsgBox::takeRecords();
    }

    // A scale on a pseudo-terminal, named in the settings file as the port.
    bool startScale()
    {
        // A failed Start makes every scale test skip instead of fail, since not every machine can
        // open a pseudo-terminal.
        m_sim = std::make_unique<ScaleSimulator>();
        QString error;
        if (!m_sim->Start(&error)) {
            qWarning("no pseudo-terminal: %s", qPrintable(error));
            return false;
        }
        // The link lives in the installation folder, so it goes away with the temporary files.
        const QString link = QDir(m_inst->folder()).filePath("scale-port");
        m_sim->SetLinkPath(link);
        // Replaces the whole settings file with a single Connection section; a test that needs
        // more settings reads these bytes back and appends to them.
        writeFileBytes(m_inst->iniPath(), "[Connection]\r\nCOMPort=" + link.toUtf8() + "\r\n");
        return true;
    }

    QString productsPath() const { return m_inst->productsPath(); }

    // Types as the keyboard does, one character at a time, Cyrillic included.
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        // Each character goes through a key event carrying its text, so the inputs' character
        // filters see it as typing would, which setText would bypass.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // Clearing uses select-all and Delete as keys too; an empty text therefore leaves the input
    // empty through the same path an operator uses.
    static void replaceText(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        typeInto(edit, text);
    }

    // Result of one editor session: whether the steps ran, whether the test had to close the
    // editor itself, and the dialog's result code.
    struct Run
    {
        bool shown = false;
        bool stayedOpen = false; // still open after the steps: closed with Esc by the test
        // -1 stays only if result is never read; after a normal run it is the dialog's own
        // Accepted or Rejected value.
        int result = -1;
    };

    // Opens the editor through the catalogue window (Ins or F4 as a command) and runs the steps
    // on it once it is shown. An editor still open after them is closed with Esc.
    Run runEditor(bool isNew, const std::function<void(TfrmProducts*)>& steps)
    {
        // The add and edit commands block inside the editor's modal loop, so the steps cannot run
        // after the call. A 10 ms timer, created here on the stack, fires inside that loop
        // instead. Capturing by reference is sound because the loop has ended before this function
        // returns.
        Run run;
        TfrmProducts* dialog = editor();
        QTimer poll;
        poll.setInterval(10);
        QElapsedTimer clock;
        clock.start();
        connect(&poll, &QTimer::timeout, this, [&] {
            // run.shown makes the steps run once only; the checks wait until the editor is the
            // active modal widget and visible, not merely constructed.
            if (run.shown || QApplication::activeModalWidget() != dialog || !dialog->isVisible())
                return;
            // Focus moves only in the active window; activation follows the showing a little later.
            if (!dialog->isActiveWindow() && clock.elapsed() < 5000)
                return;
            // If the window never becomes active within 5 seconds, the steps still run rather than
            // hanging the test.
            run.shown = true;
            poll.stop();
            // The steps run while the modal loop is still open; key presses in them can accept or
            // reject the dialog, and exec returns after this handler ends.
            steps(dialog);
            // Any editor the steps left open is closed with Esc on its focused input, as the
            // operator would. reject is a last resort, so the blocking call below always returns.
            if (dialog->isVisible()) {
                run.stayedOpen = true;
                QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
                if (dialog->isVisible())
                    dialog->reject();
            }
        });
        poll.start();
        if (isNew)
            w()->mpGoodAddClick();
        else
            w()->mpGoodEditClick();
        // Read after the command returns, so it is the result of the session just run: Accepted
        // after a successful save, Rejected after Esc or the cancel button.
        run.result = dialog->result();
        return run;
    }

    // Fills the inputs that are given (null strings are left alone) and presses F2.
    static void fillAndAccept(TfrmProducts* d,
                              const QString& code,
                              const QString& name,
                              const QString& mass,
                              const QString& tare,
                              const QString& lower,
                              const QString& upper)
    {
        // A null string leaves its input as the editor filled it, while an empty one clears it.
        // That is how tests both keep a field unchanged and send a blank value.
        const QList<QPair<QLineEdit*, QString>> inputs = {{d->dbeCode, code},
                                                          {d->dbeName, name},
                                                          {d->dbeUWeight, mass},
                                                          {d->dbeTWeight, tare},
                                                          {d->dbeLParam, lower},
                                                          {d->dbeHParam, upper}};
        for (const auto& [edit, text] : inputs) {
            if (!text.isNull())
                replaceText(edit, loc(text));
        }
        // F2 is always pressed on the code input; acceptKeys checks the other inputs and keys.
        QTest::keyClick(d->dbeCode, Qt::Key_F2);
    }

    // Waits in the piece-mass dialog until it shows the text, then saves.
    void saveAcquisitionWhenShown(const QString& shown, bool* saved)
    {
        // The timer is on the heap and parented to the test object because it must keep polling
        // while a step is blocked in the piece-mass dialog's own modal loop, after the calling
        // lambda has gone.
        auto* timer = new QTimer(this);
        timer->setInterval(20);
        connect(timer, &QTimer::timeout, this, [this, timer, shown, saved] {
            TfrmUnitW* dialog = m_app->frmUnitW;
            // Saving waits until the dialog shows the expected text, so the check also proves the
            // reading arrived and was formatted as expected.
            if (QApplication::activeModalWidget() != dialog || dialog->edtUnitW->text() != shown)
                return;
            timer->stop();
            timer->deleteLater();
            *saved = true;
            dialog->btnSave->click();
        });
        timer->start();
        // Never waits for ever: a dialog that does not show the text is cancelled.
        QTimer::singleShot(10000, timer, [this, timer] {
            timer->stop();
            if (m_app->frmUnitW->isVisible())
                m_app->frmUnitW->reject();
        });
    }

    // One list row as values in fieldNames order, for before-and-after comparisons of whole rows.
    QVariantList listRow(int row) const
    {
        QVariantList values;
        for (const QString& f : list()->fieldNames())
            values << list()->value(row, f);
        return values;
    }

    // Reads column 0 of the displayed model in row order, which is the sorted order the operator
    // sees, unlike list().
    QStringList shownCodes() const
    {
        QStringList codes;
        for (int row = 0; row < w()->dsProducts->rowCount(); ++row)
            codes << w()->dsProducts->index(row, 0).data().toString();
        return codes;
    }

    // Message texts only, for compact comparisons and for failure messages that show what the
    // program reported.
    static QStringList boxTexts(const QList<MsgBox::Record>& boxes)
    {
        QStringList texts;
        for (const MsgBox::Record& b : boxes)
            texts << b.text;
        return texts;
    }

private slots:
    void init()
    {
        // Test mode is set before anything is built, so the installation and the application
        // record message boxes instead of showing them.
        MsgBox::setTestMode(true);
        m_inst = std::make_unique<Installation>();
    }

    void cleanup()
    {
        // A failed check can leave the editor or the piece-mass dialog open; it is closed before
        // the windows that own it are destroyed.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        m_app.reset();
        m_sim.reset();
        // A read-only Products.DBF is made writable again before the installation is reset.
        if (m_inst && QFile::exists(m_inst->productsPath()))
            undoReadOnly(m_inst->productsPath());
        m_inst.reset();
        MsgBox::setTestMode(true);
    }

    // ------------------------------------------------------------------ adding

    void firstProductIsWrittenWholeWithId1()
    {
        start();
        // A fresh table lists nothing: the off-catalogue row is in the file but not in the list.
        QCOMPARE(list()->rowCount(), 0);
        const Run run = runEditor(
            true, [&](TfrmProducts* d) { fillAndAccept(d, "000123", "Шуруп 4х40", "12{s}35", "1{s}5", "3", "5"); });
        QVERIFY(run.shown);
        // On failure, the recorded messages explain why the editor stayed open.
        QVERIFY2(!run.stayedOpen, qPrintable(boxTexts(MsgBox::records()).join('\n')));
        QCOMPARE(run.result, int(QDialog::Accepted));
        QVERIFY(MsgBox::records().isEmpty());

        // The new product's id is 1 because the off-catalogue row holds id 0.
        const DiskRecord r = diskProduct(productsPath(), 1);
        QCOMPARE(r.fields.value("PROD_CODE"), QStringLiteral("000123"));
        QCOMPARE(r.fields.value("PROD_NAME"), QStringLiteral("Шуруп 4х40"));
        // Typed text is stored as is in both piece-mass fields. The accuracy is half a unit of the
        // last typed decimal: "12,35" has two decimals, so 0.01 / 2 = 0.005.
        QCOMPARE(r.fields.value("PROD_UW_R"), loc("12{s}35"));
        QCOMPARE(r.fields.value("PROD_UW_S"), loc("12{s}35"));
        QCOMPARE(r.fields.value("PROD_UWACC").toDouble(), 0.005);
        QCOMPARE(r.fields.value("PROD_PACKW").toDouble(), 1.5);
        QCOMPARE(r.fields.value("PROD_WLPAR").toDouble(), 3.0);
        QCOMPARE(r.fields.value("PROD_WHPAR").toDouble(), 5.0);
        QCOMPARE(readDbfFile(productsPath()).size(), 2); // the off-catalogue row and the new one

        // The list holds the row and it is the current one; the grid shows the tare as 1,500.
        QCOMPARE(list()->rowCount(), 1);
        QCOMPARE(w()->currentRow(), 0);
        QCOMPARE(list()->value(0, "PROD_ID").toLongLong(), 1);
        QCOMPARE(list()->value(0, "PROD_UW_S").toString(), loc("12{s}35"));
        const int tareColumn = w()->dsProducts->columnOf("PROD_PACKW");
        // The grid formats the tare with three decimals: 1.5 is shown as "1,500" or "1.500" by
        // locale.
        QCOMPARE(w()->dbgProducts->delegate()->cellText(w()->dsProducts->index(0, tareColumn)), loc("1{s}500"));
    }

    void newIdIsLargestPlusOne()
    {
        // The largest id is 5, so the new product must get 6 even though only four rows exist.
        start(threeProducts()); // identifiers 0, 1, 2 and 5
        const Run run = runEditor(true, [&](TfrmProducts* d) {
            fillAndAccept(d, "400000", "Шайба", QString(), QString(), QString(), QString());
        });
        QVERIFY(!run.stayedOpen);
        QCOMPARE(diskProduct(productsPath(), 6).fields.value("PROD_CODE"), QStringLiteral("400000"));
        // The new row is also the current one in the list.
        QCOMPARE(list()->value(w()->currentRow(), "PROD_ID").toLongLong(), 6);
        // Nothing typed into the numbers: every one stored as 0, the piece mass as "0".
        const DiskRecord r = diskProduct(productsPath(), 6);
        // With nothing typed, the piece-mass text is stored as "0" and its accuracy as 0.
        QCOMPARE(r.fields.value("PROD_UW_R"), QStringLiteral("0"));
        QCOMPARE(r.fields.value("PROD_UW_S"), QStringLiteral("0"));
        QCOMPARE(r.fields.value("PROD_UWACC").toDouble(), 0.0);
        QCOMPARE(r.fields.value("PROD_PACKW").toDouble(), 0.0);
    }

    void emptyRowListsBothMessagesAndShowsZeros()
    {
        start();
        const QByteArray before = readFileBytes(productsPath());
        QStringList shownAfter;
        const Run run = runEditor(true, [&](TfrmProducts* d) {
            // F2 with every input empty is refused, and the steps then read what the number inputs
            // show.
            QTest::keyClick(d->dbeCode, Qt::Key_F2);
            shownAfter =
                QStringList {d->dbeUWeight->text(), d->dbeTWeight->text(), d->dbeLParam->text(), d->dbeHParam->text()};
        });
        QVERIFY(run.stayedOpen);
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        // Both missing fields are reported in one warning, not one box each.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MsgBox::Warning);
        QCOMPARE(boxes[0].title, QStringLiteral("Внимание"));
        QCOMPARE(boxes[0].buttons, QStringList {"OK"});
        QCOMPARE(boxes[0].text,
                 QStringLiteral("При заполнении полей допущены следующие ошибки: \r\n"
                                "\"Код товара\" должен быть заполнено\r\n"
                                "\"Наименование\" должно быть заполнено"));
        // The refused accept leaves zeros in the four number inputs.
        QCOMPARE(shownAfter, QStringList({"0", "0", "0", "0"}));
        // The file's bytes are unchanged, so a refused accept writes nothing, not even a header.
        QCOMPARE(readFileBytes(productsPath()), before);
        QCOMPARE(list()->rowCount(), 0); // the cancelled new row left nothing behind
    }

    void takenCodeIsRefused_data()
    {
        QTest::addColumn<QString>("code");
        // The off-catalogue row's code counts as taken, just like a listed product's.
        QTest::newRow("off-catalogue row") << "000000";
        QTest::newRow("another product") << "100000";
    }

    void takenCodeIsRefused()
    {
        QFETCH(QString, code);
        start(threeProducts());
        const QByteArray before = readFileBytes(productsPath());
        const Run run = runEditor(true, [&](TfrmProducts* d) {
            fillAndAccept(d, code, "Новый", QString(), QString(), QString(), QString());
        });
        // A refused code keeps the editor open, leaves the file byte for byte the same, and adds
        // no row to the list.
        QVERIFY(run.stayedOpen);
        QCOMPARE(
            boxTexts(MsgBox::takeRecords()),
            QStringList {"При заполнении полей допущены следующие ошибки: \r\nТовар с таким кодом уже существует"});
        QCOMPARE(readFileBytes(productsPath()), before);
        QCOMPARE(list()->rowCount(), 3);
    }

    // ------------------------------------------------------------------ changing

    void changeWritesTheRowByItsId()
    {
        start(threeProducts());
        // The list is in name order, so row 1 is Болт М6. Its id 1 differs from its row, which
        // proves the write finds the record by id.
        w()->setCurrentRow(1); // "Болт М6", PROD_ID 1, in the list's name order Анкер, Болт, Гайка
        QCOMPARE(list()->value(w()->currentRow(), "PROD_ID").toLongLong(), 1);
        const QVariantList untouched = listRow(0);
        const Run run = runEditor(false, [&](TfrmProducts* d) {
            QCOMPARE(d->dbeCode->text(), QStringLiteral("300000"));
            QCOMPARE(d->dbeTWeight->text(), loc("0{s}15"));
            // OldCode holds the code the row had when the editor opened.
            QCOMPARE(d->OldCode, QStringLiteral("300000"));
            // The code is left as it was, so the product's own code does not count as taken.
            fillAndAccept(d, QString(), "Болт М6 оцинк.", "7", "2{s}25", "1", "999999");
        });
        QVERIFY2(!run.stayedOpen, qPrintable(boxTexts(MsgBox::records()).join('\n')));
        const DiskRecord r = diskProduct(productsPath(), 1);
        QCOMPARE(r.fields.value("PROD_CODE"), QStringLiteral("300000"));
        QCOMPARE(r.fields.value("PROD_NAME"), QStringLiteral("Болт М6 оцинк."));
        QCOMPARE(r.fields.value("PROD_UW_R"), QStringLiteral("7"));
        // "7" has no decimals, so the expected accuracy is 1 / 2 = 0.5.
        QCOMPARE(r.fields.value("PROD_UWACC").toDouble(), 0.5);
        QCOMPARE(r.fields.value("PROD_PACKW").toDouble(), 2.25);
        QCOMPARE(r.fields.value("PROD_WHPAR").toDouble(), 999999.0);
        QCOMPARE(diskProduct(productsPath(), 2).fields.value("PROD_NAME"), QStringLiteral("Гайка М8"));
        // Four records are still in the file: the change rewrote one record in place and appended
        // nothing.
        QCOMPARE(readDbfFile(productsPath()).size(), 4);
        // The list row follows, keeps its place and stays current; the others are untouched.
        QCOMPARE(list()->rowCount(), 3);
        // The edited row keeps its place and stays current, and row 0 is compared whole to show
        // nothing else moved.
        QCOMPARE(w()->currentRow(), 1);
        QCOMPARE(list()->value(1, "PROD_NAME").toString(), QStringLiteral("Болт М6 оцинк."));
        QCOMPARE(list()->value(1, "PROD_PACKW").toDouble(), 2.25);
        QCOMPARE(list()->value(1, "PROD_WHPAR").toLongLong(), 999999);
        QCOMPARE(listRow(0), untouched);
    }

    // A product whose piece mass came from the scale keeps it whole when only its name changes;
    // a new piece-mass text takes the typed rule.
    void renamingKeepsThePieceMassForTheScale_data()
    {
        // Null leaves the piece-mass input untouched; a text replaces it.
        QTest::addColumn<QString>("mass"); // null: left as it is
        QTest::addColumn<QString>("uwR");
        QTest::addColumn<double>("uwAcc");
        // The seeded record has PROD_UW_R "12,345" with accuracy 0.05, as the scale would leave
        // it. Renaming alone must keep both. A typed "12,35" instead follows the typed rule: two
        // decimals give 0.005.
        QTest::newRow("name only") << QString() << "12{s}345" << 0.05;
        QTest::newRow("new piece mass") << "12{s}35"
                                        << "12{s}35" << 0.005;
    }

    void renamingKeepsThePieceMassForTheScale()
    {
        QFETCH(QString, mass);
        QFETCH(QString, uwR);
        QFETCH(double, uwAcc);
        // The product is seeded through a separate connection, so its PROD_UW_R and PROD_UW_S can
        // differ, which the editor alone would not produce.
        m_inst->createTables();
        {
            Database db(QStringLiteral("setup"));
            db.setConnectionString(BuildConnectionString(m_inst->dataFolder()));
            db.open();
            db.exec("insert into Products.DBF (PROD_ID, PROD_CODE, PROD_NAME, PROD_UW_R, PROD_UW_S, PROD_UWACC) "
                    "values (1, '100000', 'Болт', :R, :S, 0.05)",
                    {{"R", loc("12{s}345")}, {"S", loc("12{s}3")}});
            // The setup connection is closed inside its own block, before the application opens
            // the same file.
            db.close();
        }
        // start skips createTables because Products.DBF now exists, so the seeded row is kept.
        start();
        w()->setCurrentRow(0);
        const Run run = runEditor(false, [&](TfrmProducts* d) {
            fillAndAccept(d, QString(), "Болт М6", mass, QString(), QString(), QString());
        });
        QVERIFY2(!run.stayedOpen, qPrintable(boxTexts(MsgBox::records()).join('\n')));
        const DiskRecord r = diskProduct(productsPath(), 1);
        QCOMPARE(r.fields.value("PROD_NAME"), QStringLiteral("Болт М6"));
        QCOMPARE(r.fields.value("PROD_UW_R"), loc(uwR));
        QCOMPARE(r.fields.value("PROD_UWACC").toDouble(), uwAcc);
        QCOMPARE(list()->value(0, "PROD_UW_R").toString(), loc(uwR));
    }

    void changingTheCodeToAnotherProductsIsRefused()
    {
        start(threeProducts());
        w()->setCurrentRow(1);
        const QByteArray before = readFileBytes(productsPath());
        // The whole row is kept to show that a refused code leaves the list row untouched too.
        const QVariantList row = listRow(1);
        const Run run = runEditor(false, [&](TfrmProducts* d) {
            fillAndAccept(d, "100000", QString(), QString(), QString(), QString(), QString());
        });
        QVERIFY(run.stayedOpen);
        QCOMPARE(
            boxTexts(MsgBox::takeRecords()),
            QStringList {"При заполнении полей допущены следующие ошибки: \r\nТовар с таким кодом уже существует"});
        QCOMPARE(readFileBytes(productsPath()), before);
        QCOMPARE(listRow(1), row);
    }

    void cancelLeavesTheRowExactly_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc") << "esc";
        QTest::newRow("button") << "button";
        // This variant first presses F2 on the edited values, gets one refusal, and then leaves
        // with Esc.
        QTest::newRow("after a refused accept") << "refused";
    }

    void cancelLeavesTheRowExactly()
    {
        QFETCH(QString, how);
        start(threeProducts());
        // Row 2 in name order is Гайка М8.
        w()->setCurrentRow(2);
        const QByteArray before = readFileBytes(productsPath());
        QList<QVariantList> rows;
        for (int i = 0; i < list()->rowCount(); ++i)
            rows << listRow(i);
        const Run run = runEditor(false, [&](TfrmProducts* d) {
            replaceText(d->dbeCode, "999999");
            replaceText(d->dbeName, "Другое");
            // Every input is changed, including the two piece-mass and tare inputs cleared to
            // empty, so a cancel has to restore them all.
            replaceText(d->dbeUWeight, "");
            replaceText(d->dbeTWeight, "");
            replaceText(d->dbeLParam, "7");
            replaceText(d->dbeHParam, "-3");
            if (how == "refused")
                QTest::keyClick(d->dbeName, Qt::Key_F2); // the upper level is refused; the row stays edited
            if (how == "button")
                d->btnCancel->click();
            else
                QTest::keyClick(d->dbeName, Qt::Key_Escape);
        });
        QVERIFY(!run.stayedOpen);
        QCOMPARE(run.result, int(QDialog::Rejected));
        // Only the refused variant shows a message, and that message is from the refused F2, not
        // the cancel.
        QCOMPARE(MsgBox::takeRecords().size(), how == "refused" ? 1 : 0);
        QCOMPARE(readFileBytes(productsPath()), before);
        QCOMPARE(list()->rowCount(), rows.size());
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(listRow(i), rows[i]);
        // The current row is still 2 after cancelling.
        QCOMPARE(w()->currentRow(), 2);
    }

    void cancelledNewProductLeavesNoRow()
    {
        start(threeProducts());
        const Run run = runEditor(true, [&](TfrmProducts* d) {
            replaceText(d->dbeCode, "777777");
            replaceText(d->dbeName, "Временный");
            d->btnCancel->click();
        });
        QVERIFY(!run.stayedOpen);
        QCOMPARE(list()->rowCount(), 3);
        // The file still has its four records (off-catalogue row plus three), and the list still
        // has three rows: cancelling a new product adds neither.
        QCOMPARE(readDbfFile(productsPath()).size(), 4);
    }

    // ------------------------------------------------------------------ failing writes

    void tooWideValueIsRefusedAndNothingChanges_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::newRow("insert") << true;
        QTest::newRow("update") << false;
    }

    // A file whose level field is narrower than the program's own: a level the editor accepts
    // but the field cannot hold is refused whole, never cut, and the dialog stays on it.
    void tooWideValueIsRefusedAndNothingChanges()
    {
        QFETCH(bool, isNew);
        // PROD_WHPAR is four characters wide in this file, so "123456" is a value the editor
        // accepts but the field cannot hold.
        std::vector<DbfField> fields = TableDefs::productsFields();
        for (DbfField& f : fields) {
            if (f.name == "PROD_WHPAR")
                f.length = 4;
        }
        QDir().mkpath(m_inst->dataFolder());
        // The tables are built by hand because start would create them at the normal widths.
        // Protocol.DBF is created too, since createTables is not called here.
        DbfFile::create(productsPath(), fields);
        DbfFile::create(QDir(m_inst->dataFolder()).filePath("Protocol.DBF"), TableDefs::protocolFields());
        m_inst->addProducts({{1, "100000", "Гайка", "3", 1.5, 0, 0}});
        m_app = std::make_unique<AppWindows>(m_inst->executablePath(), QStringList());
        // Opening a file with a narrower field must not itself show any message.
        QVERIFY2(MsgBox::records().isEmpty(), qPrintable(boxTexts(MsgBox::records()).join('\n')));
        QCOMPARE(list()->rowCount(), 1);
        w()->setCurrentRow(0);
        const QByteArray before = readFileBytes(productsPath());
        const QVariantList row = listRow(0);
        bool stillEditing = false;
        const Run run = runEditor(isNew, [&](TfrmProducts* d) {
            // The name and code changes ride along, so the test shows the whole write is refused,
            // not only the level.
            fillAndAccept(d, "200000", "Гайка шестигранная оцинкованная М8", "5", QString(), QString(), "123456");
            // Recorded inside the steps because runEditor closes a still-open editor afterwards.
            stillEditing = d->isVisible() && d->dbeHParam->text() == QStringLiteral("123456");
        });
        QVERIFY(run.stayedOpen);
        QVERIFY(stillEditing);
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MsgBox::StandardError);
        // The error names both the field and the value that did not fit.
        QVERIFY2(boxes[0].text.contains("PROD_WHPAR") && boxes[0].text.contains("123456"), qPrintable(boxes[0].text));
        QCOMPARE(readFileBytes(productsPath()), before);
        QCOMPARE(list()->rowCount(), 1);
        QCOMPARE(listRow(0), row);
    }

    void inputsTakeNoMoreThanTheirFields_data()
    {
        QTest::addColumn<int>("nameWidth");
        QTest::addColumn<int>("massWidth");
        QTest::newRow("fresh tables") << 150 << 12;
        // Narrower widths show the limits come from the open file, not from fixed numbers.
        QTest::newRow("older, narrower catalogue") << 30 << 7;
    }

    // The text inputs take no more characters than their fields hold in the open Products.DBF, so
    // an over-long name cannot be typed; what was typed up to the width is saved as typed.
    void inputsTakeNoMoreThanTheirFields()
    {
        QFETCH(int, nameWidth);
        QFETCH(int, massWidth);
        std::vector<DbfField> fields = TableDefs::productsFields();
        for (DbfField& f : fields) {
            if (f.name == "PROD_NAME")
                f.length = nameWidth;
            else if (f.name == "PROD_UW_S")
                f.length = massWidth;
        }
        QDir().mkpath(m_inst->dataFolder());
        DbfFile::create(productsPath(), fields);
        DbfFile::create(QDir(m_inst->dataFolder()).filePath("Protocol.DBF"), TableDefs::protocolFields());
        m_app = std::make_unique<AppWindows>(m_inst->executablePath(), QStringList());
        QVERIFY2(MsgBox::records().isEmpty(), qPrintable(boxTexts(MsgBox::records()).join('\n')));

        // The name is 10 characters longer than its field, made of a Cyrillic letter so the width
        // counts characters, not bytes.
        const QString longName = QString(nameWidth + 10, QChar(0x0416)); // "ЖЖЖ..."
        QString typedName;
        QString typedMass;
        const Run run = runEditor(true, [&](TfrmProducts* d) {
            // The code input is limited to 6 characters whatever the file holds.
            QCOMPARE(d->dbeCode->maxLength(), 6);
            QCOMPARE(d->dbeName->maxLength(), nameWidth);
            QCOMPARE(d->dbeUWeight->maxLength(), massWidth);
            replaceText(d->dbeName, longName);
            // Three characters too many are typed into the piece mass; only massWidth of them must
            // be taken.
            replaceText(d->dbeUWeight, QString(massWidth + 3, QLatin1Char('1')));
            typedName = d->dbeName->text();
            typedMass = d->dbeUWeight->text();
            // The over-long piece mass is replaced with "5" before accepting, so the save succeeds
            // and only the name's truncation is checked.
            replaceText(d->dbeUWeight, QStringLiteral("5"));
            fillAndAccept(d, "200000", QString(), QString(), QString(), QString(), QString());
        });
        QVERIFY(!run.stayedOpen);
        QCOMPARE(typedName, longName.left(nameWidth));
        QCOMPARE(typedMass.size(), massWidth);
        QVERIFY2(MsgBox::records().isEmpty(), qPrintable(boxTexts(MsgBox::records()).join('\n')));
        // The last stored row shows id 1, the typed code and the name cut at the field's width.
        QCOMPARE(m_inst->productRows().last(), QStringLiteral("1|200000|") + longName.left(nameWidth));
    }

    void readOnlyFileRefusesAndNothingChanges()
    {
        m_inst->createTables();
        m_inst->addProducts(threeProducts());
        // Read-only from the start: the program says so, and every write fails.
        if (!makeReadOnly(productsPath()))
            QSKIP("this machine cannot make a file read-only for the user running the tests");
        m_app = std::make_unique<AppWindows>(m_inst->executablePath(), QStringList());
        // The message about the read-only file at startup is drained, so only the two refused
        // saves are counted below.
        MsgBox::takeRecords();
        const QByteArray before = readFileBytes(productsPath());
        const Run added =
            runEditor(true, [&](TfrmProducts* d) { fillAndAccept(d, "400000", "Новый", "1", "1", "1", "2"); });
        QVERIFY(added.stayedOpen);
        w()->setCurrentRow(0);
        const QVariantList row = listRow(0);
        const Run changed =
            runEditor(false, [&](TfrmProducts* d) { fillAndAccept(d, QString(), "Другое имя", "1", "1", "1", "2"); });
        QVERIFY(changed.stayedOpen);
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        // The insert and the update each produce exactly one StandardError, and neither changes
        // the file or the list.
        QCOMPARE(boxes.size(), 2);
        for (const MsgBox::Record& b : boxes)
            QCOMPARE(b.kind, MsgBox::StandardError);
        QCOMPARE(readFileBytes(productsPath()), before);
        QCOMPARE(list()->rowCount(), 3);
        QCOMPARE(listRow(0), row);
    }

    void textInANumberGoesToTheErrorHook()
    {
        start(threeProducts());
        const QByteArray before = readFileBytes(productsPath());
        QString tareShown;
        const Run run = runEditor(true, [&](TfrmProducts* d) {
            // "abc" in the tare input goes to the error hook, not the field-check warning.
            fillAndAccept(d, "400000", "Новый", "1", "abc", QString(), QString());
            tareShown = d->dbeTWeight->text();
        });
        QVERIFY(run.stayedOpen);
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MsgBox::StandardError);
        QVERIFY2(boxes[0].text.startsWith("'abc' не является числом."), qPrintable(boxes[0].text));
        // The refused text stays in the input.
        QCOMPARE(tareShown, QStringLiteral("abc")); // the refused text stays for the operator to mend
        QCOMPARE(readFileBytes(productsPath()), before);
    }

    void otherSeparatorInTheTareIsNotANumber()
    {
        start();
        const Run run = runEditor(
            true, [&](TfrmProducts* d) { fillAndAccept(d, "400000", "Новый", "1", "1{o}5", QString(), QString()); });
        QVERIFY(run.stayedOpen);
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MsgBox::StandardError);
        QVERIFY(boxes[0].text.startsWith(loc("'1{o}5' не является числом.")));
    }

    // ------------------------------------------------------------------ the list's order

    void newProductIsCurrentInItsPlace_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("codes"); // shown order after the insert
        // The list starts in name order (200000, 300000, 100000). Unsorted, the new 150000 goes to
        // the end. Sorted by name, Винт falls between Болт М6 and Гайка М8.
        QTest::newRow("no sort: at the end") << QString() << QStringList {"200000", "300000", "100000", "150000"};
        QTest::newRow("code ascending") << "btnCodeUp" << QStringList {"100000", "150000", "200000", "300000"};
        QTest::newRow("code descending") << "btnCodeDown" << QStringList {"300000", "200000", "150000", "100000"};
        QTest::newRow("name ascending") << "btnNameUp" << QStringList {"200000", "300000", "150000", "100000"};
        QTest::newRow("name descending") << "btnNameDown" << QStringList {"100000", "150000", "300000", "200000"};
    }

    void newProductIsCurrentInItsPlace()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, codes);
        start(threeProducts()); // names: Анкер 200000, Болт М6 300000, Гайка М8 100000
        // The sort is chosen with the catalogue's own tool button, found by object name.
        if (!button.isEmpty())
            w()->findChild<QToolButton*>(button)->click();
        const Run run =
            runEditor(true, [&](TfrmProducts* d) { fillAndAccept(d, "150000", "Винт М4", "1", "0", "0", "0"); });
        QVERIFY(!run.stayedOpen);
        QCOMPARE(shownCodes(), codes);
        const int current = w()->currentRow();
        QCOMPARE(list()->value(current, "PROD_CODE").toString(), QStringLiteral("150000"));
        // The banded view's current row must match where the new product shows, not only the
        // list's current row.
        QCOMPARE(w()->dbgProductsBView->currentIndex().row(), codes.indexOf("150000"));
        // The footer's first summary counts the rows, so after the insert it reads 4.
        QCOMPARE(w()->dbgProducts->footer()->summaryText(0), QStringLiteral("4"));
    }

    void changedNameMovesInTheSortedList()
    {
        start(threeProducts());
        // Ascending name order: Анкер 200000, Болт М6 300000, Гайка М8 100000.
        w()->btnNameUp->click();
        w()->setCurrentRow(1); // Болт М6
        QCOMPARE(list()->value(w()->currentRow(), "PROD_CODE").toString(), QStringLiteral("300000"));
        const Run run = runEditor(false, [&](TfrmProducts* d) {
            fillAndAccept(d, QString(), "Ящик", QString(), QString(), QString(), QString());
        });
        QVERIFY(!run.stayedOpen);
        // Renamed to Ящик, the product moves to the end, and both the list and the view follow it
        // there.
        QCOMPARE(shownCodes(), QStringList({"200000", "100000", "300000"}));
        QCOMPARE(list()->value(w()->currentRow(), "PROD_CODE").toString(), QStringLiteral("300000"));
        QCOMPARE(w()->dbgProductsBView->currentIndex().row(), 2);
    }

    // ------------------------------------------------------------------ inputs

    void typedCharactersAreFiltered()
    {
        start();
        QStringList texts;
        runEditor(true, [&](TfrmProducts* d) {
            // The code input keeps digits and spaces only: "1a2-3 4,5Ж" becomes "123 45", losing
            // the letter, minus, separator and Cyrillic letter.
            typeInto(d->dbeCode, loc("1a2-3 4{s}5Ж"));
            // The piece-mass input keeps digits, its own separator and spaces. The other
            // separator, letters and minus are dropped, so "1a2-3,4.5 Ж" becomes "123,45 " under a
            // ',' locale.
            typeInto(d->dbeUWeight, loc("1a2-3{s}4{o}5 Ж"));
            // The tare input does not filter; its text is checked only when it is converted.
            typeInto(d->dbeTWeight, loc("x-1{o}5"));
            typeInto(d->dbeName, "Ж-1");
            texts = QStringList {d->dbeCode->text(), d->dbeUWeight->text(), d->dbeTWeight->text(), d->dbeName->text()};
            QTest::keyClick(d->dbeName, Qt::Key_Escape);
        });
        QCOMPARE(texts, QStringList({"123 45", loc("123{s}45 "), loc("x-1{o}5"), "Ж-1"}));
    }

    void pastedMinusIsRefusedAsBelowZero()
    {
        start();
        const Run run = runEditor(true, [&](TfrmProducts* d) {
            replaceText(d->dbeCode, "400000");
            replaceText(d->dbeName, "Новый");
            d->dbeUWeight->clear();
            // insert bypasses the key filter the way a paste does, so a minus reaches the input
            // and the field check has to catch it.
            d->dbeUWeight->insert("-1"); // as a paste does
            QTest::keyClick(d->dbeName, Qt::Key_F2);
        });
        QVERIFY(run.stayedOpen);
        QCOMPARE(boxTexts(MsgBox::takeRecords()),
                 QStringList {"При заполнении полей допущены следующие ошибки: \r\n"
                              "\"Масса штуки\" должна быть больше или равна нулю"});
    }

    void acceptKeys_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // F2 accepts whatever modifiers are held, and Enter accepts from any input, including the
        // keypad Enter in a level input.
        QTest::newRow("F2") << "dbeName" << int(Qt::Key_F2) << 0;
        QTest::newRow("Shift+F2") << "dbeName" << int(Qt::Key_F2) << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Alt+F2") << "dbeCode" << int(Qt::Key_F2) << int(Qt::ControlModifier | Qt::AltModifier);
        QTest::newRow("Enter in the name") << "dbeName" << int(Qt::Key_Return) << 0;
        QTest::newRow("Enter in the tare") << "dbeTWeight" << int(Qt::Key_Return) << 0;
        QTest::newRow("Enter in a level") << "dbeHParam" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }

    // Each key accepts at once, with the text still in the tare input converted on the way.
    void acceptKeys()
    {
        QFETCH(QString, input);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        start();
        const Run run = runEditor(true, [&](TfrmProducts* d) {
            replaceText(d->dbeCode, "400000");
            replaceText(d->dbeName, "Новый");
            // The tare is still in its input when the key is pressed, so accepting must convert
            // it: "0,750" is stored as 0.75.
            replaceText(d->dbeTWeight, loc("0{s}750"));
            replaceText(d->dbeHParam, "12");
            QTest::keyClick(d->findChild<QLineEdit*>(input), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        });
        QVERIFY2(!run.stayedOpen, qPrintable(boxTexts(MsgBox::records()).join('\n')));
        QCOMPARE(run.result, int(QDialog::Accepted));
        // Id 1 because the off-catalogue row has id 0.
        QCOMPARE(diskProduct(productsPath(), 1).fields.value("PROD_PACKW").toDouble(), 0.75);
        QCOMPARE(diskProduct(productsPath(), 1).fields.value("PROD_WHPAR").toDouble(), 12.0);
    }

    // Leaving a number input converts its text into the column: a number shows in its text form,
    // a text that is no number goes to the error hook at once and stays for the operator to mend.
    void leavingANumberInputConvertsIt()
    {
        start();
        QString converted;
        QString refused;
        int boxesAfterTab = -1;
        int boxesAfterCancel = -1;
        const Run run = runEditor(true, [&](TfrmProducts* d) {
            d->dbeTWeight->setFocus();
            replaceText(d->dbeTWeight, loc("2{s}50"));
            // Tab leaves the input, and leaving converts its text: "2,50" comes back as "2,5".
            QTest::keyClick(d->dbeTWeight, Qt::Key_Tab);
            converted = d->dbeTWeight->text();
            d->dbeLParam->setFocus();
            replaceText(d->dbeLParam, "abc");
            // A text that is no number is reported as soon as the input is left, not at accept
            // time.
            QTest::keyClick(d->dbeLParam, Qt::Key_Tab);
            refused = d->dbeLParam->text();
            boxesAfterTab = int(MsgBox::records().size());
            // Going for "Отменить" with the text still refused shows nothing more.
            d->dbeLParam->setFocus();
            // Cancelling with the refused text still in place adds no second message and closes
            // the editor.
            QTest::mouseClick(d->btnCancel, Qt::LeftButton);
            boxesAfterCancel = int(MsgBox::records().size());
        });
        QVERIFY(!run.stayedOpen);
        QCOMPARE(converted, loc("2{s}5"));
        QCOMPARE(refused, QStringLiteral("abc"));
        QCOMPARE(boxesAfterTab, 1);
        QCOMPARE(MsgBox::records().at(0).kind, MsgBox::StandardError);
        QVERIFY(MsgBox::records().at(0).text.startsWith("'abc' не является числом."));
        QCOMPARE(boxesAfterCancel, 1);
        // Nothing was accepted, so the list is still empty.
        QCOMPARE(list()->rowCount(), 0);
    }

    void editorLayout()
    {
        start(threeProducts());
        runEditor(false, [&](TfrmProducts* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Редактирование справочника товаров"));
            QCOMPARE(d->btnApply->text(), QStringLiteral("Принять (F2)"));
            QCOMPARE(d->btnCancel->text(), QStringLiteral("Отменить (Esc)"));
            QCOMPARE(d->btnGetUWeight->text(), QStringLiteral("Получить массу штуки (F6)"));
            QVERIFY(d->btnApply->isDefault());
            // Both inputs are 189 pixels wide, and the dialog has a fixed size of 384 by 206
            // (minimum equals maximum).
            QCOMPARE(d->dbeCode->width(), 189);
            QCOMPARE(d->dbeHParam->width(), 189);
            // Every caption is shown whole within its row.
            for (QLabel* l : {d->lblCode, d->lblName, d->lblUWeight, d->lblTWeight, d->lblLParam, d->lblHParam}) {
                // Each label must be at least as tall as its text needs at its width, and must end
                // left of the input column.
                QVERIFY(l->height() >= l->heightForWidth(l->width()));
                QVERIFY(l->geometry().right() < d->dbeCode->geometry().left());
            }
            QVERIFY(d->btnCancel->geometry().right() < d->width());
            QVERIFY(d->btnCancel->geometry().bottom() < d->height());
            QVERIFY(d->btnGetUWeight->geometry().right() < d->btnApply->geometry().left());
            QCOMPARE(d->size(), QSize(384, 206));
            QCOMPARE(d->size(), d->minimumSize());
            QCOMPARE(d->size(), d->maximumSize());
            // The code input has the focus when the editor opens.
            QCOMPARE(QApplication::focusWidget(), d->dbeCode);
            QTest::keyClick(d->dbeCode, Qt::Key_Escape);
        });
    }

    // ------------------------------------------------------------------ piece mass from the scale

    void acquiredPieceMassIsStored_data()
    {
        // The accuracy is passed to the simulator as text.
        QTest::addColumn<QString>("accuracy"); // grams, as the simulator takes it
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("storedAccuracy");
        // The shown text depends on the accuracy: 0.0005 keeps "12,345" and 0.05 rounds to "12,3".
        // The raw reading is stored as "12,345" either way.
        QTest::newRow("accuracy 5") << "0.0005"
                                    << "12{s}345" << 0.0005;
        QTest::newRow("accuracy 500") << "0.05"
                                      << "12{s}3" << 0.05;
    }

    void acquiredPieceMassIsStored()
    {
        QFETCH(QString, accuracy);
        QFETCH(QString, shown);
        QFETCH(double, storedAccuracy);
        if (!startScale())
            QSKIP("no pseudo-terminal here");
        start();
        // An empty reply means the simulator took the command.
        QCOMPARE(m_sim->Execute("product 7 12.345 " + accuracy), QString());
        bool saved = false;
        QString inputAfter;
        QString acquiredRaw;
        const Run run = runEditor(true, [&](TfrmProducts* d) {
            replaceText(d->dbeCode, "400000");
            replaceText(d->dbeName, "Деталь");
            // The save timer must be armed before F6, because F6 blocks in the piece-mass dialog
            // until it is saved or cancelled.
            saveAcquisitionWhenShown(loc(shown), &saved);
            QTest::keyClick(d->dbeName, Qt::Key_F6);
            inputAfter = d->dbeUWeight->text();
            // AcquiredRaw keeps the unrounded reading, which goes to PROD_UW_R while the shown
            // text goes to PROD_UW_S.
            acquiredRaw = d->AcquiredRaw;
            QTest::keyClick(d->dbeName, Qt::Key_F2);
        });
        QVERIFY(saved);
        QCOMPARE(inputAfter, loc(shown));
        QCOMPARE(acquiredRaw, loc("12{s}345"));
        QVERIFY2(!run.stayedOpen, qPrintable(boxTexts(MsgBox::records()).join('\n')));
        const DiskRecord r = diskProduct(productsPath(), 1);
        QCOMPARE(r.fields.value("PROD_UW_R"), loc("12{s}345"));
        QCOMPARE(r.fields.value("PROD_UW_S"), loc(shown));
        QCOMPARE(r.fields.value("PROD_UWACC").toDouble(), storedAccuracy);
        // The scale port is closed again once the piece-mass dialog has been saved.
        QVERIFY(!m_app->context.exchange->comWeights().isOpen()); // the port is closed again
    }

    // A piece mass from the scale longer than a narrow PROD_UW_S is shown whole, never cut by the
    // input's limit; saving then names the field and writes nothing.
    void acquiredPieceMassWiderThanItsFieldIsShownWhole()
    {
        if (!startScale())
            QSKIP("no pseudo-terminal here");
        std::vector<DbfField> fields = TableDefs::productsFields();
        for (DbfField& f : fields) {
            // PROD_UW_S is four characters wide while "12,345" takes six.
            if (f.name == "PROD_UW_S")
                f.length = 4;
        }
        QDir().mkpath(m_inst->dataFolder());
        DbfFile::create(productsPath(), fields);
        DbfFile::create(QDir(m_inst->dataFolder()).filePath("Protocol.DBF"), TableDefs::protocolFields());
        // start finds Products.DBF present and so keeps the narrow file built here.
        start();
        QCOMPARE(m_sim->Execute("product 7 12.345 0.0005"), QString());
        const QByteArray before = readFileBytes(productsPath());
        bool saved = false;
        QString inputAfter;
        QString acquiredRaw;
        const Run run = runEditor(true, [&](TfrmProducts* d) {
            QCOMPARE(d->dbeUWeight->maxLength(), 4);
            replaceText(d->dbeCode, "400000");
            replaceText(d->dbeName, "Деталь");
            saveAcquisitionWhenShown(loc("12{s}345"), &saved);
            QTest::keyClick(d->dbeName, Qt::Key_F6);
            inputAfter = d->dbeUWeight->text();
            acquiredRaw = d->AcquiredRaw;
            QTest::keyClick(d->dbeName, Qt::Key_F2);
        });
        QVERIFY(saved);
        // The acquired text is shown whole despite the input's maxLength of 4, since it is set by
        // the program, not typed.
        QCOMPARE(inputAfter, loc("12{s}345"));
        QCOMPARE(acquiredRaw, loc("12{s}345"));
        // The save is refused and the editor stays open; the single error names PROD_UW_S and the
        // value.
        QVERIFY(run.stayedOpen);
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.contains("PROD_UW_S") && boxes[0].text.contains(loc("12{s}345")),
                 qPrintable(boxes[0].text));
        QCOMPARE(readFileBytes(productsPath()), before);
    }

    void editingAfterAcquiringFallsBackToTheTypedRule()
    {
        if (!startScale())
            QSKIP("no pseudo-terminal here");
        start();
        QCOMPARE(m_sim->Execute("product 7 12.345 0.0005"), QString());
        bool saved = false;
        const Run run = runEditor(true, [&](TfrmProducts* d) {
            replaceText(d->dbeCode, "400000");
            replaceText(d->dbeName, "Деталь");
            saveAcquisitionWhenShown(loc("12{s}345"), &saved);
            // Clicking the button acquires just like F6.
            d->btnGetUWeight->click();
            // Two Backspaces turn "12,345" into "12,3". Any edit drops the acquired raw value and
            // accuracy, so the typed rule applies: one decimal gives 0.05.
            QTest::keyClick(d->dbeUWeight, Qt::Key_Backspace);
            QTest::keyClick(d->dbeUWeight, Qt::Key_Backspace);
            QCOMPARE(d->AcquiredRaw, QString());
            QCOMPARE(d->AcquiredAccuracy, 0.0);
            QTest::keyClick(d->dbeName, Qt::Key_F2);
        });
        QVERIFY(saved);
        QVERIFY(!run.stayedOpen);
        const DiskRecord r = diskProduct(productsPath(), 1);
        QCOMPARE(r.fields.value("PROD_UW_R"), loc("12{s}3"));
        QCOMPARE(r.fields.value("PROD_UW_S"), loc("12{s}3"));
        QCOMPARE(r.fields.value("PROD_UWACC").toDouble(), 0.05);
    }

    void acquisitionSurvivesARefusedAccept()
    {
        if (!startScale())
            QSKIP("no pseudo-terminal here");
        start();
        QCOMPARE(m_sim->Execute("product 7 12.345 0.05"), QString());
        bool saved = false;
        const Run run = runEditor(true, [&](TfrmProducts* d) {
            replaceText(d->dbeCode, "400000");
            saveAcquisitionWhenShown(loc("12{s}3"), &saved);
            QTest::keyClick(d->dbeCode, Qt::Key_F6);
            // The missing name refuses the accept, yet the acquired raw value and accuracy survive
            // it and are stored at the second F2.
            QTest::keyClick(d->dbeCode, Qt::Key_F2); // no name: refused, the acquired values stay
            replaceText(d->dbeName, "Деталь");
            QTest::keyClick(d->dbeName, Qt::Key_F2);
        });
        QVERIFY(saved);
        QVERIFY(!run.stayedOpen);
        QCOMPARE(MsgBox::takeRecords().size(), 1);
        const DiskRecord r = diskProduct(productsPath(), 1);
        QCOMPARE(r.fields.value("PROD_UW_R"), loc("12{s}345"));
        QCOMPARE(r.fields.value("PROD_UW_S"), loc("12{s}3"));
        QCOMPARE(r.fields.value("PROD_UWACC").toDouble(), 0.05);
    }

    void withoutWeightEditingF6StillAcquires()
    {
        if (!startScale())
            QSKIP("no pseudo-terminal here");
        QByteArray ini = readFileBytes(m_inst->iniPath());
        // The Params section is appended to the settings that startScale wrote, keeping the port
        // setting.
        writeFileBytes(m_inst->iniPath(), ini + "[Params]\r\nEdit weight=0\r\n");
        start();
        QVERIFY(!m_app->context.operatorSettings->EditWeightAllowed);
        QCOMPARE(m_sim->Execute("product 7 2.5 0.05"), QString());
        bool saved = false;
        bool disabled = false;
        const Run run = runEditor(true, [&](TfrmProducts* d) {
            // With weight editing off, both the piece-mass input and its button are disabled.
            disabled = !d->dbeUWeight->isEnabled() && !d->btnGetUWeight->isEnabled();
            replaceText(d->dbeCode, "400000");
            replaceText(d->dbeName, "Деталь");
            saveAcquisitionWhenShown(loc("2{s}5"), &saved);
            // F6 from the name input still opens the piece-mass dialog, so acquiring works even
            // though typing is off.
            QTest::keyClick(d->dbeName, Qt::Key_F6);
            QTest::keyClick(d->dbeName, Qt::Key_F2);
        });
        QVERIFY(disabled);
        QVERIFY(saved);
        QVERIFY(!run.stayedOpen);
        // The raw value is stored as "2,500" while the shown text is "2,5".
        QCOMPARE(diskProduct(productsPath(), 1).fields.value("PROD_UW_R"), loc("2{s}500"));
        QCOMPARE(diskProduct(productsPath(), 1).fields.value("PROD_UW_S"), loc("2{s}5"));

        // Saved without F6: the piece mass is "0".
        const Run second = runEditor(true, [&](TfrmProducts* d) {
            fillAndAccept(d, "500000", "Другая", QString(), QString(), QString(), QString());
        });
        QVERIFY(!second.stayedOpen);
        QCOMPARE(diskProduct(productsPath(), 2).fields.value("PROD_UW_S"), QStringLiteral("0"));
    }

    void cancelledAcquisitionChangesNothing()
    {
        if (!startScale())
            QSKIP("no pseudo-terminal here");
        start();
        QCOMPARE(m_sim->Execute("product 7 12.345 0.0005"), QString());
        QString input;
        runEditor(true, [&](TfrmProducts* d) {
            replaceText(d->dbeUWeight, loc("3{s}5"));
            // The timer is armed before F6 and clicks cxButton4 once the dialog shows any value,
            // which leaves the typed "3,5" in the input.
            auto* timer = new QTimer(this);
            timer->setInterval(20);
            connect(timer, &QTimer::timeout, this, [this, timer] {
                TfrmUnitW* u = m_app->frmUnitW;
                if (QApplication::activeModalWidget() == u && !u->edtUnitW->text().isEmpty()) {
                    timer->deleteLater();
                    timer->stop();
                    u->cxButton4->click();
                }
            });
            timer->start();
            QTest::keyClick(d->dbeName, Qt::Key_F6);
            input = d->dbeUWeight->text();
            QTest::keyClick(d->dbeName, Qt::Key_Escape);
        });
        // The cancelled acquisition left the piece-mass input exactly as typed.
        QCOMPARE(input, loc("3{s}5"));
    }

    // ------------------------------------------------------------------ the catalogue's F6

    void catalogueAcquisitionUpdatesFileAndGrid()
    {
        m_inst->createTables();
        m_inst->addProducts(threeProducts());
        // The tables are seeded before the scale so that startScale's settings file is already in
        // place when the application is built below.
        if (!startScale())
            QSKIP("no pseudo-terminal here");
        m_app = std::make_unique<AppWindows>(m_inst->executablePath(), QStringList());
        MsgBox::takeRecords();
        QCOMPARE(m_sim->Execute("product 7 12.345 0.05"), QString());
        // Row 2 in name order is Гайка М8, PROD_ID 2.
        w()->setCurrentRow(2); // Гайка М8, PROD_ID 2
        const DiskRecord otherBefore = diskProduct(productsPath(), 1);
        bool saved = false;
        // Armed before the command, because mpGetUnitWClick blocks in the piece-mass dialog.
        saveAcquisitionWhenShown(loc("12{s}3"), &saved);
        w()->mpGetUnitWClick();
        QVERIFY(saved);
        QVERIFY2(MsgBox::records().isEmpty(), qPrintable(boxTexts(MsgBox::records()).join('\n')));
        const DiskRecord r = diskProduct(productsPath(), 2);
        QCOMPARE(r.fields.value("PROD_UW_R"), loc("12{s}345"));
        QCOMPARE(r.fields.value("PROD_UW_S"), loc("12{s}3"));
        QCOMPARE(r.fields.value("PROD_UWACC").toDouble(), 0.05);
        QCOMPARE(r.fields.value("PROD_NAME"), QStringLiteral("Гайка М8"));
        // The other product's record is unchanged field by field, so the write touched only the
        // current product.
        QCOMPARE(diskProduct(productsPath(), 1).fields, otherBefore.fields);
        const int column = w()->dsProducts->columnOf("PROD_UW_S");
        // The grid shows the new piece mass at once, and the list row holds the raw value and
        // accuracy.
        QCOMPARE(w()->dsProducts->index(2, column).data().toString(), loc("12{s}3"));
        QCOMPARE(list()->value(2, "PROD_UW_R").toString(), loc("12{s}345"));
        QCOMPARE(list()->value(2, "PROD_UWACC").toDouble(), 0.05);
    }

    void catalogueAcquisitionCancelledChangesNothing()
    {
        m_inst->createTables();
        m_inst->addProducts(threeProducts());
        if (!startScale())
            QSKIP("no pseudo-terminal here");
        m_app = std::make_unique<AppWindows>(m_inst->executablePath(), QStringList());
        MsgBox::takeRecords();
        w()->setCurrentRow(2);
        const QByteArray before = readFileBytes(productsPath());
        const QVariantList row = listRow(2);
        auto* timer = new QTimer(this);
        timer->setInterval(20);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            TfrmUnitW* u = m_app->frmUnitW;
            // Waits for a reading to be shown, then presses Esc in the piece-mass dialog.
            if (QApplication::activeModalWidget() == u && !u->edtUnitW->text().isEmpty()) {
                timer->stop();
                timer->deleteLater();
                QTest::keyClick(u, Qt::Key_Escape);
            }
        });
        timer->start();
        w()->mpGetUnitWClick();
        // After Esc, the dialog is hidden, the file's bytes are the same and the current list row
        // is unchanged.
        QVERIFY(!m_app->frmUnitW->isVisible());
        QCOMPARE(readFileBytes(productsPath()), before);
        QCOMPARE(listRow(2), row);
    }
};

SCALES_GUI_TEST_MAIN(TestProductEditor)
#include "TestProductEditor.moc"
