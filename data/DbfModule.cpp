#include "data/DbfModule.h"

#include "app/AppError.h"
#include "data/DbfScanFilter.h"
#include "data/DbfTable.h"

#include <QFile>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Costs in the planner's units (one record read in a scan = 1). A record fetched through an index
// costs more than one read in sequence, so a join drives from the table it has to scan anyway.
constexpr double kLookupCost = 10;
constexpr double kRandomRowCost = 4;

enum IndexPlan {
    PlanScan = 0,
    PlanRowid = 1,
    PlanColumn = 2, // + column number
};

struct Vtab
{
    sqlite3_vtab base;
    DbfModule* module = nullptr;
    DbfTable* table = nullptr;
};

struct Cursor
{
    sqlite3_vtab_cursor base;
    DbfTable* table = nullptr;
    bool useList = false;
    std::vector<int64_t> list;
    size_t listPos = 0;
    int64_t pos = 0;
    int64_t end = 0;
    std::vector<char> chunk;
    int64_t chunkFirst = 0;
    int64_t chunkCount = 0;
    const char* rec = nullptr;
    bool eof = true;
    std::string text;
    std::vector<DbfScanFilter> filters;
};

DbfCodec::Value toValue(sqlite3_value* v);

// The comparison a scan can check itself for a constraint, or -1.
int filterOp(const DbfTable* table, const sqlite3_index_info* info, int i)
{
    const auto& c = info->aConstraint[i];
    if (!c.usable || c.iColumn < 0)
        return -1;
    const DbfCodec::Kind kind = table->kind(c.iColumn);
    if (kind == DbfCodec::Kind::Text || kind == DbfCodec::Kind::Date) {
        const char* collation = sqlite3_vtab_collation(const_cast<sqlite3_index_info*>(info), i);
        if (collation && sqlite3_stricmp(collation, "BINARY") != 0)
            return -1;
    }
    const bool ordered =
        kind == DbfCodec::Kind::Integer || kind == DbfCodec::Kind::Real || kind == DbfCodec::Kind::Date;
    switch (c.op) {
    case SQLITE_INDEX_CONSTRAINT_EQ:
        return ordered || kind == DbfCodec::Kind::Text ? DbfScanFilter::Eq : -1;
    case SQLITE_INDEX_CONSTRAINT_GT:
        return ordered ? DbfScanFilter::Gt : -1;
    case SQLITE_INDEX_CONSTRAINT_GE:
        return ordered ? DbfScanFilter::Ge : -1;
    case SQLITE_INDEX_CONSTRAINT_LT:
        return ordered ? DbfScanFilter::Lt : -1;
    case SQLITE_INDEX_CONSTRAINT_LE:
        return ordered ? DbfScanFilter::Le : -1;
    default:
        return -1;
    }
}

void setError(sqlite3_vtab* vtab, const QString& message)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
}

DbfTable* tableOf(sqlite3_vtab* vtab)
{
    return reinterpret_cast<Vtab*>(vtab)->table;
}

QString dequote(const char* arg)
{
    QString s = QString::fromUtf8(arg).trimmed();
    if (s.size() >= 2 && (s.front() == QLatin1Char('\'') || s.front() == QLatin1Char('"')) && s.back() == s.front()) {
        const QChar q = s.front();
        s = s.mid(1, s.size() - 2);
        s.replace(QString(2, q), QString(q));
    }
    return s;
}

int connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err)
{
    if (argc < 4) {
        *err = sqlite3_mprintf("%s", "dbf: the file name is missing");
        return SQLITE_ERROR;
    }
    const QString schema = QString::fromUtf8(argv[1]);
    const QString path = dequote(argv[3]);
    bool readOnly = false;
    for (int i = 4; i < argc; ++i)
        readOnly = readOnly || dequote(argv[i]).compare(QLatin1String("readonly"), Qt::CaseInsensitive) == 0;

    DbfTable* table = nullptr;
    try {
        table = new DbfTable(path, !readOnly);
    } catch (const AppError& e) {
        *err = sqlite3_mprintf("%s", e.message().toUtf8().constData());
        return SQLITE_ERROR;
    }

    std::string ddl = "CREATE TABLE x(";
    for (int c = 0; c < table->columnCount(); ++c) {
        if (c)
            ddl += ", ";
        ddl += '"';
        for (char ch : table->field(c).name) {
            if (ch == '"')
                ddl += '"';
            ddl += ch;
        }
        ddl += "\" ";
        ddl += DbfCodec::sqlType(table->kind(c));
    }
    ddl += ")";
    const int rc = sqlite3_declare_vtab(db, ddl.c_str());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s: %s", QFile::encodeName(path).constData(), sqlite3_errmsg(db));
        delete table;
        return rc;
    }

    auto* vtab = new Vtab;
    std::memset(&vtab->base, 0, sizeof vtab->base);
    vtab->module = static_cast<DbfModule*>(aux);
    vtab->table = table;
    vtab->module->addTable(schema, table);
    *out = &vtab->base;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab* base)
{
    auto* vtab = reinterpret_cast<Vtab*>(base);
    vtab->module->removeTable(vtab->table);
    delete vtab->table;
    sqlite3_free(base->zErrMsg);
    delete vtab;
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab* base, sqlite3_index_info* info)
{
    DbfTable* table = tableOf(base);
    try {
        table->refresh();
    } catch (const AppError& e) {
        setError(base, e.message());
        return SQLITE_ERROR;
    }
    const double count = double(std::max<int64_t>(table->file().recordCount(), 1));

    int best = -1;
    double bestRows = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        if (c.iColumn < 0) { // rowid
            best = i;
            bestRows = 0;
            break;
        }
        if (!table->indexable(c.iColumn))
            continue;
        const double rows = table->estimatedRowsPerKey(c.iColumn);
        if (rows > count / 10) // hardly selective: a scan does better
            continue;
        if (best < 0 || rows < bestRows) {
            best = i;
            bestRows = rows;
        }
    }

    // SQLite does not scale a virtual table's row estimate by the conditions it checks itself, so
    // the estimate of rows passed on to the rest of the plan takes them into account here: the
    // key statistics for "=", a quarter for each range bound.
    double selectivity = 1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.iColumn < 0 || i == best)
            continue;
        switch (c.op) {
        case SQLITE_INDEX_CONSTRAINT_EQ: {
            const auto kind = table->kind(c.iColumn);
            const bool keyed = kind == DbfCodec::Kind::Text || kind == DbfCodec::Kind::Integer
                               || kind == DbfCodec::Kind::Real || kind == DbfCodec::Kind::Date;
            selectivity *= keyed ? std::min(1.0, table->estimatedRowsPerKey(c.iColumn) / count) : 0.5;
            break;
        }
        case SQLITE_INDEX_CONSTRAINT_GT:
        case SQLITE_INDEX_CONSTRAINT_GE:
        case SQLITE_INDEX_CONSTRAINT_LT:
        case SQLITE_INDEX_CONSTRAINT_LE:
            selectivity *= 0.25;
            break;
        default:
            break;
        }
    }

    // The other comparisons go to the scan as well (SQLite still checks every row it gets).
    std::string pushed;
    int nextArg = best < 0 ? 1 : 2;
    for (int i = 0; i < info->nConstraint && nextArg <= 32; ++i) {
        const int op = i == best ? -1 : filterOp(table, info, i);
        if (op < 0)
            continue;
        info->aConstraintUsage[i].argvIndex = nextArg++;
        info->aConstraintUsage[i].omit = 0;
        pushed += std::to_string(info->aConstraint[i].iColumn) + ' ' + std::to_string(op) + ',';
    }
    if (!pushed.empty()) {
        info->idxStr = sqlite3_mprintf("%s", pushed.c_str());
        info->needToFreeIdxStr = 1;
    }

    if (best < 0) {
        info->idxNum = PlanScan;
        info->estimatedCost = count + kLookupCost;
        info->estimatedRows = sqlite3_int64(std::max(1.0, count * selectivity));
        return SQLITE_OK;
    }
    const auto& c = info->aConstraint[best];
    info->aConstraintUsage[best].argvIndex = 1;
    info->aConstraintUsage[best].omit = 0; // the index gives a superset; SQLite checks each row
    if (c.iColumn < 0) {
        info->idxNum = PlanRowid;
        info->estimatedCost = kLookupCost;
        info->estimatedRows = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    } else {
        info->idxNum = PlanColumn + c.iColumn;
        info->estimatedCost = kLookupCost + bestRows * kRandomRowCost;
        info->estimatedRows = sqlite3_int64(std::max(1.0, bestRows * selectivity));
    }
    return SQLITE_OK;
}

