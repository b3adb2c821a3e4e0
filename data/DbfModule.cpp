#include "data/DbfModule.h"

#include "app/AppError.h"
#include "data/DbfRecordCache.h"
#include "data/DbfScanFilter.h"
#include "data/DbfTable.h"

#include <QFile>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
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
    PlanRange = 0x10000, // + column number * 4 + RangeOrder
};

enum RangeOrder {
    InFileOrder = 0,
    Ascending = 1,
    Descending = 2,
};

struct Vtab
{
    sqlite3_vtab base;
    DbfModule* module = nullptr;
    DbfTable* table = nullptr;
};

// A row waiting in an ordered range read: its key and record number.
struct Pending
{
    double key;
    int64_t record;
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

    // A scan reads stretches of records, [first, end) each: the whole table, or the runs of a
    // range index that can hold the wanted values (with nullsOnly, the runs that hold a null).
    std::vector<std::pair<int64_t, int64_t>> spans;
    size_t spanPos = 0;
    bool nullsOnly = false;
    // An ordered range read opens runs in the order of their bounds and keeps the rows of the
    // runs it opened in a heap; a row leaves when no unopened run can hold one before it.
    bool ordered = false;
    bool descending = false;
    int rangeColumn = -1;
    std::shared_ptr<const DbfRangeIndex> range;
    // The runs still to open: while the index is ordered, a stretch of its runs with a value,
    // taken from the end that comes first; else (bound, run) pairs sorted by bound.
    bool stretch = false;
    size_t stretchFirst = 0;
    size_t stretchLast = 0;
    std::vector<std::pair<double, int64_t>> runs;
    size_t runPos = 0;
    std::vector<Pending> heap;
    bool nullsFirst = false; // the rows without a value come first (ascending) or last
    int step = 0; // ordered read: 0 the first part, 1 the second, 2 done
    std::vector<char> chunk; // a scan's stretch of records
    int64_t chunkFirst = 0;
    int64_t chunkCount = 0;
    DbfRecordCache records; // records read by number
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

    auto* table = new DbfTable(path, !readOnly);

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
    table->refresh();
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

