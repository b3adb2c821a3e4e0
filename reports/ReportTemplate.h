#pragma once

#include "reports/DisplayFormat.h"
#include "reports/ReportExpression.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

// Template units are screen pixels at 96 per inch, measured from the top left corner of the
// printable area (inside the margins); page sizes and margins are in millimetres.
namespace ReportUnits {
constexpr double PerInch = 96.0;
constexpr double PerMm = PerInch / 25.4;
} // namespace ReportUnits

struct ReportFont
{
    QString family = QStringLiteral("Arial");
    int pixelSize = 13;
    bool bold = false;
    bool italic = false;
};

enum ReportFrame { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

// One text object: a rectangle of its band with a text whose [expressions] are filled in.
struct ReportTextObject
{
    QString name;
    QRectF rect; // relative to the band's top left corner
    QString text;
    ReportFont font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    int frames = 0;
    double frameWidth = 1;
    bool wordWrap = true;
    DisplayFormat format;
    CompiledText compiled;
};

// The kinds of bands and where they print:
//   reportTitle    once, at the top of the first page
//   pageHeader     at the top of every page
//   header         once, before the data rows (with repeatOnEveryPage, again on every page the rows continue on)
//   masterData     once per row of its dataset; with stretch, as high as its content needs
//   footer         once, after the data rows
//   reportSummary  once, at the end of the report
//   pageFooter     at the bottom of every page
struct ReportBand
{
    enum class Type { ReportTitle, PageHeader, Header, MasterData, Footer, ReportSummary, PageFooter };

    Type type = Type::MasterData;
    QString name;
    double height = 0;
    bool stretch = false;
    bool repeatOnEveryPage = false;
    QString dataset; // masterData only
    std::vector<ReportTextObject> objects;
};

struct ReportVariable
{
    QString name;
    QString expression; // evaluated where the variable is shown; the program sets quoted literals
    QString category;
};

struct ReportPageSetup
{
    double widthMm = 210;
    double heightMm = 297;
    double leftMm = 10;
    double topMm = 10;
    double rightMm = 10;
    double bottomMm = 10;

    double contentWidth() const { return (widthMm - leftMm - rightMm) * ReportUnits::PerMm; }
    double contentHeight() const { return (heightMm - topMm - bottomMm) * ReportUnits::PerMm; }
};

// A report definition read from a template file. The file is XML of this form:
//   <report name="...">
//     <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
//     <datasets><dataset name="rdbReport"/></datasets>
//     <variables category="Params"><variable name="DateS" value="'01.01.2005'"/></variables>
//     <band type="masterData" name="mdMain" dataset="rdbReport" height="20" stretch="true">
//       <text name="Memo1" left="4" top="0" width="104" height="20" font="Arial" size="16"
//             bold="false" halign="left" valign="top" frame="all" format="number"
//             formatString="%2.3n" decimalSeparator=".">[rdbReport."WEIGHT_TOT"]</text>
//     </band>
//   </report>
// A definition with no bands is an empty report.
struct ReportTemplate
{
    QString name;
    ReportPageSetup page;
    QStringList datasets;
    std::vector<ReportVariable> variables;
    std::vector<ReportBand> bands;

    // Reads a definition; every fault (bad XML, a wrong value, an expression that does not
    // parse, a format that cannot be used) throws ReportError naming the place.
    static ReportTemplate parse(const QByteArray& xml);
};
