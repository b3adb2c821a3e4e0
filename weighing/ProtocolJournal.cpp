/*
 * Runs the weighing window's four statements on Protocol.DBF through Database and hands out
 * LOG_IDs. open() must come first: it sets both the counter and the first id the list reads from.
 * insert() writes rows and records each id in m_written, cancel() flags a row, and load() reads
 * from the first id on and keeps only the recorded ids. The counter, the first id and m_written
 * are the state these calls share for one opening of the window.
 */
#include "weighing/ProtocolJournal.h"

#include "data/Database.h"
#include "data/SnapshotModel.h"

#include <QLocale>
#include <QSqlQuery>

#include <algorithm>

const QString ProtocolJournal::qryTempSql = QStringLiteral("select max(LOG_ID) as MAX_LOG_ID from Protocol.DBF");

const QString ProtocolJournal::qryProtocolSql = QStringLiteral("select * from Protocol.DBF\r\n"
                                                               "where (LOG_ID >= :LOG_ID) and (IS_CANCEL = 0)\r\n"
                                                               "order by LOG_ID desc");

const QString ProtocolJournal::comInsProtSql = QStringLiteral(
    "insert into Protocol.DBF (LOG_ID, PROD_CODE, OPER_DATE, OPER_TIME, WEIGHT_TOT, WEIGHT_UR, WEIGHT_US, QUANT, "
    "WEIGHT_ACC, OPER_TYPE, IS_CANCEL)\r\n"
    "values (:LOG_ID, :PROD_CODE, :OPER_DATE, :OPER_TIME, :WEIGHT_TOT, :WEIGHT_UR, :WEIGHT_US, :QUANT, :WEIGHT_ACC, "
    ":OPER_TYPE, 0)\r\n");

const QString ProtocolJournal::comUpdProtSql = QStringLiteral("update Protocol.DBF set\r\n"
                                                              "  IS_CANCEL = 1\r\n"
                                                              "where LOG_ID = :LOG_ID\r\n");

ProtocolJournal::ProtocolJournal(Database& database) : m_database(database) { }

int ProtocolJournal::maxLogId()
{
    QSqlQuery query = m_database.exec(qryTempSql);
    // An empty table yields one row whose max is null. That, or no row at all, counts as 0, so the
    // first id becomes 1.
    if (!query.next() || query.value(0).isNull())
        return 0;
    return query.value(0).toInt();
}

void ProtocolJournal::open()
{
    // For example, with max(LOG_ID) 41 the counter and the list's first id both become 42.
    m_nextLogId = maxLogId() + 1;
    m_firstLogId = m_nextLogId;
    // Cleared so the list of a new opening shows none of the rows an earlier opening wrote.
    m_written.clear();
}

int ProtocolJournal::insert(const Row& row)
{
    // Another program may have appended rows since the window opened: the id is the larger of the
    // window's counter and max(LOG_ID) + 1, read under the table's write lock that the insert
    // keeps until it is written, so two programs never give two rows one id.
    Database::WriteTransaction transaction(m_database, QStringLiteral("Protocol.DBF"));
    // Worked case: the counter is 42, but another program has already written 42 and 43. max + 1 =
    // 44 wins, the row gets 44, and the counter moves to 45.
    const int logId = std::max(m_nextLogId, maxLogId() + 1);
    m_database.exec(comInsProtSql,
                    {
                        {QStringLiteral("LOG_ID"), logId},
                        {QStringLiteral("PROD_CODE"), row.ProdCode},
                        {QStringLiteral("OPER_DATE"), row.OperDate},
                        {QStringLiteral("OPER_TIME"), row.OperTime},
                        {QStringLiteral("WEIGHT_TOT"), row.WeightTot},
                        {QStringLiteral("WEIGHT_UR"), row.WeightUR},
                        {QStringLiteral("WEIGHT_US"), row.WeightUS},
                        {QStringLiteral("QUANT"), row.Quant},
                        {QStringLiteral("WEIGHT_ACC"), row.WeightAcc},
                        {QStringLiteral("OPER_TYPE"), row.OperType},
                    });
    transaction.commit();
    // The set and the counter change only after commit() returns, so a throw from the insert or
    // the commit leaves both as they were.
    m_written.insert(logId);
    m_nextLogId = logId + 1;
    return logId;
}

void ProtocolJournal::cancel(int logId)
{
    // The id stays in m_written; the next load() drops the row through the IS_CANCEL = 0 condition
    // of qryProtocolSql.
    m_database.exec(comUpdProtSql, {{QStringLiteral("LOG_ID"), logId}});
}

void ProtocolJournal::load(SnapshotModel& list)
{
    QSqlQuery query = m_database.exec(qryProtocolSql, {{QStringLiteral("LOG_ID"), m_firstLogId}});
    list.load(query);
    // Walks from the last row down, so removing a row never shifts the indices still to be
    // visited.
    for (int row = list.rowCount() - 1; row >= 0; --row) {
        if (!m_written.contains(list.value(row, QStringLiteral("LOG_ID")).toInt()))
            list.removeSnapshotRow(row);
    }
}

QString ProtocolJournal::timeText(const QTime& time)
{
    // The separator that the system's short time format puts after the hours.
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    QString separator = QStringLiteral(":");
    // The separator is taken from the first character after the run of h or H letters. "HH:mm"
    // gives ':' and "h.mm" gives '.'. With no h, or when the next character is a letter, a digit
    // or a quote opening a literal, ':' stays.
    const qsizetype h = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    if (h >= 0) {
        qsizetype i = h;
        while (i < format.size() && format[i].toLower() == QLatin1Char('h'))
            ++i;
        if (i < format.size() && !format[i].isLetterOrNumber() && format[i] != QLatin1Char('\''))
            separator = format[i];
    }
    // Each part is zero-padded to two digits, so 9:05:07 becomes "09", separator, "05", separator,
    // "07".
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(time.hour()) + separator + two(time.minute()) + separator + two(time.second());
}
