#pragma once

#include <QDialog>

struct AppContext;

// The reports window: a summary of the weighing journal per product and a detail list of one
// product's weighings over a period, with soft delete and restore of journal rows and printing.
class TfrmReport : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmReport(AppContext& context, QWidget* parent = nullptr);
    ~TfrmReport() override;

private:
    AppContext& m_context;
};