int openCursor(sqlite3_vtab* base, sqlite3_vtab_cursor** out)
{
    DbfTable* table = tableOf(base);
    try {
        table->refresh();
    } catch (const AppError& e) {
        setError(base, e.message());
        return SQLITE_ERROR;
    }
    auto* cur = new Cursor;
    std::memset(&cur->base, 0, sizeof cur->base);
    cur->table = table;
    *out = &cur->base;
    return SQLITE_OK;
}

int closeCursor(sqlite3_vtab_cursor* base)
{
    delete reinterpret_cast<Cursor*>(base);
    return SQLITE_OK;
}

// Makes cur->rec point at record r, reading a block of records from r on when it is not loaded.
bool load(Cursor* cur, int64_t r, bool sequential)
{
    const DbfFile& file = cur->table->file();
    const int len = file.recordLength();
    if (r >= cur->chunkFirst && r < cur->chunkFirst + cur->chunkCount) {
        cur->rec = cur->chunk.data() + (r - cur->chunkFirst) * len;
        return true;
    }
    const int64_t perChunk = sequential ? std::max<int64_t>(1, (256 * 1024) / len) : 1;
    const int64_t want = std::min(perChunk, std::max<int64_t>(1, cur->end - r));
    if (cur->chunk.size() < size_t(want * len))
        cur->chunk.resize(size_t(want * len));
    const int64_t got = file.readRecords(r, want, cur->chunk.data());
    cur->chunkFirst = r;
    cur->chunkCount = got;
    if (got <= 0)
        return false;
    cur->rec = cur->chunk.data();
    return true;
}

bool passes(const Cursor* cur)
{
    for (const DbfScanFilter& f : cur->filters) {
        if (!f.accepts(cur->rec))
            return false;
    }
    return true;
}

void advance(Cursor* cur)
{
    if (cur->useList) {
        while (cur->listPos < cur->list.size()) {
            const int64_t r = cur->list[cur->listPos];
            if (r < cur->end && load(cur, r, false) && cur->rec[0] != '*' && passes(cur)) {
                cur->pos = r;
                cur->eof = false;
                return;
            }
            ++cur->listPos;
        }
        cur->eof = true;
        return;
    }
    while (cur->pos < cur->end) {
        if (!load(cur, cur->pos, true)) {
            cur->end = cur->pos; // the file got shorter under us
            break;
        }
        if (cur->rec[0] != '*' && passes(cur)) {
            cur->eof = false;
            return;
        }
        ++cur->pos;
    }
    cur->eof = true;
}

enum class Key {
    Hash, // look the hash up
    NoMatch, // no record can be equal
    Unknown, // cannot tell from the index: scan
};

Key constraintKey(DbfTable* table, int column, sqlite3_value* v, uint64_t& hash)
{
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL)
        return Key::NoMatch;
    switch (table->kind(column)) {
    case DbfCodec::Kind::Text: {
        if (type != SQLITE_TEXT)
            return Key::Unknown;
        QByteArray bytes;
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        if (!table->file().codePage().encodeUtf8(text, size_t(sqlite3_value_bytes(v)), bytes))
            return Key::Unknown;
        hash = dbfHashBytes(bytes.constData(), bytes.size());
        return Key::Hash;
    }
    case DbfCodec::Kind::Integer:
    case DbfCodec::Kind::Real:
        if (type == SQLITE_INTEGER)
            hash = dbfHashNumber(double(sqlite3_value_int64(v)));
        else if (type == SQLITE_FLOAT)
            hash = dbfHashNumber(sqlite3_value_double(v));
        else
            return Key::Unknown;
        return Key::Hash;
    case DbfCodec::Kind::Date: {
        if (type != SQLITE_TEXT)
            return Key::Unknown;
        const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        if (sqlite3_value_bytes(v) != 10 || t[4] != '-' || t[7] != '-')
            return Key::NoMatch; // the column only ever yields "YYYY-MM-DD"
        char ymd[8];
        std::memcpy(ymd, t, 4);
        std::memcpy(ymd + 4, t + 5, 2);
        std::memcpy(ymd + 6, t + 8, 2);
        hash = dbfHashBytes(ymd, 8);
        return Key::Hash;
    }
    default:
        return Key::Unknown;
    }
}

