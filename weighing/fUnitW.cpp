/*
 * Gets the piece mass from the scale in a modal dialog. AcquirePieceMass resets the display, opens
 * the link with showReply as its reply handler, starts polling and blocks in exec(). Every 600 ms
 * tmrQueryTimer sends a parameter query. Each parameter reply shows the piece mass and asks for
 * the result, and the result's accuracy state sets the lamp to neutral, steady red, or flashing on
 * tmrFlash. Saving is checked by FormCloseQuery before closing, and FormClose stops both timers
 * and closes the link. m_polling gates every handler, so ticks and replies after closing do
 * nothing.
 */
#include "weighing/fUnitW.h"

#include "widgets/WholeText.h"

#include "app/AppContext.h"
#include "app/AppError.h"
#include "app/AppExceptionHook.h"
#include "app/MsgBox.h"
#include "scale/FrameExchange.h"
#include "scale/ScaleCommands.h"
#include "widgets/KeyPreview.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor kRed(255, 0, 0);

} // namespace

TfrmUnitW::TfrmUnitW(AppContext& context, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
    , m_link(context, FrameExchange::PieceMass)
{
    setObjectName(QStringLiteral("frmUnitW"));
    setWindowTitle(QStringLiteral("Получение массы штуки"));

    lblUnitW = new QLabel(QStringLiteral("Текущая масса штуки:"), this);
    edtUnitW = new QLineEdit(this);
    edtUnitW->setObjectName(QStringLiteral("edtUnitW"));
    edtUnitW->setReadOnly(true);
    edtUnitW->setAlignment(Qt::AlignCenter);
    QFont big = edtUnitW->font();
    big.setPixelSize(16);
    big.setBold(true);
    edtUnitW->setFont(big);
    QPalette black = edtUnitW->palette();
    black.setColor(QPalette::Text, Qt::black);
    edtUnitW->setPalette(black);
    edtUnitW->setFocusPolicy(Qt::NoFocus);

    lblAcc = new QLabel(QStringLiteral("Точность"), this);
    imgAcc = new QLabel(this);
    imgAcc->setObjectName(QStringLiteral("imgAcc"));
    imgAcc->setFixedSize(25, 25);
    imgAcc->setFrameShape(QFrame::Box);
    imgAcc->setAutoFillBackground(true);

    lblMessCaption = new QLabel(QStringLiteral("Сообщения:"), this);
    lblMess = new QLabel(this);
    lblMess->setObjectName(QStringLiteral("lblMess"));
    lblMess->setWordWrap(true);
    lblMess->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMess->setFixedSize(197, 61);
    QFont messFont = lblMess->font();
    messFont.setPixelSize(13);
    messFont.setBold(true);
    lblMess->setFont(messFont);
    QPalette red = lblMess->palette();
    red.setColor(QPalette::WindowText, kRed);
    lblMess->setPalette(red);

    btnSave = new QPushButton(QStringLiteral("Сохранить (F2)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Save is the default button, so Enter saves; Cancel is not auto-default, so Enter never picks
    // it.
    btnSave->setDefault(true);
    cxButton4 = new QPushButton(QStringLiteral("Отменить (Esc)"), this);
    cxButton4->setObjectName(QStringLiteral("cxButton4"));
    cxButton4->setAutoDefault(false);

    tmrQuery = new QTimer(this);
    tmrQuery->setObjectName(QStringLiteral("tmrQuery"));
    tmrQuery->setInterval(600);
    tmrFlash = new QTimer(this);
    tmrFlash->setObjectName(QStringLiteral("tmrFlash"));
    // The flash interval equals the poll interval, which is why showReply must not restart the
    // flashing on every reply.
    tmrFlash->setInterval(600);

    auto* grid = new QGridLayout;
    grid->addWidget(lblUnitW, 0, 0);
    grid->addWidget(edtUnitW, 1, 0);
    grid->addWidget(lblAcc, 0, 1, Qt::AlignHCenter);
    grid->addWidget(imgAcc, 1, 1, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(cxButton4);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(lblMessCaption);
    layout->addWidget(lblMess);
    layout->addStretch();
    layout->addLayout(buttons);
    // The dialog is at least 225×182.
    setFixedSize(QSize(225, 182).expandedTo(layout->sizeHint()));

    // The lamp starts in the palette's Base colour, which shows as unlit.
    setLamp(windowColour());

    connect(btnSave, &QPushButton::clicked, this, [this] { done(SaveResult); });
    connect(cxButton4, &QPushButton::clicked, this, [this] { done(CancelResult); });
    connect(tmrQuery, &QTimer::timeout, this, &TfrmUnitW::tmrQueryTimer);
    connect(tmrFlash, &QTimer::timeout, this, &TfrmUnitW::tmrFlashTimer);
    m_keyPreview = new KeyPreview(this, [this](QKeyEvent* event) { FormKeyDown(event); });
}

QColor TfrmUnitW::windowColour() const
{
    return palette().color(QPalette::Base);
}

void TfrmUnitW::setLamp(const QColor& colour)
{
    m_lampColour = colour;
    QPalette p = imgAcc->palette();
    p.setColor(QPalette::Window, colour);
    imgAcc->setPalette(p);
}

bool TfrmUnitW::AcquirePieceMass(AcquiredPieceMass& result)
{
    // The dialog is reused between calls, so each call starts with an empty field, no message, no
    // flashing and an unlit lamp.
    edtUnitW->clear();
    lblMess->clear();
    tmrFlash->stop();
    setLamp(windowColour());

    try {
        m_link.open(this, [this](int code, const QByteArray& payload, const QString& error) {
            showReply(code, payload, error);
        });
    } catch (const AppError& e) {
        // A link that cannot be opened is reported through the hook, and the dialog is never
        // shown.
        AppExceptionHook(e);
        return false;
    }

    m_polling = true;
    tmrQuery->start();
    // Any result other than Save leaves the result untouched; on Save it receives the values from
    // the last replies.
    if (exec() != SaveResult)
        return false;
    result.ForScale = m_state.PieceMassForScale;
    result.Shown = m_state.PieceMassShown;
    result.Accuracy = m_state.Accuracy;
    result.AccuracyUnits = m_state.AccuracyUnits;
    return true;
}

void TfrmUnitW::showFailure(const QString& text)
{
    edtUnitW->clear();
    WholeText::setText(lblMess, text);
}

void TfrmUnitW::tmrQueryTimer()
{
    // A tick after closing stops the timer.
    if (!m_polling) {
        tmrQuery->stop();
        return;
    }
    // The device vanished: the port is tried again on every tick, so the dialog recovers by itself.
    QString failure;
    if (!m_link.ensurePort(failure)) {
        showFailure(failure);
        return;
    }
    // Each tick sends only the parameter query; the result query follows its reply.
    m_link.send(ScaleCommands::parameterQueryRequest());
}

void TfrmUnitW::showReply(int code, const QByteArray& payload, const QString& error)
{
    if (!m_polling)
        return;
    // A reply error is recorded on the link and shown in place of the piece mass.
    if (!error.isEmpty()) {
        m_link.noteReplyError(error);
        showFailure(error);
        return;
    }
    switch (code) {
    case ScaleCommands::ParameterReplyCode: {
        const std::optional<ParameterReply> reply = ScaleCommands::decodeParameterReply(payload);
        // A payload that cannot be decoded falls through to the command error message below.
        if (!reply)
            break;
        m_state.takeParameterReply(*reply);
        edtUnitW->setText(m_state.PieceMassShown);
        lblMess->clear();
        // The pair's second half: the accuracy state of this piece mass.
        if (m_link.isOpen())
            m_link.send(ScaleCommands::resultQueryRequest());
        return;
    }
    case ScaleCommands::ResultReply: {
        const std::optional<WeighingReading> reading = ScaleCommands::decodeResultReply(payload);
        if (!reading)
            break;
        m_state.AccuracyState = reading->AccuracyState;
        // A flashing lamp keeps its rhythm while the state stays insufficient: restarting it at
        // every reply (every 600 ms, as often as it flashes) would leave it stuck on one colour.
        if (PieceMassState::lampFor(m_state.AccuracyState) == PieceMassState::Lamp::Flashing && tmrFlash->isActive())
            return;
        tmrFlash->stop();
        // The lamp is reset to unlit first, so the single toggle for SteadyRed always lands on
        // red.
        setLamp(windowColour());
        switch (PieceMassState::lampFor(m_state.AccuracyState)) {
        case PieceMassState::Lamp::Flashing:
            tmrFlash->start();
            break;
        case PieceMassState::Lamp::SteadyRed:
            tmrFlashTimer(); // one switch: the lamp turns red and stays so
            break;
        case PieceMassState::Lamp::WindowColour:
            break;
        }
        return;
    }
    default:
        break;
    }
    showFailure(QStringLiteral("Ошибка команды"));
}

void TfrmUnitW::tmrFlashTimer()
{
    // Toggles the lamp: red becomes unlit, and any other colour becomes red.
    setLamp(m_lampColour == kRed ? windowColour() : kRed);
}

bool TfrmUnitW::FormCloseQuery(int result)
{
    // Only Save is checked; Cancel, Esc and the close box always close.
    if (result != SaveResult)
        return true;
    switch (m_state.checkSave(edtUnitW->text())) {
    case PieceMassState::SaveCheck::NotDetermined:
        MsgBox::show(MsgBox::Warning, QStringLiteral("Масса штуки не определена."), MsgBox::Ok, this);
        return false;
    case PieceMassState::SaveCheck::NotANumber:
        MsgBox::show(
            MsgBox::Warning, QStringLiteral("Последняя полученная масса штуки не является числом."), MsgBox::Ok, this);
        return false;
    case PieceMassState::SaveCheck::NeedsConfirmation:
        return MsgBox::show(MsgBox::Confirmation,
                            QStringLiteral("Недостаточно точность определения массы штуки. Продолжить?"),
                            MsgBox::Ok | MsgBox::Cancel,
                            this)
               == MsgBox::Ok;
    case PieceMassState::SaveCheck::Allowed:
        return true;
    }
    // Any other check value allows the save.
    return true;
}

void TfrmUnitW::done(int result)
{
    // When the dialog is hidden or already stopped, it closes without the save check and without
    // FormClose.
    if (!isVisible() || !m_polling) {
        QDialog::done(result);
        return;
    }
    // A refused check keeps the dialog open and polling.
    if (!FormCloseQuery(result))
        return;
    QDialog::done(result);
    FormClose();
}

void TfrmUnitW::reject()
{
    done(CancelResult);
}

void TfrmUnitW::FormClose()
{
    // Clearing the flag first makes any tick or reply still arriving do nothing.
    m_polling = false;
    tmrQuery->stop();
    tmrFlash->stop();
    m_link.close(500);
}

void TfrmUnitW::FormKeyDown(QKeyEvent* event)
{
    // Only F2 is handled here; Esc reaches reject as CancelResult.
    if (event->key() == Qt::Key_F2)
        btnSave->click();
}

void TfrmUnitW::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
