#pragma once

#include "data/DbfFile.h"

#include <QString>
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

// Creates an empty Products.DBF and Protocol.DBF in folder (made when missing). Throws AppError
// naming the file when one exists already (nothing is overwritten) or cannot be written.
void createEmptyTables(const QString& folder);

} // namespace TableDefs
