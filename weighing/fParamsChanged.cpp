/*
 * Builds the modal question box that the weighing window shows when the scale's parameters were
 * changed by hand. Each of the three buttons ends the dialog with one of the Result codes, and the
 * caller reads that code from exec(). F2 and F4 reach FormKeyDown through a KeyPreview callback,
 * which clicks the matching button. Esc and the close box go through reject. The box re-centres
 * itself on the primary screen each time it is shown.
 */
#include "weighing/fParamsChanged.h"

#include "widgets/CommandButton.h"
#include "widgets/KeyPreview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

TfrmParamsChanged::TfrmParamsChanged(AppContext& context, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
    , m_context(context)
{
    setObjectName(QStringLiteral("frmParamsChanged"));
    setWindowTitle(QStringLiteral("Параметры изменились"));

    imgQuestion = new QLabel(this);
    imgQuestion->setObjectName(QStringLiteral("imgQuestion"));
    imgQuestion->setFixedSize(32, 32);
    // The current style's standard question icon, rendered at the label's fixed 32-pixel size.
    imgQuestion->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));

    lblText = new QLabel(QStringLiteral("   Параметры взвешивания были изменены на весах вручную.\n"
                                        "   Принять изменения или провести взвешивание нового товара?"),
                         this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    QFont font = lblText->font();
    font.setPixelSize(13);
    lblText->setFont(font);

    btnChange = makeButton(QStringLiteral("Изменить (F4)"), QStringLiteral("btnChange"), this);
    btnNew = makeButton(QStringLiteral("Новый (F2)"), QStringLiteral("btnNew"), this);
    bntCancel = makeButton(QStringLiteral("Отменить (Esc)"), QStringLiteral("bntCancel"), this);
    for (QPushButton* button : {btnChange, btnNew, bntCancel})
        button->setMinimumSize(87, 25);

    auto* top = new QHBoxLayout;
    top->addWidget(imgQuestion, 0, Qt::AlignTop);
    top->addWidget(lblText, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnChange);
    buttons->addWidget(btnNew);
    buttons->addWidget(bntCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    // The size is at least 304×149 and grows only when the layout needs more, for example with a
    // larger system font, so the text is never clipped.
    setFixedSize(QSize(304, 149).expandedTo(layout->sizeHint()));

    connect(btnChange, &QPushButton::clicked, this, [this] { done(ChangeResult); });
    connect(btnNew, &QPushButton::clicked, this, [this] { done(NewResult); });
    connect(bntCancel, &QPushButton::clicked, this, [this] { done(CancelResult); });
    // Key events reach FormKeyDown through this KeyPreview callback.
    m_keyPreview = new KeyPreview(this, [this](QKeyEvent* event) { FormKeyDown(event); });
}

void TfrmParamsChanged::FormKeyDown(QKeyEvent* event)
{
    // Any held modifier cancels the shortcut, so Shift+F4 or Ctrl+F2 pick no answer.
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    // Clicking the button, rather than calling done() here, sends the key through the same clicked
    // connection as a mouse press.
    if (event->key() == Qt::Key_F2)
        btnNew->click();
    else if (event->key() == Qt::Key_F4)
        btnChange->click();
}

void TfrmParamsChanged::reject()
{
    // QDialog's own reject would return Rejected (0), which matches no Result value; mapping it to
    // CancelResult lets callers treat Esc and the close box like the Cancel button.
    done(CancelResult);
}

void TfrmParamsChanged::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centring runs after the base showEvent on every showing; with no primary screen the window
    // keeps its position.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
