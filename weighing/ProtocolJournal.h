#pragma once

#include <QDate>
#include <QSet>
#include <QString>
#include <QTime>

class Database;
class SnapshotModel;

// The weighing window's statements on Protocol.DBF and its allocation of LOG_ID.
//
// LOG_ID has no unique index behind it: the window counts from max(LOG_ID) + 1 taken when it
// opens. Another program may append rows meanwhile, so each insert reads the maximum again and
// takes the larger of it + 1 and the window's counter; the read and the append run as one step
// under the table's write lock, so two programs never give two rows one id.
class ProtocolJournal
{
public:
    static const QString qryTempSql;
    static const QString qryProtocolSql;
    static const QString comInsProtSql;
    static const QString comUpdProtSql;

    struct Row
    {
        QString ProdCode;
        QDate OperDate;
        QString OperTime; // "hh:nn:ss"
        double WeightTot = 0; // kilograms
        QString WeightUR; // piece mass for the scale
        QString WeightUS; // piece mass as shown
        qint64 Quant = 0;
        double WeightAcc = 0;
        int OperType = 2;
    };

    explicit ProtocolJournal(Database& database);

    // max(LOG_ID) of the table; 0 when it is empty.
    int maxLogId();

    // Starts a new opening: the counter becomes max(LOG_ID) + 1 and the list's first id with it.
    void open();
    int nextLogId() const { return m_nextLogId; }

    // Inserts the row and returns the LOG_ID it got; the counter moves past it. Throws AppError
    // when the row could not be written (nothing is then counted as written).
    int insert(const Row& row);

    // Marks the row cancelled (IS_CANCEL = 1); the row stays in the table.
    void cancel(int logId);

    // Reloads the list: the rows this opening wrote that are not cancelled, newest first. Rows
    // that another program appended meanwhile are left out, so the operator never cancels one.
    void load(SnapshotModel& list);

    // The current time as "hh:nn:ss" with the system's time separator.
    static QString timeText(const QTime& time);

private:
    Database& m_database;
    int m_nextLogId = 1;
    int m_firstLogId = 1;
    QSet<int> m_written;
};
