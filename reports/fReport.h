#pragma once

#include "reports/PreparedReport.h"
#include "reports/ReportEngine.h"
#include "reports/ReportQuery.h"

#include <QDialog>
#include <functional>

struct AppContext;
class BandedGrid;
class QComboBox;
class QPushButton;
class QTabWidget;
class QWidget;
class RadioGroup;
class ReportDateEdit;
class ReportGridModel;

// The reports window: a summary of the weighing journal per product and the list of one
// product's weighings over a period of days, with soft delete and restore of journal rows
// and printing through the report templates.
class TfrmReport : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmReport(AppContext& context, QWidget* parent = nullptr);
    ~TfrmReport() override;

    // Where a prepared report goes: the preview window (which proposes the file name given when
    // saving a PDF), unless a test takes it instead.
    using ReportPresenter = std::function<void(const PreparedReport&, const QString& fileName)>;
    void setReportPresenter(ReportPresenter presenter);
    // The folder the templates are read from; by default the executable's own folder, AppFolder.
    void setTemplateFolder(const QString& folder);
    QString templateFolder() const;

    QTabWidget* pagReports;
    QWidget* tabSummary;
    QWidget* tabDetails;

    ReportDateEdit* edtDateStartS;
    ReportDateEdit* edtDateEndS;
    QPushButton* btnShowS;
    QPushButton* btnPrintS;
    RadioGroup* rgpOperTypeS;
    RadioGroup* rgpDeletedS;
    BandedGrid* dbgSumReport;
    QPushButton* btnDeleteS;
    QPushButton* btnExportS;
    QPushButton* btnQuitS;

    ReportDateEdit* edtDateStartD;
    ReportDateEdit* edtDateEndD;
    QComboBox* cbbProdCodeD;
    QComboBox* cbbProdNameD;
    QPushButton* btnShowD;
    QPushButton* btnPrintD;
    RadioGroup* rgpOperTypeD;
    RadioGroup* rgpDeletedD;
    BandedGrid* dbgDetReport;
    QPushButton* btnDeleteD;
    QPushButton* btnRestoreD;
    QPushButton* btnExportD;
    QPushButton* btnQuitP;

    ReportQuery qrySumReport;
    ReportQuery qryDetReport;
    ReportQuery qryProducts;
    ReportEngine repReport;

    ReportGridModel* dbgSumReportView;
    ReportGridModel* dbgDetReportView;

    void FormShow();
    void FormClose();
    void btnShowSClick();
    void edtDateStartSPropertiesChange();
    void btnShowDClick();
    void edtDateStartDPropertiesChange();
    void cbbProductsDPropertiesChange(QComboBox* changed);
    void btnDeleteSClick();
    void btnDeleteDClick(QPushButton* pressed);
    void btnQuitSClick();
    void btnPrintSClick();
    void btnPrintDClick();
    // Write what the tab's grid shows to CSV or XLSX; nothing when no result is shown.
    void btnExportSClick();
    void btnExportDClick();
    // The name a saved file of the tab's result is proposed under: the report, the operation,
    // the product and the period ("Суммарный отчет, Расход, 01.12.2026-14.12.2026").
    QString proposedFileName(bool summary) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildSummaryTab();
    QWidget* buildDetailsTab();
    void setUpGrids();
    void applySummaryEnabling();
    void applyDetailEnabling();
    bool periodReversed(const ReportDateEdit* start, const ReportDateEdit* end);
    bool rowSelected(const BandedGrid* grid, const ReportGridModel* model, int snapshotRow) const;
    void loadTemplate(const QString& fileName);
    void showReport(const QString& fileName);
    Database& database() const;

    AppContext& m_context;
    ReportPresenter m_presenter;
    QString m_templateFolder;
};
