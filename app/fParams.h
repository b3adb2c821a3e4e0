#pragma once

#include "app/OperatorSettings.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QPushButton;
struct AppContext;

// The operator settings dialog "Параметры": four switches, "Принять" and "Отменить". It has
// no logic of its own: it shows the switches it is given and hands them back as ticked.
class TfrmParams : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmParams(AppContext& context, QWidget* parent = nullptr);

    // Shows the dialog modally with the boxes ticked as `current` has them. Accepted, it gives the
    // switches as the boxes were left; cancelled, nothing.
    std::optional<OperatorSettings> edit(const OperatorSettings& current);

    QCheckBox* chkSound = nullptr;
    QCheckBox* chkEditProd = nullptr;
    QCheckBox* chkEditWeight = nullptr;
    QCheckBox* chkEditCOM = nullptr;
    QPushButton* btnAccept = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    AppContext& m_context;
};
