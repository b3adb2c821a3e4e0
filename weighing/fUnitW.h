#pragma once

#include <QDialog>

struct AppContext;

// The piece-mass dialog "Получение массы штуки".
class TfrmUnitW : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmUnitW(AppContext& context, QWidget* parent = nullptr);

private:
    AppContext& m_context;
};