int filter(sqlite3_vtab_cursor* base, int idxNum, const char* idxStr, int argc, sqlite3_value** argv)
{
    auto* cur = reinterpret_cast<Cursor*>(base);
    DbfTable* table = cur->table;
    cur->end = table->file().recordCount();
    cur->pos = 0;
    cur->useList = false;
    cur->list.clear();
    cur->listPos = 0;
    cur->eof = true;

    cur->filters.clear();
    const int firstFilterArg = idxNum == PlanScan ? 0 : 1;
    int pushedArgs = 0;
    for (const char* p = idxStr; p && *p;) {
        char* end = nullptr;
        const long column = std::strtol(p, &end, 10);
        const long op = std::strtol(end, &end, 10);
        if (*end != ',')
            break;
        p = end + 1;
        const int arg = firstFilterArg + pushedArgs++;
        if (arg >= argc)
            break;
        DbfScanFilter f;
        if (column >= 0 && column < table->columnCount()
            && f.init(table->field(int(column)),
                      table->kind(int(column)),
                      DbfScanFilter::Op(op),
                      toValue(argv[arg]),
                      table->file().codePage()))
            cur->filters.push_back(f);
    }
    argc = std::min(argc, 1);

    if (idxNum == PlanRowid && argc == 1) {
        cur->useList = true;
        sqlite3_value* v = argv[0];
        const int type = sqlite3_value_numeric_type(v);
        if (type == SQLITE_INTEGER)
            cur->list.push_back(sqlite3_value_int64(v) - 1);
        else if (type == SQLITE_FLOAT)
            cur->list.push_back(int64_t(sqlite3_value_double(v)) - 1);
        if (!cur->list.empty() && (cur->list[0] < 0 || cur->list[0] >= cur->end))
            cur->list.clear();
    } else if (idxNum >= PlanColumn && argc == 1) {
        const int column = idxNum - PlanColumn;
        uint64_t hash = 0;
        const Key key = constraintKey(table, column, argv[0], hash);
        if (key != Key::Unknown) {
            cur->useList = true;
            if (key == Key::Hash) {
                try {
                    table->index(column).lookup(hash, cur->list);
                } catch (const std::bad_alloc&) {
                    cur->useList = false; // no room for the index: scan instead
                }
            }
        }
    }
    advance(cur);
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* base)
{
    auto* cur = reinterpret_cast<Cursor*>(base);
    if (cur->useList)
        ++cur->listPos;
    else
        ++cur->pos;
    advance(cur);
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* base)
{
    return reinterpret_cast<Cursor*>(base)->eof;
}

