#include "catalogue/fProducts.h"

#include "app/AppContext.h"
#include "app/AppError.h"
#include "app/AppExceptionHook.h"
#include "app/MsgBox.h"
#include "app/MyStrLib.h"
#include "app/OperatorSettings.h"
#include "catalogue/ProductStore.h"
#include "catalogue/ProductValidation.h"
#include "data/Database.h"
#include "data/SnapshotModel.h"
#include "weighing/AcquiredPieceMass.h"
#include "weighing/fUnitW.h"
#include "widgets/CommandButton.h"
#include "widgets/KeyPreview.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Typed characters the code input takes: digits, and control characters and the blank.
bool codeAccepts(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c < QLatin1Char('!');
}

// The piece-mass input takes the system's decimal separator as well.
bool pieceMassAccepts(QChar c)
{
    return codeAccepts(c) || c == decimalSeparator();
}

} // namespace

TfrmProducts::TfrmProducts(AppContext& context, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
    , m_context(context)
{
    setObjectName(QStringLiteral("frmProducts"));
    setWindowTitle(QStringLiteral("Редактирование справочника товаров"));
    // The dialog is laid out for an 8-point sans-serif font.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    auto* fields = new QGridLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(0);
    int rowIndex = 0;
    const auto input = [&](QLabel*& label, QLineEdit*& edit, const char* name, const QString& caption) {
        label = new QLabel(caption, this);
        // A long caption takes a second line of its row rather than widening the dialog.
        label->setWordWrap(true);
        edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setFixedWidth(189);
        edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setBuddy(edit);
        fields->addWidget(label, rowIndex, 0);
        fields->addWidget(edit, rowIndex, 1, Qt::AlignRight);
        fields->setRowMinimumHeight(rowIndex, 28);
        ++rowIndex;
    };
    input(lblCode, dbeCode, "dbeCode", QStringLiteral("Код товара:"));
    input(lblName, dbeName, "dbeName", QStringLiteral("Наименование товара:"));
    input(lblUWeight, dbeUWeight, "dbeUWeight", QStringLiteral("Масса штуки, г:"));
    input(lblTWeight, dbeTWeight, "dbeTWeight", QStringLiteral("Масса тары, кг:"));
    input(lblLParam, dbeLParam, "dbeLParam", QStringLiteral("Нижний уровень компаратора, шт:"));
    input(lblHParam, dbeHParam, "dbeHParam", QStringLiteral("Верхний уровень компаратора, шт:"));
    fields->setColumnStretch(0, 1);

    btnGetUWeight = makeButton(QStringLiteral("Получить массу штуки (F6)"), QStringLiteral("btnGetUWeight"), this);
    btnApply = new QPushButton(QStringLiteral("Принять (F2)"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setDefault(true);
    btnCancel = makeButton(QStringLiteral("Отменить (Esc)"), QStringLiteral("btnCancel"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnGetUWeight);
    buttons->addStretch();
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    setFixedSize(QSize(384, 206).expandedTo(layout->totalMinimumSize()));

    connect(dbeCode, &QLineEdit::textChanged, this, [this](const QString& text) { m_row.PROD_CODE = text; });
    connect(dbeName, &QLineEdit::textChanged, this, [this](const QString& text) { m_row.PROD_NAME = text; });
    connect(dbeUWeight, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_row.PROD_UW_S = text;
        // Whatever changes the text, typed or set here, the acquired values no longer hold.
        AcquiredRaw.clear();
        AcquiredAccuracy = 0;
    });
    connect(btnGetUWeight, &QPushButton::clicked, this, [this] { runGuarded([this] { btnGetUWeightClick(); }); });
    connect(btnApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    for (QLineEdit* edit : {dbeCode, dbeUWeight, dbeTWeight, dbeLParam, dbeHParam})
        edit->installEventFilter(this);
    m_keyPreview = new KeyPreview(this, [this](QKeyEvent* key) { runGuarded([this, key] { FormKeyDown(key); }); });
}

TfrmProducts::~TfrmProducts() = default;

int TfrmProducts::EditProduct(bool IsNew)
{
    m_isNew = IsNew;
    OldCode.clear();
    if (IsNew) {
        m_listRow = -1;
        m_row = ProductFields();
    } else {
        const int row = m_context.currentProductRow ? m_context.currentProductRow() : -1;
        if (!m_context.qryProducts || row < 0)
            return Rejected;
        m_listRow = row;
        m_row = ProductFields::fromSnapshot(*m_context.qryProducts, row);
        m_stored = m_row;
        OldCode = m_row.PROD_CODE;
    }
    limitInputsToFields();
    showRow();

    const bool weightAllowed = m_context.operatorSettings && m_context.operatorSettings->EditWeightAllowed;
    dbeUWeight->setEnabled(weightAllowed);
    btnGetUWeight->setEnabled(weightAllowed);
    dbeCode->setFocus();
    AcquiredRaw.clear();
    AcquiredAccuracy = 0;
    return exec();
}

void TfrmProducts::limitInputsToFields()
{
    // An older catalogue may hold narrower text fields than a fresh one: what does not fit its
    // field cannot be typed at all, rather than be refused on saving.
    const QList<QPair<QLineEdit*, QByteArray>> inputs = {
        {dbeCode, "PROD_CODE"}, {dbeName, "PROD_NAME"}, {dbeUWeight, "PROD_UW_S"}};
    for (const auto& [edit, field] : inputs) {
        const int width = m_context.acMain ? m_context.acMain->fieldWidth(QStringLiteral("Products.DBF"), field) : -1;
        edit->setMaxLength(width > 0 ? width : 32767);
    }
}

void TfrmProducts::showRow()
{
    const auto put = [](QLineEdit* edit, const QString& text) {
        if (edit->text() != text)
            edit->setText(text);
    };
    put(dbeCode, m_row.PROD_CODE);
    put(dbeName, m_row.PROD_NAME);
    put(dbeUWeight, m_row.PROD_UW_S);
    put(dbeTWeight, numericTextForm(m_row.PROD_PACKW));
    put(dbeLParam, numericTextForm(m_row.PROD_WLPAR));
    put(dbeHParam, numericTextForm(m_row.PROD_WHPAR));
}

QVariant* TfrmProducts::columnOf(QLineEdit* edit)
{
    if (edit == dbeTWeight)
        return &m_row.PROD_PACKW;
    if (edit == dbeLParam)
        return &m_row.PROD_WLPAR;
    if (edit == dbeHParam)
        return &m_row.PROD_WHPAR;
    return nullptr;
}

void TfrmProducts::commitNumber(QLineEdit* edit, QVariant& column)
{
    const QString text = edit->text();
    if (text == numericTextForm(column))
        return;
    if (text.trimmed().isEmpty()) {
        column = QVariant();
        return;
    }
    double value = 0;
    if (!parseNumberText(text, &value))
        throw AppError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid floating point value"));
    column = value;
    edit->setText(numericTextForm(column));
}

void TfrmProducts::commitNumbers()
{
    for (QLineEdit* edit : {dbeTWeight, dbeLParam, dbeHParam}) {
        try {
            commitNumber(edit, *columnOf(edit));
        } catch (const AppError&) {
            // The operator finds the refused text where he typed it.
            edit->setFocus();
            edit->selectAll();
            throw;
        }
    }
}

void TfrmProducts::setPieceMassText(const QString& text)
{
    m_row.PROD_UW_S = text;
    // A piece mass from the scale is shown whole even when the field is too narrow for it, so
    // that saving names the field instead of a cut value being kept.
    if (text.size() > dbeUWeight->maxLength())
        dbeUWeight->setMaxLength(int(text.size()));
    if (dbeUWeight->text() != text)
        dbeUWeight->setText(text);
    else {
        // Setting the same text is still a change of the piece mass.
        AcquiredRaw.clear();
        AcquiredAccuracy = 0;
    }
}

void TfrmProducts::btnGetUWeightClick()
{
    if (!m_unitW)
        return;
    AcquiredPieceMass acquired;
    if (!m_unitW->AcquirePieceMass(acquired))
        return;
    // In this order: the new text clears what an earlier acquisition left, then the new values
    // are kept until the operator changes the text.
    setPieceMassText(acquired.Shown);
    AcquiredRaw = acquired.ForScale;
    AcquiredAccuracy = acquired.Accuracy;
}

bool TfrmProducts::FormCloseQuery()
{
    m_accepting = true;
    btnApply->setFocus();
    m_accepting = false;
    try {
        commitNumbers();
    } catch (const AppError& e) {
        AppExceptionHook(e);
        return false;
    }

    Database* db = m_context.acMain;
    ProductCheck check;
    check.IsNew = m_isNew;
    check.OldCode = OldCode;
    check.AcquiredRaw = AcquiredRaw;
    check.AcquiredAccuracy = AcquiredAccuracy;
    check.HasStored = !m_isNew;
    check.StoredShown = m_stored.PROD_UW_S;
    check.StoredForScale = m_stored.PROD_UW_R;
    check.StoredAccuracy = m_stored.PROD_UWACC;
    check.codeExists = [db](const QString& code) {
        if (!db)
            throw AppError(QStringLiteral("Нет соединения с файлами данных."));
        return ProductStore::codeExists(*db, code);
    };
    QStringList messages;
    try {
        messages = validateProduct(m_row, check);
    } catch (const AppError& e) {
        showRow();
        AppExceptionHook(e);
        return false;
    }
    // The values the checks set: an emptied piece mass or tare now shows 0.
    showRow();
    if (!messages.isEmpty()) {
        // A carriage return alone starts no line in the boxes here; each message keeps its own.
        QString text = validationWarningText(messages);
        text.replace(QLatin1Char('\r'), QStringLiteral("\r\n"));
        MsgBox::show(MsgBox::Warning, text, MsgBox::Ok, this);
        return false;
    }

    ProductFields written = m_row;
    try {
        if (!db)
            throw AppError(QStringLiteral("Нет соединения с файлами данных."));
        // A new row's PROD_ID is taken by the write itself, under the table's lock.
        const qint64 id = ProductStore::WriteProduct(*db, written, m_isNew);
        if (m_isNew)
            written.PROD_ID = id;
    } catch (const AppError& e) {
        // Nothing was written and nothing is posted: the dialog stays open on the edited row.
        AppExceptionHook(e);
        return false;
    }
    m_row = written;
    postRow();
    return true;
}

void TfrmProducts::postRow()
{
    SnapshotModel* list = m_context.qryProducts;
    if (!list)
        return;
    // The list holds the values as a fresh read of the table gives them.
    ProductFields posted = m_row;
    double number = 0;
    if (numericValue(posted.PROD_ID, &number))
        posted.PROD_ID = qint64(std::llround(number));
    if (numericValue(posted.PROD_UWACC, &number))
        posted.PROD_UWACC = number;
    if (numericValue(posted.PROD_PACKW, &number))
        posted.PROD_PACKW = number;
    if (numericValue(posted.PROD_WLPAR, &number))
        posted.PROD_WLPAR = qint64(std::llround(number));
    if (numericValue(posted.PROD_WHPAR, &number))
        posted.PROD_WHPAR = qint64(std::llround(number));
    if (m_isNew) {
        const int row = list->appendRow(posted.snapshotValues(*list));
        if (m_context.setCurrentProductRow)
            m_context.setCurrentProductRow(row);
    } else {
        posted.toSnapshot(*list, m_listRow);
        if (m_context.setCurrentProductRow)
            m_context.setCurrentProductRow(m_listRow);
    }
}

void TfrmProducts::done(int result)
{
    if (result == Accepted && !FormCloseQuery())
        return;
    // A cancelled row was never posted: the list keeps it as it was.
    QDialog::done(result);
}

void TfrmProducts::FormKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2:
        btnApply->click();
        break;
    case Qt::Key_F6:
        // Also when the button is disabled: the key does not look at the setting.
        btnGetUWeightClick();
        break;
    default:
        break;
    }
}

bool TfrmProducts::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == dbeCode || watched == dbeUWeight)) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        for (QChar c : typed) {
            if (watched == dbeCode ? !codeAccepts(c) : !pieceMassAccepts(c))
                return true; // discarded
        }
    }
    if (event->type() == QEvent::FocusOut && !m_accepting) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        QVariant* column = edit ? columnOf(edit) : nullptr;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        QWidget* next = QApplication::focusWidget();
        // Accepting converts the text itself, and cancelling discards it; a box or another
        // window taking the focus is no leaving of the input.
        if (column && isVisible() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
            && next != btnApply && next != btnCancel) {
            runGuarded([this, edit, column] { commitNumber(edit, *column); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmProducts::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
