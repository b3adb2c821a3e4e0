/*
 * GUI tests for the catalogue main window that AppWindows builds from a temporary Installation.
 * They cover start-up against fresh, missing, read-only and unfit tables, the grid's layout and
 * cell texts, menus and keys, search, sorting, navigation, deletion, piece mass and settings. Each
 * test makes the tables it needs in init's fresh Installation, starts the program with start() or
 * startShown(), then checks the window, the files on disk and the boxes MsgBox recorded. Weighing
 * and piece-mass requests go through hooks that recordWeighings replaces, and runClosingModals
 * closes modal windows so each action returns.
 */
#include "app/AppContext.h"
#include "app/AppWindows.h"
#include "app/FileDialog.h"
#include "app/IniFile.h"
#include "app/MsgBox.h"
#include "app/fParams.h"
#include "catalogue/ProductOrderModel.h"
#include "catalogue/fMain.h"
#include "catalogue/fProducts.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "data/DbfFile.h"
#include "data/SnapshotModel.h"
#include "data/TableDefs.h"
#include "scale/FrameExchange.h"
#include "tests/app/ScalesTestMain.h"
#include "tests/catalogue/CatalogueFixture.h"
#include "tests/common/FileBytes.h"
#include "weighing/AcquiredPieceMass.h"
#include "weighing/fParamsChanged.h"
#include "weighing/fProcess.h"
#include "weighing/fUnitW.h"
#include "widgets/BandedGrid.h"
#include "widgets/ColumnDelegate.h"
#include "widgets/GridFooter.h"
#include "widgets/GridNavigator.h"
#include "widgets/RadioGroup.h"
#include "widgets/RowIndicatorHeader.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

// Caption expected on the program's error and notice boxes.
const QString kApp = QStringLiteral("Система управления весами Лорвен");

// The record count in a .DBF file's header, read straight from the file.
int recordCount(const QString& path)
{
    const QByteArray b = readFileBytes(path);
    if (b.size() < 8)
        return -1;
    // The four header bytes are read as a little-endian 32-bit number, low byte first: bytes 01 00
    // 00 00 give 1. A file shorter than 8 bytes gives -1.
    return int(quint8(b[4]) | quint8(b[5]) << 8 | quint8(b[6]) << 16 | quint8(b[7]) << 24);
}

// Six products in the list's order by name: codes and names chosen so that code order, name
// order and list order all differ.
QList<ProductRow> sixProducts()
{
    // Fields per entry: id, code, name, uwS text, packW, wl, wh. In the list's own order "Anchor"
    // comes first, "Болт М10" comes before "Болт М6" because '1' precedes '6', and lowercase
    // "винт" comes after every capital.
    return {
        {1, "001234", "Болт М6", "12,5", 0.15, 10, 100},
        {2, "000777", "Гайка М8", "3", 1234.5, 0, 0},
        {3, "120000", "Anchor", "0", 0, 1, 2},
        {4, "000010", "Шайба 10", "0,125", 32, 0, 999999},
        {5, "555555", "винт", "0", 0, 0, 0},
        {6, "100000", "Болт М10", "7", 0.5, 0, 0},
    };
}

} // namespace

class TestCatalogueWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<Installation> m_inst;
    // Holds every window and the shared context of one program start. start() replaces it, and
    // cleanup resets it before the Installation.
    std::unique_ptr<AppWindows> m_app;

    TfrmMain* w() const { return m_app->frmMain; }

    void start(const QStringList& arguments = {})
    {
        // Builds the whole application for the fixture's executable path, so the program looks for
        // the settings file and the Data folder beside it; arguments are passed as its command
        // line.
        m_app = std::make_unique<AppWindows>(m_inst->executablePath(), arguments);
    }

    void startShown(const QStringList& arguments = {})
    {
        start(arguments);
        w()->show();
        // Keyboard tests need an active window, since focus and key events only reach a window the
        // system treats as active. qWaitForWindowActive fails the test if activation never
        // happens.
        QApplication::setActiveWindow(w());
        QVERIFY(QTest::qWaitForWindowActive(w()));
    }

    QString currentName() const
    {
        // currentRow indexes qryProducts, the list's own rows, not the grid's possibly sorted
        // rows; -1 means no product is current, answered here with an empty string.
        const int row = w()->currentRow();
        return row < 0 ? QString() : w()->qryProducts->value(row, "PROD_NAME").toString();
    }

    QString currentCode() const
    {
        const int row = w()->currentRow();
        return row < 0 ? QString() : w()->qryProducts->value(row, "PROD_CODE").toString();
    }

    QStringList shownCodes() const
    {
        // Reads column 0 of dsProducts row by row, so the codes come out in the order the grid
        // shows them, after any sort.
        QStringList codes;
        for (int row = 0; row < w()->dsProducts->rowCount(); ++row)
            codes << w()->dsProducts->index(row, 0).data().toString();
        return codes;
    }

    static QStringList texts(const QList<MsgBox::Record>& boxes)
    {
        QStringList list;
        for (const MsgBox::Record& b : boxes)
            list << b.text;
        return list;
    }

    // The weighing window and the piece-mass dialog need a scale on a serial port; the tests
    // record what the catalogue asks of them instead, and answer the piece-mass request.
    QStringList m_weighings;
    // The answer the piece-mass hook gives; only when it is true is m_pieceMass copied into the
    // caller's result.
    bool m_pieceMassOk = false;
    AcquiredPieceMass m_pieceMass;
    void recordWeighings()
    {
        m_weighings.clear();
        // Each weighing start is recorded as "normal N" or "test N", N being the operation type,
        // so tests can compare plain strings such as "normal 2".
        w()->StartWeighing = [this](bool TestMode, int OperType) {
            m_weighings << QStringLiteral("%1 %2").arg(TestMode ? "test" : "normal").arg(OperType);
        };
        // The returned flag tells the window whether a piece mass was obtained; the result is only
        // written when the flag is true.
        w()->AcquirePieceMass = [this](AcquiredPieceMass& result) {
            m_weighings << QStringLiteral("piece mass");
            if (m_pieceMassOk)
                result = m_pieceMass;
            return m_pieceMassOk;
        };
    }

    // Types the text character by character as the keyboard does (Cyrillic included).
    void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        // Each character goes as its own key event, with Qt::Key_unknown and the character as
        // text. Validators and text-change handlers therefore see one character at a time, and a
        // search runs after each keystroke.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

