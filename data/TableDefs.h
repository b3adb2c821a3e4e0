#pragma once

#include "data/DbfFile.h"

#include <QString>
#include <QStringList>
#include <vector>

// The field definitions of the two tables, as a fresh installation gets them. The program reads
// any files whose fields have these names; the widths here hold the ranges the program writes:
// product names of up to 150 characters, counts beyond 999999, masses with four decimals and
// accuracies with five.
namespace TableDefs {

QString productsFileName(); // "Products.DBF"
QString protocolFileName(); // "Protocol.DBF"
std::vector<DbfField> productsFields();
std::vector<DbfField> protocolFields();

// What the program's statements need of a table's fields, field by field: each must exist with a
// kind that holds its values (a whole number, a number with a fraction, text, a date). Widths are
// left to the installation, except that a code takes 6 characters, a time 8, and masses in
// kilograms keep at least three decimals. Empty when the fields serve; otherwise one text naming
// the file (shownPath), each unfit field, the kind found and the kind needed.
QString unfitFieldsMessage(const QString& tableName, const QString& shownPath, const std::vector<DbfField>& fields);
// The fields of tableName ("Products.DBF", "Protocol.DBF") whose absence unfitFieldsMessage reports.
QStringList missingFields(const QString& tableName, const std::vector<DbfField>& fields);

// Creates an empty Products.DBF and Protocol.DBF in folder (made when missing). Throws AppError
// naming the file when one exists already (nothing is overwritten) or cannot be written.
void createEmptyTables(const QString& folder);

} // namespace TableDefs
