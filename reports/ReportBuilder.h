#pragma once

#include "reports/PreparedReport.h"
#include "reports/ReportDataset.h"
#include "reports/ReportExpression.h"
#include "reports/ReportTemplate.h"

#include <QFontMetricsF>
#include <QHash>
#include <QSet>
#include <memory>

// Lays a definition out over pages: evaluates each band's texts for each row, lets data bands
// grow to their content and starts a new page when a band no longer fits. It is also the
// context its expressions read variables, fields and aggregates from.
class ReportBuilder : public ExprContext
{
public:
    ReportBuilder(const ReportTemplate& definition,
                  const std::vector<ReportVariable>& variables,
                  const QHash<QString, const ReportDataset*>& datasets);

    PreparedReport build();

    QVariant variable(const QString& name) const override;
    QVariant field(const QString& dataset, const QString& field) const override;
    QVariant aggregate(const ExprNode& node) const override;

private:
    struct Aggregate
    {
        int counted = 0;
        int values = 0;
        double sum = 0;
        __int128 wholeSum = 0; // exact for any number of 64-bit rows
        bool integral = true;
        QVariant min;
        QVariant max;
    };

    void check() const;
    void checkNode(const ExprNode& node, QSet<QString>& seenVariables) const;
    void layout(int totalPages);
    void newPage();
    void placeBand(const ReportBand& band, int row);
    void placePageBands();
    QString evaluateText(const ReportTextObject& object) const;
    double neededHeight(const ReportTextObject& object, const QString& text) const;
    ReportFont fittedFont(const ReportTextObject& object, const QString& text) const;
    double advance(const ReportTextObject& object, const QString& text) const;
    double stretchObjects(const ReportBand& band, const std::vector<QString>& texts, std::vector<QRectF>& rects) const;
    const ReportBand* dataBand(const QString& name) const;
    const ReportDataset* dataset(const QString& name) const;
    const QFontMetricsF& metrics(const ReportFont& font) const;

    const ReportTemplate& m_template;
    QHash<QString, QString> m_variables; // lower-case name -> expression
    QHash<QString, const ReportDataset*> m_datasets;
    mutable QHash<QString, ExprPtr> m_variableExprs;
    mutable QSet<QString> m_evaluating;
    mutable QHash<QString, int> m_currentRow; // lower-case dataset name -> row
    mutable QHash<const ExprNode*, Aggregate> m_aggregates;
    QHash<QString, int> m_printed; // lower-case band name -> rows printed
    mutable QHash<QString, std::shared_ptr<QFontMetricsF>> m_metrics;
    mutable QHash<const ReportTextObject*, std::pair<QString, double>> m_advances;
    bool m_measure = false;

    PreparedReport m_result;
    int m_page = 0;
    int m_totalPages = 0;
    double m_y = 0;
    double m_pageTop = 0;
    double m_bottom = 0;
    const ReportBand* m_repeatHeader = nullptr;
};
