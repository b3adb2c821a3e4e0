// The snapshot model: a query's rows in memory, changed in memory only.
#include "tests/common/FileBytes.h"
#include "tests/data/DataFixture.h"
#include "tests/data/Statements.h"

#include "data/SnapshotModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// Each slot builds its own DataFixture and database, so the slots share no state and can run in
// any order.
class TestSnapshotModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snapshotChangesStayInMemory()
    {
        DataFixture fx;
        auto db = fx.open();
        db->exec(Stmt::insertOffCatalogue);
        for (int i = 1; i <= 3; ++i) {
            // With 4 - i the names run backwards: i = 3 gives code "000003" and name "Товар 1",
            // which the test expects as the first catalogue row (id 3).
            insertProduct(*db,
                          i,
                          QStringLiteral("00000%1").arg(i),
                          QStringLiteral("Товар %1").arg(4 - i),
                          "1",
                          "1",
                          0.5,
                          0.25,
                          1.0,
                          2.0);
        }
        // The table file's bytes are kept so that, after every in-memory change, the test can show
        // the file on disk is unchanged.
        const QByteArray file = readFileBytes(fx.products());

        SnapshotModel model;
        // The tester watches every signal the model sends during the test and turns any
        // inconsistency into a QtTest failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSqlQuery q = db->exec(Stmt::catalogue);
        model.load(q);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 9);
        // Field lookup ignores case: "prod_name" finds column 2, while the header shows the name
        // in upper case. An unknown name gives -1.
        QCOMPARE(model.fieldIndex(QStringLiteral("prod_name")), 2);
        QCOMPARE(model.fieldIndex(QStringLiteral("NO_SUCH")), -1);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("PROD_NAME"));
        QCOMPARE(model.value(0, QStringLiteral("PROD_NAME")).toString(), QStringLiteral("Товар 1"));
        QCOMPARE(model.value(0, QStringLiteral("PROD_ID")).toLongLong(), 3);
        // data() on column 6 returns the 0.25 inserted above, the same value value() would give by
        // field name.
        QCOMPARE(model.data(model.index(0, 6)).toDouble(), 0.25);

        // The spy shows that setValue sends exactly one dataChanged signal for a single cell.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setValue(1, QStringLiteral("PROD_NAME"), QStringLiteral("Другое"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.value(1, QStringLiteral("PROD_NAME")).toString(), QStringLiteral("Другое"));

        // Three values fill the first three columns, and the call returns the new row's index: 3,
        // after the three loaded rows. Columns with no value given, such as PROD_WHPAR, stay null.
        const int added = model.appendRow({7, QStringLiteral("000007"), QStringLiteral("Новый")});
        QCOMPARE(added, 3);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.value(3, QStringLiteral("PROD_CODE")).toString(), QStringLiteral("000007"));
        QVERIFY(model.value(3, QStringLiteral("PROD_WHPAR")).isNull());

        // Removing row 0 moves the rows below it up, so the row renamed to "Другое" becomes row 0.
        model.removeSnapshotRow(0);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.value(0, QStringLiteral("PROD_NAME")).toString(), QStringLiteral("Другое"));
        model.removeSnapshotRow(10); // out of range: nothing happens
        QCOMPARE(model.rowCount(), 3);

        // Nothing went back to the table.
        QCOMPARE(readFileBytes(fx.products()), file);
        // A fresh select confirms this as well: the table still holds three rows.
        QCOMPARE(selectRows(*db, Stmt::catalogue).size(), 3);

        // Re-opening replaces the contents; a result without rows keeps its columns.
        q = db->exec(Stmt::codeCheck(QStringLiteral("999999")));
        model.load(q);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 9);
        // Unlike loading an empty result, clear drops the columns as well as the rows.
        model.clear();
        QCOMPARE(model.columnCount(), 0);
    }

    // The store's results are read forward only; a result a caller already stepped into is
    // read from the row it stands on.
    void resultSteppedIntoIsReadFromItsRow()
    {
        DataFixture fx;
        auto db = fx.open();
        for (int i = 1; i <= 3; ++i)
            insertProduct(*db, i, QStringLiteral("00000%1").arg(i), QStringLiteral("Товар %1").arg(i));
        QSqlQuery q = db->exec(QStringLiteral("select PROD_ID from Products.DBF order by PROD_ID"));
        QVERIFY(q.isForwardOnly());
        // Two steps leave the forward-only query on PROD_ID 2. load reads on from there, so the
        // snapshot holds ids 2 and 3, and row 1 cannot be read again.
        QVERIFY(q.next());
        QVERIFY(q.next());
        SnapshotModel model;
        model.load(q);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.value(0, QStringLiteral("PROD_ID")).toInt(), 2);
        QCOMPARE(model.value(1, QStringLiteral("PROD_ID")).toInt(), 3);
    }

    // An aggregate over the fixture's journal gives one row whose field name is upper case. The
    // same value is found with a lower-case name, and it is null.
    void aggregateSnapshot()
    {
        DataFixture fx;
        auto db = fx.open();
        SnapshotModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSqlQuery q = db->exec(Stmt::maxLogId);
        model.load(q);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.fieldNames(), QStringList {QStringLiteral("MAX_LOG_ID")});
        QVERIFY(model.value(0, QStringLiteral("max_log_id")).isNull());
    }
};

QTEST_GUILESS_MAIN(TestSnapshotModel)
#include "TestSnapshotModel.moc"