int column(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int i)
{
    // An UPDATE asks for the columns it does not set with nochange: leaving them unread makes
    // xUpdate keep their bytes exactly, even when they hold something we could not parse.
    if (sqlite3_vtab_nochange(ctx))
        return SQLITE_OK;
    auto* cur = reinterpret_cast<Cursor*>(base);
    const DbfTable* table = cur->table;
    const DbfField& f = table->field(i);
    const char* p = cur->rec + f.offset;
    switch (table->kind(i)) {
    case DbfCodec::Kind::Text:
    case DbfCodec::Kind::Other: {
        if (table->kind(i) == DbfCodec::Kind::Other && std::strchr("MBGP", f.type)) {
            sqlite3_result_null(ctx); // pointers into a memo file we do not read
            break;
        }
        const int n = DbfCodec::textLength(p, f.length);
        bool ascii = true;
        for (int k = 0; k < n && ascii; ++k)
            ascii = static_cast<unsigned char>(p[k]) < 0x80;
        if (ascii) {
            sqlite3_result_text(ctx, p, n, SQLITE_TRANSIENT);
        } else {
            cur->text.clear();
            table->file().codePage().appendUtf8(p, size_t(n), cur->text);
            sqlite3_result_text(ctx, cur->text.data(), int(cur->text.size()), SQLITE_TRANSIENT);
        }
        break;
    }
    case DbfCodec::Kind::Integer:
    case DbfCodec::Kind::Real: {
        const DbfCodec::Number n = DbfCodec::readNumber(p, f.length, table->kind(i) == DbfCodec::Kind::Integer);
        if (n.type == DbfCodec::Number::Integer)
            sqlite3_result_int64(ctx, n.i);
        else if (n.type == DbfCodec::Number::Real)
            sqlite3_result_double(ctx, n.r);
        else
            sqlite3_result_null(ctx);
        break;
    }
    case DbfCodec::Kind::Date: {
        char iso[10];
        if (DbfCodec::readDate(p, f.length, iso))
            sqlite3_result_text(ctx, iso, 10, SQLITE_TRANSIENT);
        else
            sqlite3_result_null(ctx);
        break;
    }
    case DbfCodec::Kind::Logical: {
        const int v = DbfCodec::readLogical(p[0]);
        if (v < 0)
            sqlite3_result_null(ctx);
        else
            sqlite3_result_int(ctx, v);
        break;
    }
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* out)
{
    *out = reinterpret_cast<Cursor*>(base)->pos + 1;
    return SQLITE_OK;
}

DbfCodec::Value toValue(sqlite3_value* v)
{
    DbfCodec::Value value;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        value.type = DbfCodec::Value::Integer;
        value.i = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        value.type = DbfCodec::Value::Real;
        value.r = sqlite3_value_double(v);
        break;
    case SQLITE_TEXT:
        value.type = DbfCodec::Value::Text;
        value.text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        value.size = sqlite3_value_bytes(v);
        break;
    case SQLITE_BLOB:
        value.type = DbfCodec::Value::Blob;
        break;
    default:
        break;
    }
    return value;
}

int update(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64* rowidOut)
{
    DbfTable* table = tableOf(base);
    try {
        if (!table->file().isWritable()) {
            setError(base,
                     QStringLiteral("Файл данных %1 открыт только для чтения: запись невозможна.")
                         .arg(table->file().displayName()));
            return SQLITE_READONLY;
        }
        if (argc == 1) {
            table->markDeleted(sqlite3_value_int64(argv[0]) - 1);
            return SQLITE_OK;
        }
        std::vector<DbfTable::NewValue> values(size_t(table->columnCount()));
        const bool isInsert = sqlite3_value_type(argv[0]) == SQLITE_NULL;
        for (int c = 0; c < table->columnCount() && c + 2 < argc; ++c) {
            sqlite3_value* v = argv[c + 2];
            if (!isInsert && sqlite3_value_nochange(v))
                values[size_t(c)].keep = true;
            else
                values[size_t(c)].value = toValue(v);
        }
        if (isInsert) {
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL) {
                setError(
                    base,
                    QStringLiteral("Номер записи в файле данных %1 задать нельзя.").arg(table->file().displayName()));
                return SQLITE_ERROR;
            }
            *rowidOut = table->insert(values) + 1;
            return SQLITE_OK;
        }
        const sqlite3_int64 oldRowid = sqlite3_value_int64(argv[0]);
        if (sqlite3_value_type(argv[1]) != SQLITE_INTEGER || sqlite3_value_int64(argv[1]) != oldRowid) {
            setError(
                base,
                QStringLiteral("Номер записи в файле данных %1 изменить нельзя.").arg(table->file().displayName()));
            return SQLITE_ERROR;
        }
        table->update(oldRowid - 1, values);
        return SQLITE_OK;
    } catch (const AppError& e) {
        setError(base, e.message());
        return SQLITE_ERROR;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
}

