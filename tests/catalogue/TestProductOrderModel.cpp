/*
 * Checks the catalogue's prefix search and its sorted, searchable proxy over a snapshot model.
 * PrefixIndex is tested alone: it is rebuilt from a list of names and then follows row inserts,
 * removals and edits. ProductOrderModel is tested on a SnapshotModel filled from an in-memory
 * SQLite table. Each model test sets the snapshot first and the order second. It then compares the
 * shown codes, the search results (which are source rows) and the shownRow/sourceRow mapping,
 * while QAbstractItemModelTester watches the change signals.
 */
#include "catalogue/PrefixIndex.h"
#include "catalogue/ProductOrderModel.h"
#include "data/SnapshotModel.h"

#include <QAbstractItemModelTester>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

// The catalogue's shown order and its searches over a real snapshot (filled from an SQLite
// query, as the window fills it from the tables).
class TestProductOrderModel : public QObject
{
    Q_OBJECT

    QSqlDatabase m_db;

    // Loads rows of (code, name) into a snapshot with the fields PROD_ID, PROD_CODE, PROD_NAME.
    void load(SnapshotModel& snapshot, const QList<QPair<QString, QString>>& rows)
    {
        // The table is dropped and made again on each call because every test shares one in-memory
        // connection. Column n only fixes the row order, and PROD_ID is n + 1, so the product in
        // row 0 has id 1.
        QSqlQuery create(m_db);
        QVERIFY(create.exec("drop table if exists p"));
        QVERIFY(create.exec("create table p (n integer, PROD_ID integer, PROD_CODE text, PROD_NAME text)"));
        for (int i = 0; i < rows.size(); ++i) {
            QSqlQuery insert(m_db);
            insert.prepare("insert into p values (?, ?, ?, ?)");
            insert.addBindValue(i);
            insert.addBindValue(i + 1);
            insert.addBindValue(rows[i].first);
            insert.addBindValue(rows[i].second);
            QVERIFY(insert.exec());
        }
        QSqlQuery select(m_db);
        // Ordering by n makes snapshot row i the i-th given pair, and the expected source rows in
        // the tests rely on that.
        QVERIFY(select.exec("select PROD_ID, PROD_CODE, PROD_NAME from p order by n"));
        snapshot.load(select);
    }

    // Column 0 is PROD_CODE because makeModel lists it first, so this gives the codes in the order
    // the view shows them.
    static QStringList shownCodes(const ProductOrderModel& model)
    {
        QStringList codes;
        for (int row = 0; row < model.rowCount(); ++row)
            codes << model.index(row, 0).data().toString();
        return codes;
    }

    static ProductOrderModel* makeModel(QObject* parent)
    {
        // Arguments are the shown columns in order, then the fields that the code search and the
        // name search run on.
        return new ProductOrderModel({"PROD_CODE", "PROD_NAME", "PROD_ID"}, "PROD_CODE", "PROD_NAME", parent);
    }

private slots:
    void initTestCase()
    {
        // A named connection keeps this database apart from the default one; with ":memory:" its
        // tables exist only while m_db stays open, which is the whole run.
        m_db = QSqlDatabase::addDatabase("QSQLITE", "orders");
        m_db.setDatabaseName(":memory:");
        QVERIFY(m_db.open());
    }

    void prefixIndex_data()
    {
        // findPrefix returns the source row of a match, or -1 when none matches. The rows expect
        // it to ignore case (Cyrillic, Latin and ё alike), keep a leading blank as part of the
        // name, and treat quote and wildcard characters as plain text.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("row");
        // rows: 0 "Болт М6", 1 "болт М10", 2 "Винт", 3 "bolt", 4 "Ёрш", 5 " Товары"
        QTest::newRow("lower cyrillic finds capital") << "бол" << 1; // "болт м10" < "болт м6"
        QTest::newRow("upper cyrillic") << "БОЛТ М6" << 0;
        QTest::newRow("latin either case") << "BO" << 3;
        QTest::newRow("whole name") << "винт" << 2;
        QTest::newRow("yo") << "ё" << 4;
        QTest::newRow("leading blank") << " т" << 5;
        // "винт" is a name but not a prefix of "винтик", so a prefix longer than every name finds
        // nothing.
        QTest::newRow("longer than any") << "винтик" << -1;
        QTest::newRow("no such start") << "я" << -1;
        QTest::newRow("quote as plain text") << "'" << -1;
        QTest::newRow("wildcard as plain text") << "%" << -1;
    }

