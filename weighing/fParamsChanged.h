#pragma once

#include <QDialog>

struct AppContext;

// The dialog "Параметры изменились", shown by the weighing window.
class TfrmParamsChanged : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmParamsChanged(AppContext& context, QWidget* parent = nullptr);

private:
    AppContext& m_context;
};