private slots:
    void init()
    {
        // Every test starts with MsgBox in test mode, whose records() and queued answers the tests
        // use, and with a fresh Installation that has no Data folder yet.
        MsgBox::setTestMode(true);
        m_inst = std::make_unique<Installation>();
    }

    void cleanup()
    {
        // The windows go first so the program's connections close before the folder is deleted.
        // The read-only state is undone next, since an immutable file could not be removed
        // together with the folder.
        m_app.reset();
        if (m_inst && QFile::exists(m_inst->productsPath()))
            undoReadOnly(m_inst->productsPath());
        m_inst.reset();
        MsgBox::setTestMode(true);
    }

    // ------------------------------------------------------------------ start-up

    void freshTablesGetTheOffCatalogueRowOnce()
    {
        m_inst->createTables();
        start();
        QVERIFY2(MsgBox::records().isEmpty(), qPrintable(texts(MsgBox::records()).join('\n')));
        // The program adds one row with id 0 and code 000000 whose name starts with a blank.
        QCOMPARE(m_inst->productRows(), QStringList {"0|000000| Товары не из справочника"});
        // That row is in the table but left out of the list, so the footer counts 0 and no row is
        // current.
        QCOMPARE(w()->qryProducts->rowCount(), 0); // the row is left out of the list
        QCOMPARE(w()->dbgProducts->footer()->summaryText(0), QStringLiteral("0"));
        QCOMPARE(w()->currentRow(), -1);
        m_app.reset();
        start(); // a second start finds the row and adds nothing
        QCOMPARE(m_inst->productRows(), QStringList {"0|000000| Товары не из справочника"});
        QVERIFY(MsgBox::records().isEmpty());
    }

    void existingOffCatalogueRowIsKept()
    {
        m_inst->createTables();
        // A row with code 000000 that is already present is recognised by its code alone and kept
        // with its own id and name. It is still left out of the list, so one visible row remains
        // and becomes current.
        m_inst->addProducts({{7, "000000", "Своё имя"}, {8, "000001", "Товар"}});
        start();
        QCOMPARE(m_inst->productRows(), (QStringList {"7|000000|Своё имя", "8|000001|Товар"}));
        QCOMPARE(w()->qryProducts->rowCount(), 1);
        QCOMPARE(currentCode(), QStringLiteral("000001"));
    }

    void startUpFillsTheContext()
    {
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        // "/l" turns the exchange log on; an unrelated argument before it does not stop the switch
        // being found.
        start({"-x", "/l"});
        AppContext& c = m_app->context;
        QVERIFY(c.acMain && c.acMain->isOpen());
        QVERIFY(c.acMain->isReadWrite());
        QCOMPARE(c.SettingsFile->fileName(), m_inst->iniPath());
        // AppFolder keeps a trailing slash. The log prefix is the executable path without suffix,
        // which for "scales" is the whole path.
        QCOMPARE(c.paths->AppFolder, m_inst->folder() + "/");
        QCOMPARE(c.exchange->LogPrefix(), m_inst->executablePath());
        QVERIFY(c.exchange->ExchangeLogOn());
        QCOMPARE(c.models->count(), 12);
        QVERIFY(c.operatorSettings && c.exchange);
        QCOMPARE(c.exchange->ExchangeMode(), 0);
        QCOMPARE(c.qryProducts, w()->qryProducts);
        QCOMPARE(c.qryProducts->rowCount(), 6);
        // No search field has focus right after start-up.
        QVERIFY(!w()->SearchFocused);
        // The list's own order is by name; the first row is current.
        QCOMPARE(c.qryProducts->value(0, "PROD_NAME").toString(), QStringLiteral("Anchor"));
        QCOMPARE(c.currentProductRow(), 0);
        // Setting the current row through the context moves the grid's current index too; with no
        // sort active, list row 3 is grid row 3.
        c.setCurrentProductRow(3);
        QCOMPARE(c.currentProductRow(), 3);
        QCOMPARE(w()->dbgProductsBView->currentIndex().row(), 3);
        // Every other window exists once, owned by the main window, created in the program's order.
        QStringList order;
        // Only direct children that are top-level windows are collected. Popup menus are windows
        // as well and are removed, leaving the dialogs in creation order.
        for (QObject* child : w()->children()) {
            if (child->isWidgetType() && static_cast<QWidget*>(child)->isWindow())
                order << QString::fromLatin1(child->metaObject()->className());
        }
        order.removeAll("QMenu");
        QCOMPARE(order,
                 (QStringList {"TfrmProcess",
                               "TfrmProducts",
                               "TfrmReport",
                               "TfrmParams",
                               "TfrmConnection",
                               "TfrmUnitW",
                               "TfrmParamsChanged",
                               "TfrmAbout"}));
        QCOMPARE(m_app->frmProducts->windowTitle(), QStringLiteral("Редактирование справочника товаров"));
        QCOMPARE(m_app->frmProcess->windowTitle(), QStringLiteral("Взвешивание"));
        QCOMPARE(m_app->frmUnitW->windowTitle(), QStringLiteral("Получение массы штуки"));
        QCOMPARE(m_app->frmParamsChanged->windowTitle(), QStringLiteral("Параметры изменились"));
        QCOMPARE(m_app->frmParams->windowTitle(), QStringLiteral("Параметры"));
        QCOMPARE(w()->windowTitle(), QStringLiteral("Номенклатура товара"));
    }

    void logSwitchOffWithoutIt()
    {
        m_inst->createTables();
        // Each argument is a near-miss of "/L", and none of them turns the log on.
        start({"/Log", "-L", "L"});
        QVERIFY(!m_app->context.exchange->ExchangeLogOn());
    }

    void missingDataFolderStillStarts()
    {
        // Without createTables there is no Data folder at all.
        start();
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MsgBox::StandardError);
        QCOMPARE(boxes[0].title, kApp);
        QVERIFY2(boxes[0].text.startsWith(QStringLiteral("Не найдена папка с файлами данных")),
                 qPrintable(boxes[0].text));
        // The message shows the folder with native separators and ends with a full stop.
        QVERIFY(boxes[0].text.contains(QDir::toNativeSeparators(m_inst->dataFolder())));
        QVERIFY(boxes[0].text.endsWith('.'));
        QVERIFY(!QFileInfo::exists(m_inst->dataFolder())); // never created
        QCOMPARE(w()->qryProducts->rowCount(), 0);
        // The grid still has its nine columns although no table was read.
        QCOMPARE(w()->dsProducts->columnCount(), 9); // the grid keeps its columns
        QCOMPARE(w()->dbgProducts->footer()->summaryText(0), QStringLiteral("0"));
        QVERIFY(m_app->frmAbout);
        // The steps before the failing one were done.
        QVERIFY(m_app->context.SettingsFile);
        QVERIFY(w()->mpGoodAdd->isEnabled());
        // The window works on its empty list.
        w()->mpGoodDelClick();
        w()->mpGoodEditClick();
        QVERIFY(MsgBox::records().isEmpty());
    }

    void missingTableStillStarts()
    {
        m_inst->createTables();
        // With the journal table removed, one start-up step fails. The single error names the
        // missing file, and the test expects an empty list even though Products.DBF exists.
        QVERIFY(QFile::remove(m_inst->dataFolder() + "/Protocol.DBF"));
        start();
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MsgBox::StandardError);
        QVERIFY2(boxes[0].text.contains("Protocol.DBF"), qPrintable(boxes[0].text));
        QCOMPARE(w()->qryProducts->rowCount(), 0);
    }

    void readOnlyDataStillShowsTheCatalogue()
    {
        m_inst->createTables();
        // The off-catalogue row is present beforehand, so the program has nothing to add. The only
        // box is the plain write-access notice with one OK button, and the list still loads all
        // six products.
        m_inst->addProducts({{0, "000000", " Товары не из справочника"}});
        m_inst->addProducts(sixProducts());
        // makeReadOnly returns false where neither the read-only bits nor the immutable flag can
        // be set; the test is then skipped rather than failed.
        if (!makeReadOnly(m_inst->productsPath()))
            QSKIP("cannot make a file read-only for this user here");
        start();
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MsgBox::Plain);
        QCOMPARE(boxes[0].title, kApp);
        QCOMPARE(boxes[0].text, QStringLiteral("Проблемы с доступом на запись к файлам данных!"));
        QCOMPARE(boxes[0].buttons, QStringList {"OK"});
        QCOMPARE(w()->qryProducts->rowCount(), 6);
    }

    void readOnlyDataWithoutTheOffCatalogueRow()
    {
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        if (!makeReadOnly(m_inst->productsPath()))
            QSKIP("cannot make a file read-only for this user here");
        // Here the program would have to add the off-catalogue row to a file it cannot write. It
        // shows the same single notice and still lists the six products.
        start();
        QCOMPARE(texts(MsgBox::takeRecords()), QStringList {"Проблемы с доступом на запись к файлам данных!"});
        QCOMPARE(w()->qryProducts->rowCount(), 6);
        undoReadOnly(m_inst->productsPath());
        // After write access is restored, the file still holds just the six rows; the
        // off-catalogue row was not written.
        QCOMPARE(m_inst->productRows().size(), 6); // nothing was written
    }

    // An older catalogue whose name field is narrower than the off-catalogue row's name: the name
    // is cut to the field, and the start-up goes on without a message.
    void offCatalogueNameCutToANarrowField()
    {
        // The standard field list with PROD_NAME narrowed to 20 characters. Both tables are
        // written directly with DbfFile instead of createEmptyTables.
        std::vector<DbfField> fields = TableDefs::productsFields();
        for (DbfField& f : fields) {
            if (f.name == "PROD_NAME")
                f.length = 20;
        }
        QDir().mkpath(m_inst->dataFolder());
        DbfFile::create(m_inst->productsPath(), fields);
        DbfFile::create(m_inst->dataFolder() + "/Protocol.DBF", TableDefs::protocolFields());
        m_inst->addProducts({{1, "000001", "Болт"}});
        start();
        QVERIFY2(MsgBox::records().isEmpty(), qPrintable(texts(MsgBox::records()).join('\n')));
        // The off-catalogue name is cut to 20 characters, its leading blank included, and appended
        // after the existing row.
        QCOMPARE(m_inst->productRows(), (QStringList {"1|000001|Болт", "0|000000| Товары не из справо"}));
        QCOMPARE(w()->qryProducts->rowCount(), 1);
    }

    void unfitTableStillStarts_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<char>("type"); // 0 removes the field
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("mentions");
        // Each row either changes one field's type and length or removes the field, in the journal
        // or in the catalogue. It also gives a fragment the error text must contain, naming the
        // field, the kind found and the kind needed.
        QTest::newRow("journal id as text")
            << "Protocol.DBF" << QByteArray("LOG_ID") << 'C' << 10
            << "поле LOG_ID имеет тип C(10), а нужен тип N или F без знаков после точки";
        QTest::newRow("journal without the cancel flag")
            << "Protocol.DBF" << QByteArray("IS_CANCEL") << char(0) << 0 << "нет поля IS_CANCEL";
        QTest::newRow("catalogue id as text")
            << "Products.DBF" << QByteArray("PROD_ID") << 'C' << 10 << "поле PROD_ID имеет тип C(10)";
        QTest::newRow("catalogue without its code")
            << "Products.DBF" << QByteArray("PROD_CODE") << char(0) << 0 << "нет поля PROD_CODE";
    }

    // A table whose fields do not serve: one error box names the file, the field, the kind found
    // and the kind needed; the start-up goes on, nothing is written to that table, and the other
    // table is used as usual (an unfit journal still leaves the catalogue listed and completed
    // with the off-catalogue row).
    void unfitTableStillStarts()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, field);
        QFETCH(char, type);
        QFETCH(int, length);
        QFETCH(QString, mentions);
        const bool journal = table == QLatin1String("Protocol.DBF");
        std::vector<DbfField> fields = journal ? TableDefs::protocolFields() : TableDefs::productsFields();
        // Only the first field with the given name is changed. The loop breaks straight after
        // erase, because erase invalidates the iterator.
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (it->name != field)
                continue;
            if (type == 0) {
                fields.erase(it);
            } else {
                it->type = type;
                it->length = length;
            }
            break;
        }
        QDir().mkpath(m_inst->dataFolder());
        const QString path = m_inst->dataFolder() + "/" + table;
        DbfFile::create(path, fields);
        // The other table gets the standard fields. For an unfit journal, the catalogue is also
        // filled with the six products so the list can be checked.
        if (journal) {
            DbfFile::create(m_inst->productsPath(), TableDefs::productsFields());
            m_inst->addProducts(sixProducts());
        } else {
            DbfFile::create(m_inst->dataFolder() + "/Protocol.DBF", TableDefs::protocolFields());
        }
        // The unfit file's bytes before start-up; comparing them afterwards shows the program
        // wrote nothing to that table.
        const QByteArray before = readFileBytes(path);
        start();
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MsgBox::StandardError);
        QCOMPARE(boxes[0].title, kApp);
        // The message starts with the file's native path and then the phrase saying the file does
        // not suit the program.
        QVERIFY2(boxes[0].text.startsWith(QStringLiteral("Файл данных ") + QDir::toNativeSeparators(path)
                                          + QStringLiteral(" не подходит программе")),
                 qPrintable(boxes[0].text));
        QVERIFY2(boxes[0].text.contains(mentions), qPrintable(boxes[0].text));
        QCOMPARE(readFileBytes(path), before);
        if (journal) {
            QCOMPARE(w()->qryProducts->rowCount(), 6);
            // With an unfit journal the catalogue is still completed: the off-catalogue row is
            // appended after the six products.
            QCOMPARE(m_inst->productRows().last(), QStringLiteral("0|000000| Товары не из справочника"));
        } else {
            // With an unfit catalogue the list stays empty.
            QCOMPARE(w()->qryProducts->rowCount(), 0);
        }
    }

    // The data folder opened is the one beside the executable, whatever its path holds; a folder
    // that a cut of the path names is not touched.
    void dataFolderBesideAnyExecutablePath_data()
    {
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("decoy");
        // Each subfolder name holds a character that has meaning in a connection string: a
        // semicolon, a double quote, or a key=value pair. The decoy is the folder a cut or strip
        // at that character would name, and it gets tables of its own so that any use of it shows.
        QTest::newRow("semicolon") << "a;b"
                                   << "a";
        QTest::newRow("double quote") << "x\"y"
                                      << "xy";
        QTest::newRow("semicolon and a key") << "c;ReadOnly=True;d"
                                             << "c";
    }

    void dataFolderBesideAnyExecutablePath()
    {
        QFETCH(QString, sub);
        QFETCH(QString, decoy);
        const QString folder = m_inst->folder() + "/" + sub;
        const QString data = folder + "/Data";
        const QString decoyData = m_inst->folder() + "/" + decoy + "/Data";
        TableDefs::createEmptyTables(data);
        TableDefs::createEmptyTables(decoyData);
        // Started directly with an executable inside the odd folder instead of through start(),
        // which always uses the Installation's plain path.
        m_app = std::make_unique<AppWindows>(folder + "/scales", QStringList());
        QVERIFY2(MsgBox::records().isEmpty(), qPrintable(texts(MsgBox::records()).join('\n')));
        // The connection must open the Data folder beside the executable, read-write; the record
        // counts then show that only that folder's Products.DBF was written.
        QCOMPARE(m_app->context.acMain->dataFolder(), data);
        QVERIFY(m_app->context.acMain->isReadWrite());
        QCOMPARE(recordCount(data + "/Products.DBF"), 1); // the off-catalogue row
        QCOMPARE(recordCount(decoyData + "/Products.DBF"), 0);
    }

    // ------------------------------------------------------------------ the window

    void gridLayout()
    {
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        startShown();
        QTableView* view = w()->dbgProductsBView;
        // Six visible columns in order, with their headers and laid-out widths. A column may be
        // wider than laid out when its content needs the room.
        const QStringList headers {
            "Код (PLU)", "Наименование", "Масса шт., г", "тары, кг", "Нижний, шт.", "Верхний, шт."};
        const QList<int> widths {57, 276, 70, 52, 70, 68};
        for (int c = 0; c < 6; ++c) {
            QVERIFY(!view->isColumnHidden(c));
            QCOMPARE(w()->dsProducts->headerData(c, Qt::Horizontal).toString(), headers[c]);
            QVERIFY(view->columnWidth(c) >= widths[c]); // the laid-out width at least
        }
        // These fields are model columns but are hidden in the view.
        for (const char* hidden : {"PROD_ID", "PROD_UW_R", "PROD_UWACC"})
            QVERIFY(view->isColumnHidden(w()->dsProducts->columnOf(hidden)));
        const QList<BandHeader::Band> bands = w()->dbgProducts->bandHeader()->bands();
        QCOMPARE(bands.size(), 3);
        QCOMPARE(bands[0].caption, QStringLiteral("Товар"));
        QCOMPARE(bands[1].caption, QStringLiteral("Масса"));
        QCOMPARE(bands[2].caption, QStringLiteral("Уровень компаратора"));
        // Each band spans its columns, which are at least as wide as laid out ("1 234,500" widens
        // the tare column).
        const QList<int> bandWidths {403, 52, 138};
        for (int b = 0; b < 3; ++b) {
            int columns = 0;
            for (int c : bands[b].columns)
                columns += view->columnWidth(c);
            // Each band's rectangle is exactly as wide as its columns, and the second band starts
            // on the pixel after the first one ends.
            QCOMPARE(w()->dbgProducts->bandHeader()->bandRect(b).width(), columns);
            QVERIFY(columns >= bandWidths[b]);
        }
        QCOMPARE(w()->dbgProducts->bandHeader()->bandRect(1).left(),
                 w()->dbgProducts->bandHeader()->bandRect(0).right() + 1);
        QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(!view->horizontalHeader()->sectionsMovable());
        QVERIFY(!view->isSortingEnabled());
        QCOMPARE(w()->dbgProducts->footer()->summaryText(0), QStringLiteral("6"));
        // The operation type starts on the second item, index 1.
        QCOMPARE(w()->rgpOperType->itemIndex(), 1);
        QCOMPARE(w()->rgpOperType->title(), QStringLiteral("Операция"));
        QCOMPARE(w()->minimumSize(), QSize(595, 397));
        // When SCALES_SCREENSHOTS names a folder, an image of the window is saved there; when it
        // is unset, nothing is written.
        const QByteArray shots = qgetenv("SCALES_SCREENSHOTS");
        if (!shots.isEmpty())
            w()->grab().save(QString::fromLocal8Bit(shots) + "/catalogue.png");
    }

    // Number texts follow the regional settings: run under a comma and a point locale.
    void cellTexts()
    {
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        start();
        const QLocale system = QLocale::system();
        const QString d = system.decimalPoint();
        const QString g = system.groupSeparator();
        ColumnDelegate* cells = w()->dbgProducts->delegate();
        // Finds the row whose code matches in the shown order and returns the delegate's text for
        // one column. A missing code gives "?", so the comparison fails visibly.
        auto cell = [&](const QString& code, int column) {
            for (int row = 0; row < w()->dsProducts->rowCount(); ++row) {
                if (w()->dsProducts->index(row, 0).data().toString() == code)
                    return cells->cellText(w()->dsProducts->index(row, column));
            }
            return QStringLiteral("?");
        };
        // Column 3 shows its number with three decimals and the locale's thousands mark: 1234.5
        // becomes "1,234.500" under C.UTF-8.
        QCOMPARE(cell("000777", 3), "1" + g + "234" + d + "500");
        QCOMPARE(cell("001234", 3), "0" + d + "150");
        QCOMPARE(cell("000010", 3), "32" + d + "000");
        QCOMPARE(cell("120000", 3), "0" + d + "000");
        QCOMPARE(cell("001234", 2), QStringLiteral("12,5")); // the stored text unchanged
        // The comparator levels show as whole numbers without grouping: 999999, not with a
        // thousands mark.
        QCOMPARE(cell("000010", 5), QStringLiteral("999999"));
        QCOMPARE(cell("001234", 4), QStringLiteral("10"));
        QStyleOptionViewItem option;
        // The header text of the numeric column is centred.
        QCOMPARE(w()->dsProducts->headerData(3, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::AlignCenter);
    }

    void menus()
    {
        m_inst->createTables();
        start();
        QStringList bar;
        for (QAction* a : w()->mbMain->actions())
            bar << a->text();
        QCOMPARE(bar, (QStringList {"Товар", "Весы", "Отчеты", "Настройки"}));
        auto captions = [](QMenu* menu) {
            QStringList list;
            for (QAction* a : menu->actions())
                list << (a->isSeparator() ? QStringLiteral("-") : a->text());
            return list;
        };
        QCOMPARE(
            captions(w()->mpGood),
            (QStringList {
                "Добавить (Ins)", "Изменить (F4)", "Удалить (Del)", "-", "Получить массу штуки (F6)", "-", "Экспорт"}));
        QCOMPARE(captions(w()->mpWeights), (QStringList {"Работа с весами (F5)", "Тестовое взвешивание (Shift + F5)"}));
        QCOMPARE(captions(w()->mpSetup), (QStringList {"Подключение", "Параметры"}));
        QCOMPARE(captions(w()->pupProducts),
                 (QStringList {"Добавить", "Редактировать", "Удалить", "-", "Получить массу штуки"}));
        QCOMPARE(w()->btnAbout->text(), QStringLiteral("О программе"));
        QVERIFY(w()->mbMain->cornerWidget(Qt::TopRightCorner));
        // These actions show their own text as their tooltip.
        for (QAction* a : {w()->mpGoodAdd, w()->mpGetUnitW, w()->mpWeightsTest, w()->mpReports, w()->btnAbout})
            QCOMPARE(a->toolTip(), a->text());
        // The keys named in the captions are not shortcuts on the actions themselves. The window
        // handles them, so they still work while an item is disabled, as keysWorkWithDisabledItems
        // checks.
        for (QAction* a : {w()->mpGoodAdd, w()->mpGoodEdit, w()->mpGoodDel, w()->mpGetUnitW})
            QVERIFY(a->shortcut().isEmpty());
        QCOMPARE(w()->btnCodeUp->toolTip(), QStringLiteral("Сортировка по коду товара по возрастанию"));
        QCOMPARE(w()->btnNameDown->toolTip(), QStringLiteral("Сортировка по наименованию товара по убыванию"));
    }

    // "Экспорт" writes the list as the grid shows it; read back by openpyxl and compared with the
    // table by dbfread.
    void exportWritesTheCatalogue()
    {
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        startShown();
        w()->btnCodeUp->click(); // sorted by code: the export follows the grid, whatever its order
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("товары.xlsx"));
        // The queued path answers the file dialog. The dialog's record shows the name the program
        // proposed, a .csv name, although an .xlsx path is given back.
        FileDialog::queueAnswer(path);
        w()->mpGoodExport->trigger();
        const QList<FileDialog::Record> dialogs = FileDialog::takeRecords();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(QFileInfo(dialogs[0].proposedPath).fileName(), QStringLiteral("Номенклатура товара.csv"));
        QVERIFY(MsgBox::takeRecords().isEmpty());
        QProcess checker;
        // EXPORT_CHECKER is a macro holding the checker script's path. The script is run with
        // python3 on the written file and the Data folder, and it must exit with 0 and print "ok
        // 6" for the six products.
        checker.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(EXPORT_CHECKER), QStringLiteral("catalogue"), path, m_inst->dataFolder()});
        // Waits up to 60 seconds for the checker; a timeout fails the test.
        QVERIFY(checker.waitForFinished(60000));
        const QByteArray said = checker.readAll();
        QVERIFY2(checker.exitCode() == 0 && said.startsWith("ok 6"), said.constData());
    }

    // Every window the program creates shows the program's icon, drawn from the menu entry's SVG.
    void everyWindowCarriesTheIcon()
    {
        m_inst->createTables();
        start();
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(32, 32).toImage();
        QCOMPARE(image.size(), QSize(32, 32));
        QVERIFY(image.pixelColor(16, 16).alpha() > 0); // drawn, not an empty square
        int windows = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Only widgets whose object name starts with "frm" count as program windows. At least
            // seven must be found, and each must carry the application icon itself, compared by
            // cache key.
            if (!widget->objectName().startsWith(QLatin1String("frm")))
                continue;
            ++windows;
            QVERIFY2(widget->windowIcon().cacheKey() == icon.cacheKey(), qPrintable(widget->objectName()));
        }
        QVERIFY2(windows >= 7, qPrintable(QString::number(windows)));
    }

    void menuCommandsOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("window");
        // Dialogs are expected by class name. Weighing and piece mass go through the hooks instead
        // and are expected as the recorded strings; "2" is the default operation type.
        QTest::newRow("add") << "mpGoodAdd"
                             << "TfrmProducts";
        QTest::newRow("edit") << "mpGoodEdit"
                              << "TfrmProducts";
        QTest::newRow("weighing") << "mpWeightsWeight"
                                  << "normal 2";
        QTest::newRow("test weighing") << "mpWeightsTest"
                                       << "test 2";
        QTest::newRow("piece mass") << "mpGetUnitW"
                                    << "piece mass";
        QTest::newRow("reports") << "mpReports"
                                 << "TfrmReport";
        QTest::newRow("connection") << "mpSetupConnection"
                                    << "TfrmConnection";
        QTest::newRow("parameters") << "mpSetupParameters"
                                    << "TfrmParams";
        QTest::newRow("about") << "btnAbout"
                               << "TfrmAbout";
    }

    void menuCommandsOpenTheirWindows()
    {
        QFETCH(QString, action);
        QFETCH(QString, window);
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        startShown();
        recordWeighings();
        auto* item = w()->findChild<QAction*>(action);
        QVERIFY(item);
        // Modal class names and hook recordings are joined, so each row expects exactly one event
        // of either kind and nothing else.
        const QStringList opened = runClosingModals([item] { item->trigger(); }) + m_weighings;
        QCOMPARE(opened, QStringList {window});
        // Add opens the product editor in new-product mode, and edit opens it for the existing
        // product.
        if (action == "mpGoodAdd" || action == "mpGoodEdit")
            QCOMPARE(m_app->frmProducts->IsNew(), action == "mpGoodAdd");
    }

    void weighingTakesTheOperationType()
    {
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        startShown();
        recordWeighings();
        // Item index 0 starts a weighing with operation type 1 and index 1 with type 2, as the
        // expected list shows.
        w()->rgpOperType->setItemIndex(0);
        w()->btnLoad->click();
        // A double click on a data cell starts a normal weighing too; on the empty area nothing.
        w()->rgpOperType->setItemIndex(1);
        QTableView* view = w()->dbgProductsBView;
        auto doubleClick = [view](QPoint at) {
            // A double click as the system delivers it: press, release, then the double click.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        };
        doubleClick(view->visualRect(w()->dsProducts->index(1, 1)).center());
        // A point near the bottom-left of the viewport lies below the six rows, so this double
        // click starts nothing.
        doubleClick(QPoint(5, view->viewport()->height() - 3));
        QCOMPARE(m_weighings, (QStringList {"normal 1", "normal 2"}));
    }

    void weighingHandsOnTheCatalogueRow()
    {
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        start();
        int seen = -2;
        // The hook reads the context's current row at the moment weighing starts, showing that the
        // window hands its current row on.
        w()->StartWeighing = [&](bool, int) { seen = m_app->context.currentProductRow(); };
        w()->setCurrentRow(4);
        w()->btnLoadClick(false);
        QCOMPARE(seen, 4);
    }

    // ------------------------------------------------------------------ keyboard

    void keyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("focus"); // "grid", "code" or "name"
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<int>("boxes");
        const QStringList none;
        // Ins and Del act only from the grid; in a search field they edit the text. F4, F5, F6 and
        // F9 act from anywhere, and F4 with Shift, Ctrl or Alt does nothing. The boxes column
        // counts confirmation questions.
        QTest::newRow("Ins") << int(Qt::Key_Insert) << 0 << "grid" << QStringList {"TfrmProducts"} << 0;
        QTest::newRow("Ins in code field") << int(Qt::Key_Insert) << 0 << "code" << none << 0;
        QTest::newRow("Del asks") << int(Qt::Key_Delete) << 0 << "grid" << none << 1;
        QTest::newRow("Del in name field") << int(Qt::Key_Delete) << 0 << "name" << none << 0;
        QTest::newRow("F4") << int(Qt::Key_F4) << 0 << "grid" << QStringList {"TfrmProducts"} << 0;
        QTest::newRow("F4 in a search field") << int(Qt::Key_F4) << 0 << "name" << QStringList {"TfrmProducts"} << 0;
        QTest::newRow("Shift+F4") << int(Qt::Key_F4) << int(Qt::ShiftModifier) << "grid" << none << 0;
        QTest::newRow("Ctrl+F4") << int(Qt::Key_F4) << int(Qt::ControlModifier) << "grid" << none << 0;
        QTest::newRow("Alt+F4") << int(Qt::Key_F4) << int(Qt::AltModifier) << "grid" << none << 0;
        QTest::newRow("F5") << int(Qt::Key_F5) << 0 << "grid" << QStringList {"normal 2"} << 0;
        QTest::newRow("F5 in a search field") << int(Qt::Key_F5) << 0 << "name" << QStringList {"normal 2"} << 0;
        QTest::newRow("Shift+F5") << int(Qt::Key_F5) << int(Qt::ShiftModifier) << "code" << QStringList {"test 2"} << 0;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << 0 << "grid" << none << 0;
        QTest::newRow("F6") << int(Qt::Key_F6) << 0 << "grid" << QStringList {"piece mass"} << 0;
        QTest::newRow("F6 in a search field") << int(Qt::Key_F6) << 0 << "code" << QStringList {"piece mass"} << 0;
        QTest::newRow("F9") << int(Qt::Key_F9) << 0 << "name" << QStringList {"TfrmReport"} << 0;
    }

    void keyboard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, focus);
        QFETCH(QStringList, windows);
        QFETCH(int, boxes);
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        startShown();
        QWidget* target = focus == "grid"   ? static_cast<QWidget*>(w()->dbgProductsBView)
                          : focus == "code" ? static_cast<QWidget*>(w()->edtFindCode)
                                            : static_cast<QWidget*>(w()->edtFindName);
        target->setFocus();
        // QTRY_COMPARE waits until the focus change is delivered. SearchFocused must then be true
        // exactly when a search field has focus.
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QCOMPARE(w()->SearchFocused, focus != "grid");
        recordWeighings();
        // The queued Cancel answers Del's confirmation, so no row is deleted and every row ends
        // with six products.
        MsgBox::queueAnswer(MsgBox::Cancel);
        const QStringList opened =
            runClosingModals([&] { QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers)); });
        QCOMPARE(opened + m_weighings, windows);
        const QList<MsgBox::Record> shown = MsgBox::takeRecords();
        QCOMPARE(shown.size(), boxes);
        if (boxes)
            QCOMPARE(shown[0].title, QStringLiteral("Подтверждение"));
        QCOMPARE(w()->qryProducts->rowCount(), 6);
    }

    void keysWorkWithDisabledItems()
    {
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        // Both edit permissions are off in the settings, which disables the menu items. The keys
        // still open the editor, ask for a piece mass, and delete after an OK answer.
        writeFileBytes(m_inst->iniPath(), "[Params]\nEdit product=0\nEdit weight=0\n");
        startShown();
        QVERIFY(!w()->mpGoodAdd->isEnabled());
        QVERIFY(!w()->mpGetUnitW->isEnabled());
        QWidget* grid = w()->dbgProductsBView;
        grid->setFocus();
        recordWeighings();
        QCOMPARE(runClosingModals([&] { QTest::keyClick(grid, Qt::Key_Insert); }), QStringList {"TfrmProducts"});
        QCOMPARE(runClosingModals([&] { QTest::keyClick(grid, Qt::Key_F4); }), QStringList {"TfrmProducts"});
        QTest::keyClick(grid, Qt::Key_F6);
        QCOMPARE(m_weighings, QStringList {"piece mass"});
        MsgBox::queueAnswer(MsgBox::Ok);
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(MsgBox::takeRecords().size(), 1);
        // Confirmed with OK, the delete removes one of the six products from the list.
        QCOMPARE(w()->qryProducts->rowCount(), 5);
    }

    void keysOnAnEmptyList()
    {
        m_inst->createTables();
        startShown();
        QWidget* grid = w()->dbgProductsBView;
        grid->setFocus();
        recordWeighings();
        // On an empty list F4, Del and F6 open nothing and show no box.
        for (Qt::Key key : {Qt::Key_F4, Qt::Key_Delete, Qt::Key_F6})
            QCOMPARE(runClosingModals([&] { QTest::keyClick(grid, key); }), QStringList());
        QVERIFY(MsgBox::records().isEmpty());
        QVERIFY(m_weighings.isEmpty()); // no piece mass is asked for
        // Weighing is started without looking at the list.
        QTest::keyClick(grid, Qt::Key_F5);
        QCOMPARE(m_weighings, QStringList {"normal 2"});
    }

    void focusKeysAndSearchFocused()
    {
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        startShown();
        w()->dbgProductsBView->setFocus();
        // F7 moves focus to the code search field and F8 to the name field. Both set
        // SearchFocused, and focusing the grid again clears it.
        QTest::keyClick(w()->dbgProductsBView, Qt::Key_F7);
        QTRY_VERIFY(w()->edtFindCode->hasFocus());
        QVERIFY(w()->SearchFocused);
        QTest::keyClick(w()->edtFindCode, Qt::Key_F8);
        QTRY_VERIFY(w()->edtFindName->hasFocus());
        QVERIFY(w()->SearchFocused);
        w()->dbgProductsBView->setFocus();
        QTRY_VERIFY(!w()->SearchFocused);
    }

    void f10Quits()
    {
        m_inst->createTables();
        startShown();
        QTest::keyClick(w()->dbgProductsBView, Qt::Key_F10);
        // F10 closes the main window, which leaves it hidden.
        QVERIFY(!w()->isVisible());
    }

    void insAndDelEditTheSearchText()
    {
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        startShown();
        typeInto(w()->edtFindName, "Болт");
        // With the cursor at the start, Delete removes the first letter; that shows Del edits the
        // search text instead of deleting a product.
        w()->edtFindName->setCursorPosition(0);
        QTest::keyClick(w()->edtFindName, Qt::Key_Delete);
        QCOMPARE(w()->edtFindName->text(), QStringLiteral("олт"));
        QCOMPARE(w()->qryProducts->rowCount(), 6);
        QVERIFY(!MsgBox::records().isEmpty()); // "олт" matches nothing: its warning, not a delete
        for (const MsgBox::Record& r : MsgBox::takeRecords())
            QCOMPARE(r.title, QStringLiteral("Внимание"));
    }

    void codeFieldFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // The code field keeps only digits and blanks; the name field keeps everything, as the end
        // of the test checks.
        QTest::newRow("letters dropped") << "a1б2"
                                         << "12";
        QTest::newRow("blank kept") << "1 2"
                                    << "1 2";
        QTest::newRow("punctuation dropped") << "1.2,3-!"
                                             << "123";
    }

    void codeFieldFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        m_inst->createTables();
        startShown();
        typeInto(w()->edtFindCode, typed);
        QCOMPARE(w()->edtFindCode->text(), kept);
        QTest::keyClick(w()->edtFindCode, Qt::Key_Backspace);
        // Backspace removes the last kept character: "12" becomes "1".
        QCOMPARE(w()->edtFindCode->text(), kept.left(kept.size() - 1));
        // Discards the not-found warnings the code search raised, so they do not mix with later
        // checks.
        MsgBox::takeRecords();
        typeInto(w()->edtFindName, typed); // the name field takes anything
        QCOMPARE(w()->edtFindName->text(), typed);
    }

    // ------------------------------------------------------------------ search

    void search_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("sortButton"); // -1 none, else index of btnCodeUp..btnNameDown
        QTest::addColumn<QString>("current"); // code of the current row afterwards
        QTest::addColumn<int>("warnings");
        // The resulting current row does not depend on the sort: prefix "00" lands on 000010 in
        // list order and also under the code-descending sort.
        QTest::newRow("code prefix") << "code"
                                     << "00" << -1 << "000010" << 0;
        QTest::newRow("code prefix, sorted down") << "code"
                                                  << "00" << 1 << "000010" << 0;
        QTest::newRow("code narrows") << "code"
                                      << "0007" << -1 << "000777" << 0;
        QTest::newRow("whole code") << "code"
                                    << "555555" << 3 << "555555" << 0;
        // Each keystroke that leaves the text without a match shows one warning, and the current
        // row stays where it was. For "12x39", "x" is dropped by the filter and "12" finds 120000;
        // "123" and "1239" then warn twice.
        QTest::newRow("code without match") << "code"
                                            << "9" << -1 << "120000" << 1;
        QTest::newRow("code, then unmatched") << "code"
                                              << "12x39" << -1 << "120000" << 2;
        // Name search ignores letter case, Cyrillic and Latin alike, and matches the start of the
        // name: "бол" finds "Болт М10" and "болт м6" finds "Болт М6".
        QTest::newRow("name, lower case finds capital") << "name"
                                                        << "бол" << -1 << "100000" << 0;
        QTest::newRow("name, more letters") << "name"
                                            << "болт м6" << 2 << "001234" << 0;
        QTest::newRow("name, latin upper") << "name"
                                           << "ANCH" << -1 << "120000" << 0;
        QTest::newRow("name, capital finds lower") << "name"
                                                   << "ВИН" << -1 << "555555" << 0;
        // Every letter of "Ящик" leaves the text without a match, giving four warnings.
        QTest::newRow("name without match") << "name"
                                            << "Ящик" << -1 << "120000" << 4;
    }

    void search()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, sortButton);
        QFETCH(QString, current);
        QFETCH(int, warnings);
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        startShown();
        const QList<QToolButton*> sorts {w()->btnCodeUp, w()->btnCodeDown, w()->btnNameUp, w()->btnNameDown};
        if (sortButton >= 0)
            sorts[sortButton]->click();
        QCOMPARE(currentCode(), QStringLiteral("120000")); // "Anchor", first by name
        typeInto(field == "code" ? w()->edtFindCode : w()->edtFindName, typed);
        QCOMPARE(currentCode(), current);
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), warnings);
        for (const MsgBox::Record& b : boxes) {
            QCOMPARE(b.kind, MsgBox::Warning);
            QCOMPARE(b.title, QStringLiteral("Внимание"));
            QCOMPARE(b.buttons, QStringList {"OK"});
            QCOMPARE(b.text,
                     field == "code" ? QStringLiteral("Товар с указанным кодом (его частью) не существует!")
                                     : QStringLiteral("Товар с указанным наименованием (его частью) не существует!"));
        }
        // The grid shows the current row.
        QCOMPARE(w()->dsProducts->sourceRow(w()->dbgProductsBView->currentIndex().row()), w()->currentRow());
    }

    void searchFieldsEmptyEachOther()
    {
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        startShown();
        typeInto(w()->edtFindName, "Ящ"); // two warnings
        QCOMPARE(MsgBox::takeRecords().size(), 2);
        // Typing into one search field empties the other.
        typeInto(w()->edtFindCode, "5");
        QCOMPARE(w()->edtFindName->text(), QString());
        QCOMPARE(MsgBox::takeRecords().size(), 0); // the emptied field searched nothing
        QCOMPARE(currentCode(), QStringLiteral("555555"));
        // Lowercase "г" finds "Гайка М8", code 000777.
        typeInto(w()->edtFindName, "г");
        QCOMPARE(w()->edtFindCode->text(), QString());
        QCOMPARE(currentCode(), QStringLiteral("000777"));
        QVERIFY(MsgBox::records().isEmpty());
    }

    // ------------------------------------------------------------------ sorting and clearing

    void sorting()
    {
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        startShown();
        // The list's own order is the statement's: names in the tables' character order.
        const QStringList listOrder {"120000", "100000", "001234", "000777", "000010", "555555"};
        QCOMPARE(shownCodes(), listOrder);
        w()->setCurrentRow(w()->dsProducts->findCode("000777"));

        // At most one sort button is down at a time, and the current product stays current across
        // every sort.
        w()->btnCodeUp->click();
        QCOMPARE(shownCodes(), (QStringList {"000010", "000777", "001234", "100000", "120000", "555555"}));
        QCOMPARE(currentCode(), QStringLiteral("000777")); // the current product stays current

        w()->btnNameDown->click();
        QVERIFY(!w()->btnCodeUp->isChecked());
        QVERIFY(w()->btnNameDown->isChecked());
        // Sorting by name ignores letter case, unlike the list's own order: lowercase "винт" falls
        // between "Гайка" and "Болт" here, while the list order puts it last.
        QCOMPARE(shownCodes(), (QStringList {"000010", "000777", "555555", "001234", "100000", "120000"}));

        w()->btnCodeDown->click();
        QCOMPARE(shownCodes(), (QStringList {"555555", "120000", "100000", "001234", "000777", "000010"}));
        QCOMPARE(int(w()->btnCodeUp->isChecked()) + int(w()->btnCodeDown->isChecked())
                     + int(w()->btnNameUp->isChecked()) + int(w()->btnNameDown->isChecked()),
                 1);

        w()->btnCodeDown->click(); // the pressed one again: all up, the list's own order
        QVERIFY(!w()->btnCodeDown->isChecked());
        QCOMPARE(shownCodes(), listOrder);
        QCOMPARE(currentCode(), QStringLiteral("000777"));
        // Seven table rows: the six products and the off-catalogue row.
        QCOMPARE(m_inst->productRows().size(), 7); // sorting never reads or writes the table
    }

    void clear()
    {
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        startShown();
        w()->btnNameUp->click();
        typeInto(w()->edtFindName, "Ш");
        QCOMPARE(currentCode(), QStringLiteral("000010"));
        // Esc in a search field empties both fields, releases every sort button, returns to the
        // list's own order and makes the first row current, all without a warning.
        QTest::keyClick(w()->edtFindName, Qt::Key_Escape);
        QCOMPARE(w()->edtFindName->text(), QString());
        QCOMPARE(w()->edtFindCode->text(), QString());
        for (QToolButton* b : {w()->btnCodeUp, w()->btnCodeDown, w()->btnNameUp, w()->btnNameDown})
            QVERIFY(!b->isChecked());
        QCOMPARE(w()->dsProducts->order(), ProductOrderModel::ListOrder);
        QCOMPARE(currentName(), QStringLiteral("Anchor"));
        QVERIFY(MsgBox::records().isEmpty());

        typeInto(w()->edtFindCode, "0007");
        // The clear button does the same, leaving list row 0 current.
        w()->btnClear->click();
        QCOMPARE(w()->edtFindCode->text(), QString());
        QCOMPARE(w()->currentRow(), 0);
    }

    void navigator()
    {
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        startShown();
        GridNavigator* nav = w()->dbgProducts->navigator();
        // At the first row First and Prior are disabled, and Next moves to the following row in
        // the shown order.
        QVERIFY(!nav->btnFirst->isEnabled());
        QVERIFY(!nav->btnPrior->isEnabled());
        QVERIFY(nav->btnNext->isEnabled());
        nav->btnNext->click();
        QCOMPARE(currentName(), QStringLiteral("Болт М10"));
        nav->btnLast->click();
        QCOMPARE(currentCode(), QStringLiteral("555555"));
        QVERIFY(!nav->btnNext->isEnabled());
        QVERIFY(!nav->btnLast->isEnabled());
        w()->btnCodeUp->click(); // the navigator follows the shown order
        // After the code sort, 555555 is still current and now last, so Next stays disabled and
        // Prior goes to 120000.
        QCOMPARE(currentCode(), QStringLiteral("555555"));
        QVERIFY(!nav->btnNext->isEnabled());
        nav->btnPrior->click();
        QCOMPARE(currentCode(), QStringLiteral("120000"));
        nav->btnFirst->click();
        QCOMPARE(currentCode(), QStringLiteral("000010"));
        // After First, the row indicator marks grid row 0.
        QCOMPARE(w()->dbgProducts->rowIndicator()->currentRow(), 0);
    }

    // A product added by the editor: at the end of the list's own order, at its sorted place
    // under a sort, and current either way.
    void addedRowBecomesCurrent_data()
    {
        QTest::addColumn<bool>("sorted");
        QTest::newRow("list order") << false;
        QTest::newRow("sorted by name") << true;
    }

    void addedRowBecomesCurrent()
    {
        QFETCH(bool, sorted);
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        startShown();
        if (sorted)
            w()->btnNameUp->click();
        SnapshotModel* list = m_app->context.qryProducts;
        QVariantList values;
        // One value per field in the list's field order; only code and name are set, and every
        // other field is null.
        for (const QString& field : list->fieldNames())
            values << (field == "PROD_CODE"   ? QVariant("000500")
                       : field == "PROD_NAME" ? QVariant("Дюбель")
                                              : QVariant());
        // appendRow returns the new list row, which then becomes current through the context.
        const int row = list->appendRow(values);
        m_app->context.setCurrentProductRow(row);
        QCOMPARE(m_app->context.currentProductRow(), row);
        QCOMPARE(currentName(), QStringLiteral("Дюбель"));
        // In list order the new row is last of seven, grid row 6. Sorted by name it falls after
        // "Гайка М8" and before "Шайба 10", grid row 5.
        QCOMPARE(w()->dbgProductsBView->currentIndex().row(), sorted ? 5 : 6);
        // The footer counts the new row at once.
        QCOMPARE(w()->dbgProducts->footer()->summaryText(0), QStringLiteral("7"));
        typeInto(w()->edtFindName, "дю");
        QCOMPARE(currentCode(), QStringLiteral("000500"));
        QVERIFY(MsgBox::records().isEmpty());
    }

    // ------------------------------------------------------------------ delete

    void deleteAnswered_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("OK") << int(MsgBox::Ok);
        QTest::newRow("Отмена") << int(MsgBox::Cancel);
    }

    void deleteAnswered()
    {
        QFETCH(int, answer);
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        startShown();
        // Under the ascending name sort, the row shown after "Болт М6" is "винт" (555555), and it
        // becomes current after a confirmed delete.
        w()->btnNameUp->click();
        w()->setCurrentRow(w()->dsProducts->findCode("001234"));
        MsgBox::queueAnswer(MsgBox::Button(answer));
        w()->mpGoodDel->trigger();
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MsgBox::Confirmation);
        QCOMPARE(boxes[0].title, QStringLiteral("Подтверждение"));
        QCOMPARE(boxes[0].text, QStringLiteral("Удалить товар \"Болт М6\"?"));
        QCOMPARE(boxes[0].buttons, (QStringList {"OK", "Отмена"}));
        // Table rows include the off-catalogue row: seven before, six after a confirmed delete.
        const bool deleted = answer == MsgBox::Ok;
        QCOMPARE(w()->qryProducts->rowCount(), deleted ? 5 : 6);
        QCOMPARE(w()->dbgProducts->footer()->summaryText(0), deleted ? QStringLiteral("5") : QStringLiteral("6"));
        QCOMPARE(w()->dsProducts->findCode("001234") < 0, deleted);
        QCOMPARE(m_inst->productRows().contains("1|001234|Болт М6"), !deleted);
        QCOMPARE(m_inst->productRows().size(), deleted ? 6 : 7);
        // The next product in the shown order becomes current.
        QCOMPARE(currentCode(), deleted ? QStringLiteral("555555") : QStringLiteral("001234"));
    }

    void deleteThatFailsKeepsTheRow()
    {
        m_inst->createTables();
        m_inst->addProducts({{0, "000000", " Товары не из справочника"}});
        m_inst->addProducts(sixProducts());
        if (!makeReadOnly(m_inst->productsPath()))
            QSKIP("cannot make a file read-only for this user here");
        startShown();
        MsgBox::takeRecords(); // the write-access message
        MsgBox::queueAnswer(MsgBox::Ok);
        // The confirmed delete fails on the unwritable file. An error naming Products.DBF follows
        // the question, the list keeps all six rows, and the first row stays current.
        QTest::keyClick(w()->dbgProductsBView, Qt::Key_Delete);
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].kind, MsgBox::Confirmation);
        QCOMPARE(boxes[1].kind, MsgBox::StandardError);
        QCOMPARE(boxes[1].title, kApp);
        QVERIFY2(boxes[1].text.contains("Products.DBF"), qPrintable(boxes[1].text));
        QCOMPARE(w()->qryProducts->rowCount(), 6);
        QCOMPARE(currentName(), QStringLiteral("Anchor"));
        undoReadOnly(m_inst->productsPath());
        QCOMPARE(m_inst->productRows().size(), 7);
    }

    // ------------------------------------------------------------------ piece mass

    void pieceMassIsSavedIntoTheCurrentProduct_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("saved") << true;
        QTest::newRow("cancelled") << false;
    }

    void pieceMassIsSavedIntoTheCurrentProduct()
    {
        QFETCH(bool, accepted);
        m_inst->createTables();
        m_inst->addProducts(sixProducts());
        start();
        recordWeighings();
        m_pieceMassOk = accepted;
        // ForScale, Shown and Accuracy go into PROD_UW_R, PROD_UW_S and PROD_UWACC of the current
        // product. "3" is the earlier text of both mass fields and stays on cancel.
        m_pieceMass.ForScale = QStringLiteral("2,125");
        m_pieceMass.Shown = QStringLiteral("2,13");
        m_pieceMass.Accuracy = 0.005;
        // Sorting first makes grid and list rows differ; the values must land in the list row of
        // 000777.
        w()->btnNameDown->click();
        const int row = w()->dsProducts->findCode("000777");
        w()->setCurrentRow(row);
        w()->mpGetUnitW->trigger();
        QCOMPARE(m_weighings, QStringList {"piece mass"});
        QVERIFY(MsgBox::records().isEmpty());
        SnapshotModel* list = w()->qryProducts;
        QCOMPARE(list->value(row, "PROD_UW_S").toString(), accepted ? QStringLiteral("2,13") : QStringLiteral("3"));
        QCOMPARE(list->value(row, "PROD_UW_R").toString(), accepted ? QStringLiteral("2,125") : QStringLiteral("3"));
        QCOMPARE(list->value(row, "PROD_UWACC").toDouble(), accepted ? 0.005 : 0.0);
        QCOMPARE(currentCode(), QStringLiteral("000777"));
        // The table holds the same values, for this product only.
        Database db("check");
        db.setConnectionString(m_app->context.acMain->connectionString());
        db.open();
        // Selecting by the new PROD_UW_S text finds exactly one row when the piece mass is
        // accepted and none when it is cancelled, so only the current product changed.
        QSqlQuery q = db.exec("select PROD_CODE, PROD_UW_R, PROD_UW_S, PROD_UWACC from Products.DBF "
                              "where PROD_UW_S = '2,13'");
        QCOMPARE(q.next(), accepted);
        if (accepted) {
            QCOMPARE(q.value(0).toString(), QStringLiteral("000777"));
            QCOMPARE(q.value(1).toString(), QStringLiteral("2,125"));
            QCOMPARE(q.value(3).toDouble(), 0.005);
            QVERIFY(!q.next());
        }
    }

    // ------------------------------------------------------------------ context menu

    void contextMenu_data()
    {
        QTest::addColumn<bool>("rows");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QList<bool>>("enabled"); // add, edit, delete, piece mass
        QTest::newRow("empty list") << false << QByteArray() << QList<bool> {true, false, false, false};
        QTest::newRow("full list") << true << QByteArray() << QList<bool> {true, true, true, true};
        // A locked catalogue disables add, edit and delete but not piece mass. An empty list
        // disables every item that needs a current row.
        QTest::newRow("products locked") << true << QByteArray("[Params]\nEdit product=0\n")
                                         << QList<bool> {false, false, false, true};
        QTest::newRow("piece mass locked")
            << true << QByteArray("[Params]\nEdit weight=0\n") << QList<bool> {true, true, true, false};
        QTest::newRow("empty and locked")
            << false << QByteArray("[Params]\nEdit product=0\n") << QList<bool> {false, false, false, false};
    }

    void contextMenu()
    {
        QFETCH(bool, rows);
        QFETCH(QByteArray, ini);
        QFETCH(QList<bool>, enabled);
        m_inst->createTables();
        if (rows)
            m_inst->addProducts(sixProducts());
        if (!ini.isEmpty())
            writeFileBytes(m_inst->iniPath(), ini);
        start();
        // Calls the popup handler directly, which sets the states and captions checked below.
        w()->pupProductsPopup();
        QCOMPARE(w()->pmpAddProduct->isEnabled(), enabled[0]);
        QCOMPARE(w()->pmpEditProduct->isEnabled(), enabled[1]);
        QCOMPARE(w()->pmpDelProduct->isEnabled(), enabled[2]);
        QCOMPARE(w()->pmpGetUnitW->isEnabled(), enabled[3]);
        QCOMPARE(w()->pmpAddProduct->text(), QStringLiteral("Добавить (Ins)"));
        QCOMPARE(w()->pmpGetUnitW->text(), QStringLiteral("Получить массу штуки"));
        // With rows present, the edit and delete captions end with the current product's name in
        // quotes, here "Anchor", the first row.
        const QString suffix = rows ? QStringLiteral(" \"Anchor\"") : QString();
        QCOMPARE(w()->pmpEditProduct->text(), "Изменить (F4)" + suffix);
        QCOMPARE(w()->pmpDelProduct->text(), "Удалить (Del)" + suffix);
        // The menu bar does not depend on the list.
        QCOMPARE(w()->mpGoodEdit->isEnabled(), !ini.contains("Edit product=0"));
    }

    void contextMenuCutsLongNames()
    {
        m_inst->createTables();
        // A hundred Cyrillic letters followed by "XYZ": the popup caption keeps the first 100
        // characters, while the delete question quotes all 103.
        const QString name = QString(100, QChar(0x0416)) + "XYZ"; // "ЖЖЖ...XYZ"
        m_inst->addProducts({{1, "000001", name}});
        start();
        w()->pupProductsPopup();
        QCOMPARE(w()->pmpEditProduct->text(), "Изменить (F4) \"" + QString(100, QChar(0x0416)) + "\"");
        w()->mpGoodDelClick(); // the question quotes the whole name
        QCOMPARE(MsgBox::takeRecords().value(0).text, "Удалить товар \"" + name + "\"?");
    }

    // ------------------------------------------------------------------ settings

    void settingsFileValues_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QList<bool>>("flags"); // sound, product, weight, COM
        QTest::newRow("no file") << QByteArray() << QList<bool> {true, true, true, false};
        QTest::newRow("all set") << QByteArray("[Params]\nSound=0\nEdit product=0\nEdit weight=0\nEdit COM=1\n")
                                 << QList<bool> {false, false, false, true};
        // Only the [Params] section is read, and only integers count. Unreadable or empty values
        // keep the defaults, which are sound, product and weight editing on and COM editing off.
        // Any number other than 0 turns a flag on, 2 and -1 included.
        QTest::newRow("garbage") << QByteArray("[Params]\nSound=yes\nEdit product=abc\nEdit weight=\nEdit COM=yes\n")
                                 << QList<bool> {true, true, true, false};
        QTest::newRow("other numbers") << QByteArray("[Params]\r\nSound=2\r\nEdit COM=-1\r\n")
                                       << QList<bool> {true, true, true, true};
        QTest::newRow("other section") << QByteArray("[Connection]\nSound=0\nEdit COM=1\n")
                                       << QList<bool> {true, true, true, false};
        // The explicit length of 12 keeps the leading zero byte, which would otherwise end the
        // literal. The broken section header leaves every default in place.
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[Params\n=\n\n", 12)
                                        << QList<bool> {true, true, true, false};
    }

    void settingsFileValues()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QList<bool>, flags);
        m_inst->createTables();
        if (!ini.isEmpty())
            writeFileBytes(m_inst->iniPath(), ini);
        start();
        QVERIFY(MsgBox::records().isEmpty());
        const OperatorSettings& s = *m_app->context.operatorSettings;
        QCOMPARE(s.SoundOn, flags[0]);
        QCOMPARE(s.EditProductAllowed, flags[1]);
        QCOMPARE(s.EditWeightAllowed, flags[2]);
        QCOMPARE(s.EditCOMAllowed, flags[3]);
        QCOMPARE(w()->mpGoodAdd->isEnabled(), flags[1]);
        QCOMPARE(w()->mpGoodDel->isEnabled(), flags[1]);
        QCOMPARE(w()->mpGetUnitW->isEnabled(), flags[2]);
        QCOMPARE(w()->pmpAddProduct->isEnabled(), flags[1]);
        // Reading never writes.
        QCOMPARE(QFile::exists(m_inst->iniPath()) ? readFileBytes(m_inst->iniPath()) : QByteArray(), ini);
    }

    void settingsDialogAccepted()
    {
        m_inst->createTables();
        writeFileBytes(m_inst->iniPath(), "[Connection]\nPort=COM2\n");
        startShown();
        QList<bool> shown;
        // The single-shot timer fires inside the dialog's modal loop. It reads the initial
        // checkbox states, changes three of them and accepts, so trigger() returns only after
        // that.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<TfrmParams*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = {dialog->chkSound->isChecked(),
                     dialog->chkEditProd->isChecked(),
                     dialog->chkEditWeight->isChecked(),
                     dialog->chkEditCOM->isChecked()};
            dialog->chkSound->setChecked(false);
            dialog->chkEditProd->setChecked(false);
            dialog->chkEditCOM->setChecked(true);
            dialog->btnAccept->click();
        });
        w()->mpSetupParameters->trigger();
        QCOMPARE(shown, (QList<bool> {true, true, true, false}));
        // Saving keeps the existing [Connection] section and appends [Params] after a blank line
        // with all four keys, the unchanged "Edit weight=1" included.
        QCOMPARE(
            readFileBytes(m_inst->iniPath()),
            QByteArray("[Connection]\nPort=COM2\n\n[Params]\nSound=0\nEdit product=0\nEdit weight=1\nEdit COM=1\n"));
        const OperatorSettings& s = *m_app->context.operatorSettings;
        QVERIFY(!s.SoundOn && !s.EditProductAllowed && s.EditWeightAllowed && s.EditCOMAllowed);
        // The menu items follow the new flags straight after the dialog is accepted.
        QVERIFY(!w()->mpGoodAdd->isEnabled());
        QVERIFY(!w()->mpGoodEdit->isEnabled());
        QVERIFY(w()->mpGetUnitW->isEnabled());
    }

    void settingsDialogCancelled()
    {
        m_inst->createTables();
        writeFileBytes(m_inst->iniPath(), "[Params]\nEdit weight=0\n");
        startShown();
        // Two rounds: after Esc, the dialog must open again with the saved states, not with the
        // ones changed before cancelling.
        for (int round = 0; round < 2; ++round) {
            QList<bool> shown;
            QTimer::singleShot(0, this, [&] {
                auto* dialog = qobject_cast<TfrmParams*>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                shown = {dialog->chkSound->isChecked(),
                         dialog->chkEditProd->isChecked(),
                         dialog->chkEditWeight->isChecked(),
                         dialog->chkEditCOM->isChecked()};
                dialog->chkSound->setChecked(false);
                dialog->chkEditWeight->setChecked(true);
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
            w()->mpSetupParameters->trigger();
            // Reopening shows the previous states again.
            QCOMPARE(shown, (QList<bool> {true, true, false, false}));
        }
        // The file is byte for byte as before, and the flags and menu items are unchanged.
        QCOMPARE(readFileBytes(m_inst->iniPath()), QByteArray("[Params]\nEdit weight=0\n"));
        QVERIFY(m_app->context.operatorSettings->SoundOn);
        QVERIFY(!w()->mpGetUnitW->isEnabled());
    }

    void settingsThatCannotBeWritten()
    {
        m_inst->createTables();
        QVERIFY(QDir().mkpath(m_inst->iniPath())); // a folder where the file should be
        startShown();
        QTimer::singleShot(0, this, [] {
            if (auto* dialog = qobject_cast<TfrmParams*>(QApplication::activeModalWidget())) {
                dialog->chkSound->setChecked(false);
                dialog->btnAccept->click();
            }
        });
        w()->mpSetupParameters->trigger();
        const QList<MsgBox::Record> boxes = MsgBox::takeRecords();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, MsgBox::StandardError);
        // The error text is the settings writer's English message with the full path, ending with
        // a full stop.
        QCOMPARE(boxes[0].text, "Unable to write to " + m_inst->iniPath() + ".");
        QVERIFY(m_app->context.operatorSettings->SoundOn); // the flags stay as they were
    }
};

SCALES_GUI_TEST_MAIN(TestCatalogueWindow)
#include "TestCatalogueWindow.moc"