    // A sequential number column (an id) is better served by its range index: a point or a
    // range reads a run or two, the greatest value one run, and the rows come in its order. The
    // column of the ORDER BY wins, then one compared with "=", then any other compared.
    const int orderColumn = info->nOrderBy == 1 && info->aOrderBy[0].iColumn >= 0 ? info->aOrderBy[0].iColumn : -1;
    int rangeColumn = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const int column = info->aConstraint[i].iColumn;
        if (filterOp(table, info, i) < 0 || column == rangeColumn || !table->looksSequential(column))
            continue;
        const bool eq = info->aConstraint[i].op == SQLITE_INDEX_CONSTRAINT_EQ;
        if (rangeColumn < 0 || (rangeColumn != orderColumn && (column == orderColumn || eq)))
            rangeColumn = column;
    }
    if (rangeColumn < 0 && orderColumn >= 0 && table->looksSequential(orderColumn))
        rangeColumn = orderColumn;
    bool rangeEq = false;
    int rangeBounds = 0;
    for (int i = 0; i < info->nConstraint && rangeColumn >= 0; ++i) {
        if (info->aConstraint[i].iColumn != rangeColumn || filterOp(table, info, i) < 0)
            continue;
        if (info->aConstraint[i].op == SQLITE_INDEX_CONSTRAINT_EQ)
            rangeEq = true;
        else
            ++rangeBounds;
    }
    // The order is given by the read unless one value is asked for ("=" may be an IN list).
    const bool orderConsumed = rangeColumn >= 0 && rangeColumn == orderColumn && !rangeEq;
    const double rangeRead =
        rangeEq ? std::min(count, double(DbfRangeIndex::kBlock)) : count * std::pow(0.25, std::min(rangeBounds, 2));
    const bool useRange = rangeColumn >= 0 && (best < 0 || info->aConstraint[best].iColumn >= 0)
                          && (rangeEq || best < 0 || rangeRead < bestRows * kRandomRowCost);
    if (useRange)
        best = -1;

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

    // The other comparisons go to the scan as well. SQLite checks every row it gets again, but for
    // a comparison of a number field, which the scan answers exactly as SQL would.
    std::string pushed;
    int nextArg = best < 0 ? 1 : 2;
    for (int i = 0; i < info->nConstraint && nextArg <= 32; ++i) {
        const int op = i == best ? -1 : filterOp(table, info, i);
        if (op < 0)
            continue;
        info->aConstraintUsage[i].argvIndex = nextArg++;
        info->aConstraintUsage[i].omit = DbfScanFilter::exactOnNumbers(table->kind(info->aConstraint[i].iColumn));
        pushed += std::to_string(info->aConstraint[i].iColumn) + ' ' + std::to_string(op) + ',';
    }
    if (!pushed.empty()) {
        info->idxStr = sqlite3_mprintf("%s", pushed.c_str());
        info->needToFreeIdxStr = 1;
    }

    if (useRange) {
        int order = InFileOrder;
        if (orderConsumed) {
            order = info->aOrderBy[0].desc ? Descending : Ascending;
            info->orderByConsumed = 1;
        }
        info->idxNum = PlanRange + rangeColumn * 4 + order;
        info->estimatedCost = kLookupCost + rangeRead;
        info->estimatedRows = sqlite3_int64(std::max(1.0, count * selectivity));
        return SQLITE_OK;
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
    table->refresh();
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

// Makes cur->rec point at record r: from the stretch of records a scan read last when it holds
// r, else in a scan by reading the stretch from r on (up to limit), else from the cursor's blocks
// of records.
bool load(Cursor* cur, int64_t r, bool sequential, int64_t limit)
{
    const DbfFile& file = cur->table->file();
    const int len = file.recordLength();
    if (r >= cur->chunkFirst && r < cur->chunkFirst + cur->chunkCount) {
        cur->rec = cur->chunk.data() + (r - cur->chunkFirst) * len;
        return true;
    }
    if (!sequential) {
        cur->rec = r < limit ? cur->records.record(file, r, cur->table->generation()) : nullptr;
        return cur->rec != nullptr;
    }
    const int64_t perChunk = std::max<int64_t>(1, (256 * 1024) / len);
    const int64_t want = std::min(perChunk, std::max<int64_t>(1, limit - r));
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

// The next wanted record of the stretches, from cur->pos on; false at their end.
bool advanceSpans(Cursor* cur)
{
    while (cur->spanPos < cur->spans.size()) {
        const auto [first, last] = cur->spans[cur->spanPos];
        cur->pos = std::max(cur->pos, first);
        while (cur->pos < last) {
            if (!load(cur, cur->pos, true, last)) {
                cur->spanPos = cur->spans.size(); // the file got shorter under us
                return false;
            }
            double key;
            if (cur->rec[0] != '*' && passes(cur)
                && (!cur->nullsOnly || !cur->table->keyNumber(cur->rangeColumn, cur->rec, key)))
                return true;
            ++cur->pos;
        }
        ++cur->spanPos;
    }
    return false;
}

// The heap's order: its front is the row that comes next.
bool comesAfter(const Cursor* cur, const Pending& a, const Pending& b)
{
    return cur->descending ? a.key < b.key : a.key > b.key;
}

// Puts the wanted rows of one run of the range index into the heap.
void openRun(Cursor* cur, int64_t run)
{
    const int64_t first = run * DbfRangeIndex::kBlock;
    const int64_t last = std::min(first + DbfRangeIndex::kBlock, cur->end);
    for (int64_t r = first; r < last; ++r) {
        if (!load(cur, r, true, last))
            return;
        double key;
        if (cur->rec[0] != '*' && passes(cur) && cur->table->keyNumber(cur->rangeColumn, cur->rec, key)) {
            cur->heap.push_back(Pending {key, r});
            std::push_heap(cur->heap.begin(), cur->heap.end(), [cur](const Pending& a, const Pending& b) {
                return comesAfter(cur, a, b);
            });
        }
    }
}

// The run an ordered range read opens next and the bound of its values; false when none is left.
bool peekRun(const Cursor* cur, double& bound, int64_t& run)
{
    if (cur->stretch) {
        if (cur->stretchFirst >= cur->stretchLast)
            return false;
        run = cur->range->valuedBlock(cur->descending ? cur->stretchLast - 1 : cur->stretchFirst);
        bound = cur->descending ? cur->range->max(run) : cur->range->min(run);
        return true;
    }
    if (cur->runPos >= cur->runs.size())
        return false;
    bound = cur->runs[cur->runPos].first;
    run = cur->runs[cur->runPos].second;
    return true;
}

void dropRun(Cursor* cur)
{
    if (!cur->stretch)
        ++cur->runPos;
    else if (cur->descending)
        --cur->stretchLast;
    else
        ++cur->stretchFirst;
}

// The next row of an ordered range read: runs are opened while one could hold a row that comes
// before the heap's front.
bool advanceOrdered(Cursor* cur)
{
    const auto after = [cur](const Pending& a, const Pending& b) { return comesAfter(cur, a, b); };
    for (;;) {
        double bound = 0;
        int64_t run = 0;
        while (peekRun(cur, bound, run)
               && (cur->heap.empty()
                   || (cur->descending ? bound >= cur->heap.front().key : bound <= cur->heap.front().key))) {
            dropRun(cur);
            openRun(cur, run);
        }
        if (cur->heap.empty())
            return false;
        std::pop_heap(cur->heap.begin(), cur->heap.end(), after);
        const int64_t r = cur->heap.back().record;
        cur->heap.pop_back();
        // Looked at again: a write of this statement may have changed the record meanwhile.
        if (r < cur->end && load(cur, r, false, cur->end) && cur->rec[0] != '*' && passes(cur)) {
            cur->pos = r;
            return true;
        }
    }
}

// Whether an ordered range read is in its part of records without a value.
bool readingNulls(const Cursor* cur)
{
    return (cur->step == 0) == cur->nullsFirst;
}

void advance(Cursor* cur)
{
    if (cur->useList) {
        while (cur->listPos < cur->list.size()) {
            const int64_t r = cur->list[cur->listPos];
            if (r < cur->end && load(cur, r, false, cur->end) && cur->rec[0] != '*' && passes(cur)) {
                cur->pos = r;
                cur->eof = false;
                return;
            }
            ++cur->listPos;
        }
        cur->eof = true;
        return;
    }
    if (cur->ordered) {
        for (; cur->step < 2; ++cur->step, cur->pos = 0) {
            if (readingNulls(cur) ? advanceSpans(cur) : advanceOrdered(cur)) {
                cur->eof = false;
                return;
            }
        }
        cur->eof = true;
        return;
    }
    cur->eof = !advanceSpans(cur);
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
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int size = sqlite3_value_bytes(v);
        // Both code pages keep ASCII as it is, so a code (digits, as a rule) hashes as it stands.
        if (std::all_of(text, text + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            hash = dbfHashBytes(text, size);
            return Key::Hash;
        }
        QByteArray bytes;
        if (!table->file().codePage().encodeUtf8(text, size_t(size), bytes))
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

// Narrows [lo, hi] by a comparison of the range column with a value. Only numbers and null
// narrow it; SQL may convert any other value, so it leaves the range as it is.
void narrow(long op, sqlite3_value* v, double& lo, double& hi)
{
    double x = 0;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 i = sqlite3_value_int64(v);
        constexpr sqlite3_int64 exact = sqlite3_int64(1) << 53;
        if (i > exact || i < -exact)
            return;
        x = double(i);
        break;
    }
    case SQLITE_FLOAT:
        x = sqlite3_value_double(v);
        if (std::isnan(x))
            return;
        break;
    case SQLITE_NULL: // nothing compares with null
        lo = std::numeric_limits<double>::infinity();
        hi = -lo;
        return;
    default:
        return;
    }
    switch (op) {
    case DbfScanFilter::Eq:
        lo = std::max(lo, x);
        hi = std::min(hi, x);
        break;
    case DbfScanFilter::Gt:
    case DbfScanFilter::Ge:
        lo = std::max(lo, x);
        break;
    case DbfScanFilter::Lt:
    case DbfScanFilter::Le:
        hi = std::min(hi, x);
        break;
    default:
        break;
    }
}

// Adds records [first, last) to the stretches, joined to the last one when they meet.
void addSpan(std::vector<std::pair<int64_t, int64_t>>& spans, int64_t first, int64_t last)
{
    if (first >= last)
        return;
    if (!spans.empty() && spans.back().second == first)
        spans.back().second = last;
    else
        spans.emplace_back(first, last);
}

// Sets up a read through the range index of a column: the runs that can hold a value in
// [lo, hi], in file order or in the order of the values.
void startRange(Cursor* cur, int column, int order, double lo, double hi, bool bounded)
{
    cur->range = cur->table->rangeIndex(column);
    const DbfRangeIndex& index = *cur->range;
    constexpr int64_t block = DbfRangeIndex::kBlock;
    cur->rangeColumn = column;
    if (order == InFileOrder) {
        std::vector<int64_t> runs;
        index.blocksMeeting(lo, hi, runs);
        for (int64_t run : runs)
            addSpan(cur->spans, run * block, std::min(run * block + block, cur->end));
        return;
    }
    cur->ordered = true;
    cur->descending = order == Descending;
    cur->nullsFirst = !cur->descending; // SQL puts null before every number
    if (index.ordered()) {
        cur->stretch = true;
        index.valuedMeeting(lo, hi, cur->stretchFirst, cur->stretchLast);
    } else {
        std::vector<int64_t> runs;
        index.blocksMeeting(lo, hi, runs);
        cur->runs.reserve(runs.size());
        for (int64_t run : runs)
            cur->runs.emplace_back(cur->descending ? index.max(run) : index.min(run), run);
        std::sort(cur->runs.begin(), cur->runs.end(), [cur](const auto& a, const auto& b) {
            return cur->descending ? a.first > b.first : a.first < b.first;
        });
    }
    if (!bounded) {
        for (uint32_t run : index.nullBlocks())
            addSpan(cur->spans, int64_t(run) * block, std::min(int64_t(run) * block + block, cur->end));
    }
    cur->nullsOnly = true;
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
    cur->spans.clear();
    cur->spanPos = 0;
    cur->nullsOnly = false;
    cur->ordered = false;
    cur->rangeColumn = -1;
    cur->range.reset();
    cur->stretch = false;
    cur->runs.clear();
    cur->runPos = 0;
    cur->heap.clear();
    cur->step = 0;
    cur->eof = true;

    const bool range = idxNum >= PlanRange;
    const int rangeColumn = range ? (idxNum - PlanRange) / 4 : -1;
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();
    bool bounded = false;

    cur->filters.clear();
    const int firstFilterArg = idxNum == PlanScan || range ? 0 : 1;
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
        if (column == rangeColumn) {
            narrow(op, argv[arg], lo, hi);
            bounded = true;
        }
        if (column < 0 || column >= table->columnCount())
            continue;
        const DbfCodec::Kind kind = table->kind(int(column));
        DbfScanFilter f;
        bool made = false;
        if (DbfScanFilter::exactOnNumbers(kind)) {
            // SQL compares a number column with the value after giving it numeric affinity:
            // text that reads as a number is that number. The copy keeps the argument as it was.
            std::unique_ptr<sqlite3_value, void (*)(sqlite3_value*)> v(sqlite3_value_dup(argv[arg]),
                                                                       sqlite3_value_free);
            if (!v)
                throw std::bad_alloc();
            sqlite3_value_numeric_type(v.get());
            made = f.init(
                table->field(int(column)), kind, DbfScanFilter::Op(op), toValue(v.get()), table->file().codePage());
            if (!made) // SQL was told not to check it: the scan must
                throw AppError(QStringLiteral("Внутренняя ошибка при работе с файлом данных."));
        } else {
            made = f.init(
                table->field(int(column)), kind, DbfScanFilter::Op(op), toValue(argv[arg]), table->file().codePage());
        }
        if (made)
            cur->filters.push_back(f);
    }
    // The cheap and selective checks first: most records leave at the first.
    if (cur->filters.size() > 1) {
        std::stable_sort(cur->filters.begin(), cur->filters.end(), [](const DbfScanFilter& a, const DbfScanFilter& b) {
            return a.cost() < b.cost();
        });
    }
    argc = std::min(argc, 1);

    if (range) {
        startRange(cur, rangeColumn, (idxNum - PlanRange) % 4, lo, hi, bounded);
    } else if (idxNum == PlanRowid && argc == 1) {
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
    if (!range && !cur->useList)
        addSpan(cur->spans, 0, cur->end);
    advance(cur);
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* base)
{
    auto* cur = reinterpret_cast<Cursor*>(base);
    if (cur->useList)
        ++cur->listPos;
    else if (!cur->ordered || readingNulls(cur))
        ++cur->pos; // an ordered read has taken its row off the heap already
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
            setError(base,
                     QStringLiteral("Номер записи в файле данных %1 задать нельзя.").arg(table->file().displayName()));
            return SQLITE_ERROR;
        }
        *rowidOut = table->insert(values) + 1;
        return SQLITE_OK;
    }
    const sqlite3_int64 oldRowid = sqlite3_value_int64(argv[0]);
    if (sqlite3_value_type(argv[1]) != SQLITE_INTEGER || sqlite3_value_int64(argv[1]) != oldRowid) {
        setError(base,
                 QStringLiteral("Номер записи в файле данных %1 изменить нельзя.").arg(table->file().displayName()));
        return SQLITE_ERROR;
    }
    table->update(oldRowid - 1, values);
    return SQLITE_OK;
}

int begin(sqlite3_vtab* base)
{
    tableOf(base)->begin();
    return SQLITE_OK;
}

int sync(sqlite3_vtab* base)
{
    tableOf(base)->sync();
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
// a message on the table. An AppError gives `failure` (an I/O error for the sync of a write).
template<typename F>
int guarded(sqlite3_vtab* vtab, F&& f, int failure = SQLITE_ERROR)
{
    try {
        return f();
    } catch (const AppError& e) {
        setError(vtab, e.message());
        return failure;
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
    } catch (const AppError& e) {
        *err = sqlite3_mprintf("%s", e.message().toUtf8().constData());
        return SQLITE_ERROR;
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
    [](sqlite3_vtab* t) {
        return guarded(
            t, [&] { return sync(t); }, SQLITE_IOERR);
    },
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

DbfTable* DbfModule::table(const QString& schema) const
{
    const auto it = m_tables.find(schema.toLower());
    return it == m_tables.end() ? nullptr : it->second;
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