    void prefixIndex()
    {
        QFETCH(QString, prefix);
        QFETCH(int, row);
        const QStringList names {"Болт М6", "болт М10", "Винт", "bolt", "Ёрш", " Товары"};
        PrefixIndex index;
        // rebuild takes a row count and a callback that gives the name of each source row.
        index.rebuild(names.size(), [&](int r) { return names.at(r); });
        QCOMPARE(index.findPrefix(prefix), row);
    }

    void prefixIndexFollowsChanges()
    {
        QStringList names {"в", "а", "б"};
        PrefixIndex index;
        index.rebuild(names.size(), [&](int r) { return names.at(r); });
        // ascendingRows lists source rows by ascending name: а is row 1, б is row 2, в is row 0.
        QCOMPARE(index.ascendingRows(), (std::vector<int> {1, 2, 0}));
        names.insert(1, "аа");
        // After the insert the names are в, аа, а, б. The old rows 1 and 2 move to 2 and 3, which
        // gives а(2), аа(1), б(3), в(0).
        index.insertRows(1, 1, [&](int r) { return names.at(r); });
        QCOMPARE(index.ascendingRows(), (std::vector<int> {2, 1, 3, 0}));
        names.removeAt(2);
        // Removing row 2 ("а") shifts row 3 down to 2, so the index must renumber the rows as well
        // as drop the entry.
        index.removeRows(2, 1);
        QCOMPARE(index.ascendingRows(), (std::vector<int> {1, 2, 0})); // "аа", "б", "в"
        names[0] = "а";
        // updateRow takes the new name directly; with а, аа, б the ascending order is the same as
        // the source order.
        index.updateRow(0, names[0]);
        QCOMPARE(index.ascendingRows(), (std::vector<int> {0, 1, 2}));
        QCOMPARE(index.findPrefix("б"), 2);
    }

