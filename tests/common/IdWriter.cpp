/*
 * Opens a connection named "acMain" on the given string, then writes rows through either the
 * product store or the weighing journal. It prints one line per id on stdout. Any AppError from
 * opening or from a statement ends the run with code 2 and the message on stderr.
 */
#include "tests/common/IdWriter.h"

#include "app/AppError.h"
#include "catalogue/ProductStore.h"
#include "data/Database.h"
#include "weighing/ProtocolJournal.h"

#include <QDate>

#include <cstdio>

int writeIds(const QString& mode, const QString& connectionString, int writer, int rows)
{
    try {
        Database db(QStringLiteral("acMain"));
        db.setConnectionString(connectionString);
        db.open();
        if (mode == QLatin1String("products")) {
            for (int i = 1; i <= rows; ++i) {
                ProductFields row;
                // The writer number prefixes a five-digit counter, so copies never clash on codes:
                // writer 3, row 12 gives "300012".
                row.PROD_CODE = QStringLiteral("%1%2").arg(writer).arg(i, 5, 10, QLatin1Char('0'));
                row.PROD_NAME = QStringLiteral("Товар %1").arg(row.PROD_CODE);
                row.PROD_UW_R = QStringLiteral("1.5");
                row.PROD_UW_S = QStringLiteral("1.5");
                row.PROD_UWACC = 0.005;
                row.PROD_PACKW = 0.0;
                row.PROD_WLPAR = 0;
                row.PROD_WHPAR = 0;
                const qint64 id = ProductStore::WriteProduct(db, row, true);
                std::printf("product %lld %s\n", id, qPrintable(row.PROD_CODE));
                // Flushing after each line lets a parent reading the pipe see each id as soon as
                // it is written, even if the process dies later.
                std::fflush(stdout);
            }
            return 0;
        }
        ProtocolJournal journal(db);
        journal.open();
        for (int i = 1; i <= rows; ++i) {
            ProtocolJournal::Row row;
            // Every row of one writer carries the same code, zero-padded to six digits: writer 3
            // gives "000003".
            row.ProdCode = QStringLiteral("%1").arg(writer, 6, 10, QLatin1Char('0'));
            row.OperDate = QDate(2026, 12, 12);
            row.OperTime = QStringLiteral("10:00:00");
            row.WeightTot = 0.5;
            row.WeightUR = QStringLiteral("0.125");
            row.WeightUS = QStringLiteral("0.125");
            // Quant is the row counter, so each row of a writer stays distinguishable.
            row.Quant = i;
            row.WeightAcc = 0.0005;
            row.OperType = 2;
            const int id = journal.insert(row);
            std::printf("written %d\n", id);
            // Rows 7, 14, 21 and so on are cancelled right after their insert.
            if (i % 7 == 0) {
                journal.cancel(id);
                std::printf("cancelled %d\n", id);
            }
            std::fflush(stdout);
        }
    } catch (const AppError& e) {
        std::fprintf(stderr, "writer %d: %s\n", writer, qPrintable(e.message()));
        return 2;
    }
    return 0;
}
