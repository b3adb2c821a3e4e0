/*
 * Builds a test rig for the weighing windows, and reads dBASE tables straight from disk so tests
 * can check what the program wrote. The constructor starts the scale simulator, makes or reuses a
 * data folder and opens a connection to it, writes a settings file that names the simulator's link
 * as the port, and wires these into one AppContext. The first step that fails records its message
 * and the rest are skipped, so callers must check ok() before using any member. The helpers insert
 * rows through the same connection and keep the catalogue snapshot and its current row in step.
 */
#include "WeighingFixture.h"

#include "app/AppError.h"
#include "data/ConnectionString.h"
#include "data/TableDefs.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStringDecoder>

// An unopenable file and a file shorter than the 32-byte header both give an empty list, the same
// as a table with no records.
QList<DiskRecord> readDbfFile(const QString& path)
{
    QList<DiskRecord> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 32)
        return records;
    // Header integers are little-endian: u16 reads two bytes, and the record count at bytes 4 to 7
    // is built from four.
    const auto u16 = [&](int at) { return int(quint8(bytes[at])) | (int(quint8(bytes[at + 1])) << 8); };
    const quint32 count = quint32(quint8(bytes[4])) | (quint32(quint8(bytes[5])) << 8)
                          | (quint32(quint8(bytes[6])) << 16) | (quint32(quint8(bytes[7])) << 24);
    const int headerLength = u16(8);
    const int recordLength = u16(10);

    struct Field
    {
        QString name;
        int offset;
        int length;
    };
    QList<Field> fields;
    // Offsets start at 1 because byte 0 of each record is the deletion flag.
    int offset = 1;
    // Descriptors are 32 bytes each from byte 32, and the loop stops at the 0x0D terminator or at
    // the header length, whichever comes first.
    for (int at = 32; at + 32 <= headerLength && bytes[at] != char(0x0D); at += 32) {
        const QByteArray name = bytes.mid(at, 11);
        const int length = quint8(bytes[at + 16]);
        // The name is cut at its first NUL, or kept at all 11 bytes when it has none.
        fields << Field {
            QString::fromLatin1(name.left(name.indexOf('\0') < 0 ? 11 : name.indexOf('\0'))), offset, length};
        offset += length;
    }
    QStringDecoder cp1251("windows-1251");
    for (quint32 r = 0; r < count; ++r) {
        // Example: header length 97 and record length 40 put record 2 at 97 + 2 × 40 = 177.
        const qsizetype at = headerLength + qsizetype(r) * recordLength;
        if (at + recordLength > bytes.size())
            break; // a record the header counts but the file does not hold
        DiskRecord record;
        // Deleted records are still returned, with the flag set.
        record.deleted = bytes[at] == '*';
        for (const Field& f : fields)
            record.fields.insert(f.name, QString(cp1251.decode(bytes.mid(at + f.offset, f.length))).trimmed());
        records << record;
    }
    return records;
}

// On an early failure db, ini, exchange and products stay null, so only ok() and error() are
// meaningful then.
WeighingRig::WeighingRig(const QString& existingDataFolder)
{
    // m_owner parents the exchange and the snapshot model, and they are deleted together with it.
    m_owner = std::make_unique<QObject>();
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    QString error;
    if (!sim.Start(&error)) {
        m_error = error;
        return;
    }
    m_portLink = QDir(m_dir.path()).filePath(QStringLiteral("scale-port"));
    sim.SetLinkPath(m_portLink);

    // An existing folder gets no new tables, and since it lies outside the temporary directory it
    // is not removed along with it.
    m_dataFolder =
        existingDataFolder.isEmpty() ? QDir(m_dir.path()).filePath(QStringLiteral("Data")) : existingDataFolder;
    try {
        if (existingDataFolder.isEmpty())
            TableDefs::createEmptyTables(m_dataFolder);
        db = std::make_unique<Database>(QStringLiteral("acMain"));
        db->setConnectionString(BuildConnectionString(m_dataFolder));
        db->open();
    } catch (const AppError& e) {
        m_error = e.message();
        return;
    }

    ini = std::make_unique<IniFile>(QDir(m_dir.path()).filePath(QStringLiteral("scales.ini")));
    // The program reads this port name, so it opens the simulator's pseudo-terminal as its scale.
    ini->writeString(QStringLiteral("Connection"), QStringLiteral("COMPort"), m_portLink);
    settings.SoundOn = false;

    exchange = new FrameExchange(m_owner.get());
    products = new SnapshotModel(m_owner.get());
    reloadProducts();

    context.acMain = db.get();
    context.SettingsFile = ini.get();
    context.operatorSettings = &settings;
    context.exchange = exchange;
    context.models = &models;
    context.qryProducts = products;
    // The lambdas capture this, so the context works only while the rig lives.
    context.currentProductRow = [this] { return currentRow; };
    context.setCurrentProductRow = [this](int row) { currentRow = row; };
}