int begin(sqlite3_vtab* base)
{
    try {
        tableOf(base)->begin();
    } catch (const AppError& e) {
        setError(base, e.message());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int sync(sqlite3_vtab* base)
{
    try {
        tableOf(base)->sync();
    } catch (const AppError& e) {
        setError(base, e.message());
        return SQLITE_IOERR;
    }
    return SQLITE_OK;
}

int commit(sqlite3_vtab* base)
{
    tableOf(base)->commit();
    return SQLITE_OK;
}

int rollback(sqlite3_vtab* base)
{
    tableOf(base)->rollback();
    return SQLITE_OK;
}

// No C++ exception may cross SQLite's C frames: every callback turns one into an error code and
// a message on the table.
template<typename F>
int guarded(sqlite3_vtab* vtab, F&& f)
{
    try {
        return f();
    } catch (const AppError& e) {
        setError(vtab, e.message());
        return SQLITE_ERROR;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (...) {
        setError(vtab, QStringLiteral("Внутренняя ошибка при работе с файлом данных."));
        return SQLITE_ERROR;
    }
}

int safeConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err)
{
    try {
        return connect(db, aux, argc, argv, out, err);
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (...) {
        *err = sqlite3_mprintf("%s", "dbf: internal error");
        return SQLITE_ERROR;
    }
}

const sqlite3_module kModule = {
    1, // iVersion
    safeConnect, // xCreate
    safeConnect, // xConnect
    [](sqlite3_vtab* t, sqlite3_index_info* info) { return guarded(t, [&] { return bestIndex(t, info); }); },
    disconnect, // xDisconnect
    disconnect, // xDestroy: the file stays
    [](sqlite3_vtab* t, sqlite3_vtab_cursor** c) { return guarded(t, [&] { return openCursor(t, c); }); },
    closeCursor,
    [](sqlite3_vtab_cursor* c, int idxNum, const char* idxStr, int argc, sqlite3_value** argv) {
        return guarded(c->pVtab, [&] { return filter(c, idxNum, idxStr, argc, argv); });
    },
    [](sqlite3_vtab_cursor* c) { return guarded(c->pVtab, [&] { return next(c); }); },
    eof,
    [](sqlite3_vtab_cursor* c, sqlite3_context* ctx, int i) {
        return guarded(c->pVtab, [&] { return column(c, ctx, i); });
    },
    rowid,
    [](sqlite3_vtab* t, int argc, sqlite3_value** argv, sqlite3_int64* r) {
        return guarded(t, [&] { return update(t, argc, argv, r); });
    },
    [](sqlite3_vtab* t) { return guarded(t, [&] { return begin(t); }); },
    [](sqlite3_vtab* t) { return guarded(t, [&] { return sync(t); }); },
    commit,
    [](sqlite3_vtab* t) { return guarded(t, [&] { return rollback(t); }); },
    nullptr, // xFindFunction
    nullptr, // xRename
    nullptr, // xSavepoint
    nullptr, // xRelease
    nullptr, // xRollbackTo
    nullptr, // xShadowName
};

void destroyModule(void* p)
{
    delete static_cast<DbfModule*>(p);
}

} // namespace

DbfModule* DbfModule::install(sqlite3* db)
{
    auto* module = new DbfModule;
    if (sqlite3_create_module_v2(db, "dbf", &kModule, module, destroyModule) != SQLITE_OK)
        return nullptr; // SQLite has called destroyModule already
    return module;
}

bool DbfModule::isWritable(const QString& schema) const
{
    const auto it = m_tables.find(schema.toLower());
    return it != m_tables.end() && it->second->file().isWritable();
}

void DbfModule::addTable(const QString& schema, DbfTable* table)
{
    m_tables[schema.toLower()] = table;
}

void DbfModule::removeTable(DbfTable* table)
{
    for (auto it = m_tables.begin(); it != m_tables.end();) {
        if (it->second == table)
            it = m_tables.erase(it);
        else
            ++it;
    }
}