    void orders_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("codes");
        // The names are болт, Шайба, Anchor and Винт. Name order puts Latin before Cyrillic and
        // ignores case, so "болт" comes before "Винт". Every code has six digits, so text order
        // and numeric order agree.
        QTest::newRow("list order") << int(ProductOrderModel::ListOrder)
                                    << QStringList {"001234", "000777", "500000", "000010"};
        QTest::newRow("code ascending") << int(ProductOrderModel::CodeAscending)
                                        << QStringList {"000010", "000777", "001234", "500000"};
        QTest::newRow("code descending") << int(ProductOrderModel::CodeDescending)
                                         << QStringList {"500000", "001234", "000777", "000010"};
        QTest::newRow("name ascending") << int(ProductOrderModel::NameAscending)
                                        << QStringList {"500000", "001234", "000010", "000777"};
        QTest::newRow("name descending") << int(ProductOrderModel::NameDescending)
                                         << QStringList {"000777", "000010", "001234", "500000"};
    }

    void orders()
    {
        QFETCH(int, order);
        QFETCH(QStringList, codes);
        SnapshotModel snapshot;
        load(snapshot, {{"001234", "болт"}, {"000777", "Шайба"}, {"500000", "Anchor"}, {"000010", "Винт"}});
        ProductOrderModel* model = makeModel(this);
        // The tester is attached before setSnapshot and setOrder so that it checks the signals
        // both of them send.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->setSnapshot(&snapshot);
        model->setOrder(ProductOrderModel::Order(order));
        QCOMPARE(shownCodes(*model), codes);
        // The search order does not depend on the shown order.
        QCOMPARE(model->findCode("00"), 3);
        QCOMPARE(model->findCode("0007"), 1);
        QCOMPARE(model->findName("В"), 3);
        // shownRow and sourceRow must invert each other for every shown row, under each order.
        for (int row = 0; row < model->rowCount(); ++row)
            QCOMPARE(model->shownRow(model->sourceRow(row)), row);
        delete model;
    }

    // The window's own changes to the list, under every order, keep the view's current row
    // on the same product and the searches current.
    void followsInsertRemoveChange_data()
    {
        QTest::addColumn<int>("order");
        // The loop takes every integer from ListOrder to NameDescending, so each value between
        // them must be a valid Order.
        for (int o = ProductOrderModel::ListOrder; o <= ProductOrderModel::NameDescending; ++o)
            QTest::newRow(QByteArray::number(o)) << o;
    }

    void followsInsertRemoveChange()
    {
        QFETCH(int, order);
        SnapshotModel snapshot;
        load(snapshot, {{"000003", "в"}, {"000001", "а"}, {"000002", "б"}});
        ProductOrderModel* model = makeModel(this);
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->setSnapshot(&snapshot);
        model->setOrder(ProductOrderModel::Order(order));

        // Source rows are 0 "000003"/в, 1 "000001"/а and 2 "000002"/б. The persistent index must
        // stay on the same product through every change below.
        QPersistentModelIndex current = model->index(model->shownRow(2), 0); // "000002"
        // appendRow returns the new source row, which is 3, after the three loaded rows.
        const int added = snapshot.appendRow({QVariant(9), QVariant("000000x"), QVariant("аа")});
        QCOMPARE(added, 3);
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(current.data().toString(), QStringLiteral("000002"));
        QCOMPARE(model->findName("аа"), 3);
        QCOMPARE(model->index(model->shownRow(3), 1).data().toString(), QStringLiteral("аа"));

        // After the removal the source rows shift down to 0 "000001", 1 "000002", 2 "000000x",
        // which is why "000002" is now found at row 1.
        snapshot.removeSnapshotRow(0); // "000003"
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(current.data().toString(), QStringLiteral("000002"));
        QCOMPARE(model->findCode("000003"), -1);
        QCOMPARE(model->findCode("000002"), 1);

        // Changing source row 1 rewrites the product under current, so it now reads 999999. Both
        // searches and the shown order must move it: name я sorts last, and so does code 999999.
        snapshot.setValue(1, "PROD_NAME", "я");
        snapshot.setValue(1, "PROD_CODE", "999999");
        QCOMPARE(current.data().toString(), QStringLiteral("999999"));
        QCOMPARE(model->findName("я"), 1);
        // Both "000000x" and "000001" start with "0000"; "000000x" is lower at the sixth
        // character, so row 2 wins.
        QCOMPARE(model->findCode("0000"), 2); // "000000x"
        for (int row = 0; row < model->rowCount(); ++row)
            QCOMPARE(model->shownRow(model->sourceRow(row)), row);
        if (order == ProductOrderModel::CodeAscending)
            QCOMPARE(shownCodes(*model), (QStringList {"000000x", "000001", "999999"}));
        if (order == ProductOrderModel::NameDescending)
            QCOMPARE(shownCodes(*model), (QStringList {"999999", "000000x", "000001"}));
        delete model;
    }

    void columnsWithoutSnapshotFields()
    {
        SnapshotModel empty; // never read: no fields at all
        ProductOrderModel* model = makeModel(this);
        model->setSnapshot(&empty);
        // columnCount comes from the column list in makeModel, not from the snapshot, so it is 3
        // even with no fields. A header shows its field name until it is set.
        QCOMPARE(model->columnCount(), 3);
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->findCode("1"), -1);
        QVERIFY(model->setHeaderData(0, Qt::Horizontal, "Код (PLU)"));
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Код (PLU)"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("PROD_NAME"));
        delete model;
    }
};

// The models need no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TestProductOrderModel)
#include "TestProductOrderModel.moc"
