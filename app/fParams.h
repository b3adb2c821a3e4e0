#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
struct AppContext;

// The operator settings dialog "Параметры": four switches, "Принять" and "Отменить". It has
// no logic of its own; the main window fills the boxes, shows it and reads them back.
class TfrmParams : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmParams(AppContext& context, QWidget* parent = nullptr);

    QCheckBox* chkSound = nullptr;
    QCheckBox* chkEditProd = nullptr;
    QCheckBox* chkEditWeight = nullptr;
    QCheckBox* chkEditCOM = nullptr;
    QPushButton* btnAccept = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    AppContext& m_context;
};
