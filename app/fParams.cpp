/*
 * Builds the operator settings dialog in code: four named check boxes above an Accept/Cancel row.
 * edit() fills the boxes from the switches it is given, runs the dialog modally and reads the
 * boxes back.
 */
#include "app/fParams.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfrmParams::TfrmParams(AppContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("frmParams"));
    setWindowTitle(QStringLiteral("Параметры"));
    // Fixed border, only the system menu: no resizing, no help button, no maximising.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    // The 8-point font is set on the dialog itself, so the boxes and buttons created after it
    // inherit it.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    // Each box is parented to the dialog, which owns and deletes it, and is at least 220 pixels
    // wide.
    auto make = [this](QCheckBox*& box, const char* name, const QString& caption) {
        box = new QCheckBox(caption, this);
        box->setObjectName(QLatin1String(name));
        box->setMinimumWidth(220);
    };
    make(chkSound, "chkSound", QStringLiteral("Включить звук"));
    make(chkEditProd, "chkEditProd", QStringLiteral("Разрешить редактирование товаров"));
    make(chkEditWeight, "chkEditWeight", QStringLiteral("Разрешить изменение массы штуки"));
    make(chkEditCOM, "chkEditCOM", QStringLiteral("Разрешить настройку COM-порта"));

    btnAccept = new QPushButton(QStringLiteral("Принять"), this);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    // Accept is the default button, so Enter accepts; Cancel is kept from becoming the default
    // when it has focus.
    btnAccept->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отменить"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnAccept, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* boxes = new QVBoxLayout;
    boxes->setSpacing(4);
    for (QCheckBox* box : {chkSound, chkEditProd, chkEditWeight, chkEditCOM})
        boxes->addWidget(box);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAccept);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(boxes);
    layout->addStretch();
    layout->addLayout(buttons);

    // 235 x 143 as laid out for the original font; larger system fonts get the room they need.
    setFixedSize(sizeHint().expandedTo(QSize(235, 143)));
}

std::optional<OperatorSettings> TfrmParams::edit(const OperatorSettings& current)
{
    chkSound->setChecked(current.SoundOn);
    chkEditProd->setChecked(current.EditProductAllowed);
    chkEditWeight->setChecked(current.EditWeightAllowed);
    chkEditCOM->setChecked(current.EditCOMAllowed);
    // A rejected dialog, by the button, Escape or the close box, returns before the boxes are
    // read, so the caller keeps its settings.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // All four fields are overwritten, so the defaults of a fresh OperatorSettings never reach the
    // result.
    OperatorSettings chosen;
    chosen.SoundOn = chkSound->isChecked();
    chosen.EditProductAllowed = chkEditProd->isChecked();
    chosen.EditWeightAllowed = chkEditWeight->isChecked();
    chosen.EditCOMAllowed = chkEditCOM->isChecked();
    return chosen;
}
