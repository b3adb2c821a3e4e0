#pragma once

#include <QString>

// Puts the two tables of an existing installation into a data folder: both are copied into a
// staging folder beside the target (on the same file system), checked there through the program's
// own data layer (header against size, the fields the program uses, every row read), and only then
// renamed into place, so the target holds either its old pair or the new one. Tables in the target
// that hold rows are refused unless replace is set; they are then moved aside, not deleted.
namespace DataImport {

struct Options
{
    QString source; // the folder with Products.DBF and Protocol.DBF (any letter case)
    QString target; // the data folder the program reads
    bool replace = false;
    QString group; // a group to give the new tables when they replace none; empty: keep the caller's
};

struct Result
{
    qint64 products = 0; // records in the catalogue, deleted ones included
    qint64 protocol = 0; // records in the journal
    QString movedAside; // where the replaced pair went; empty when none was replaced
};

// The record count of a table's header, or -1 when the file cannot be read as a table header.
qint64 headerRecordCount(const QString& path);

// Throws AppError with the reason when a table is unfit or the copy fails; the target is then as it
// was.
Result run(const Options& options);

} // namespace DataImport