// The port is closed before m_owner deletes the exchange, and the connection is closed only after
// those objects are gone.
WeighingRig::~WeighingRig()
{
    if (exchange)
        exchange->closePort();
    m_owner.reset();
    if (db)
        db->close();
}

QString WeighingRig::protocolPath() const
{
    return QDir(m_dataFolder).filePath(TableDefs::protocolFileName());
}

QString WeighingRig::logPrefix() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("scales"));
}

void WeighingRig::addProduct(int id,
                             const QString& code,
                             const QString& name,
                             const QString& uwR,
                             const QString& uwS,
                             const QVariant& uwAcc,
                             const QVariant& packW,
                             const QVariant& wlPar,
                             const QVariant& whPar)
{
    db->exec(QStringLiteral("insert into Products.DBF (PROD_ID, PROD_CODE, PROD_NAME, PROD_UW_R, PROD_UW_S, "
                            "PROD_UWACC, PROD_PACKW, PROD_WLPAR, PROD_WHPAR) values (:PROD_ID, :PROD_CODE, "
                            ":PROD_NAME, :PROD_UW_R, :PROD_UW_S, :PROD_UWACC, :PROD_PACKW, :PROD_WLPAR, :PROD_WHPAR)"),
             {
                 {QStringLiteral("PROD_ID"), id},
                 {QStringLiteral("PROD_CODE"), code},
                 {QStringLiteral("PROD_NAME"), name},
                 {QStringLiteral("PROD_UW_R"), uwR},
                 {QStringLiteral("PROD_UW_S"), uwS},
                 {QStringLiteral("PROD_UWACC"), uwAcc},
                 {QStringLiteral("PROD_PACKW"), packW},
                 {QStringLiteral("PROD_WLPAR"), wlPar},
                 {QStringLiteral("PROD_WHPAR"), whPar},
             });
    reloadProducts();
    // Rows are sorted by PROD_ID, so the new row becomes current only when its id is the highest;
    // an id of 0 is filtered out, and the previous last row stays current.
    currentRow = products->rowCount() - 1;
}

void WeighingRig::addExampleProduct(const QVariant& tare)
{
    // Built with the system separator, the unit-weight texts read "12,345" under a comma locale.
    const QChar sep = QLocale::system().decimalPoint().at(0);
    addProduct(1,
               QStringLiteral("000001"),
               QStringLiteral("Болт М6"),
               QStringLiteral("12") + sep + QStringLiteral("345"),
               QStringLiteral("12") + sep + QStringLiteral("345"),
               0.0005,
               tare,
               10,
               20);
}

void WeighingRig::reloadProducts()
{
    QSqlQuery query = db->exec(QStringLiteral("select * from Products.DBF where PROD_ID <> 0 order by PROD_ID"));
    products->load(query);
    // A current row past the end moves to the last row, or to -1 on an empty list; a row still in
    // range is kept.
    if (currentRow >= products->rowCount())
        currentRow = products->rowCount() - 1;
}

void WeighingRig::addJournalRows(int from, int to, int isCancel)
{
    // The range is inclusive, and from greater than to adds nothing; the rows differ only in
    // LOG_ID.
    for (int id = from; id <= to; ++id) {
        db->exec(QStringLiteral("insert into Protocol.DBF (LOG_ID, PROD_CODE, OPER_DATE, OPER_TIME, WEIGHT_TOT, "
                                "WEIGHT_UR, WEIGHT_US, QUANT, WEIGHT_ACC, OPER_TYPE, IS_CANCEL) values (:LOG_ID, "
                                "'000009', :OPER_DATE, '10:00:00', 1.5, '1.000', '1', 1, 0.001, 1, :IS_CANCEL)"),
                 {
                     {QStringLiteral("LOG_ID"), id},
                     {QStringLiteral("OPER_DATE"), QDate(2024, 3, 1)},
                     {QStringLiteral("IS_CANCEL"), isCancel},
                 });
    }
}
