#pragma once

#include <QString>
#include <QStringList>

// The statements of the reports window. The two result queries are held as lists of lines,
// because line 7 of each says whether deleted journal rows are left out, and the window
// rewrites that line on every run.
namespace ReportStatements {

QStringList sumReportLines();
QStringList detReportLines();

// Rewrites line 7 (index 6): its condition when only active rows are wanted, else empty.
void setActiveOnly(QStringList& lines, bool activeOnly, bool summary);

// The text a list of lines runs as: each line followed by a carriage return and line feed.
QString text(const QStringList& lines);

QString products();
QString sumUpd(); // comSumUpd, with a final line break
QString detUpd(); // comDetUpd, without one

} // namespace ReportStatements
