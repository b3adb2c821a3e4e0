#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A table as an independent dBASE reader sees it: python3-dbfread, which reads records up to the
// end marker whatever the header counts, as other dBASE tools do. Values are the stored text,
// trimmed; rows marked deleted are left out.
struct DbfReadResult
{
    bool ok = false;
    QString error;
    QStringList fields;
    QList<QStringList> rows;

    // The values of one column, in file order.
    QStringList column(const QString& name) const;
};

DbfReadResult readWithDbfread(const QString& path);
