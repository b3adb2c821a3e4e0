/*
 * Builds six flat tool buttons that move a table's current row and keeps their enabled state in
 * step with it. Each click computes a target row. moveTo clamps that row, makes the cell current,
 * scrolls it into view and calls refresh. refresh then enables each button by whether the row is
 * at the top or at the bottom.
 */
#include "widgets/GridNavigator.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

GridNavigator::GridNavigator(QTableView* table, QWidget* parent) : QWidget(parent), m_table(table)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->setSpacing(1);
    // Creates a button into the member pointer passed by reference, so every public btn field is
    // set once its make call returns.
    auto make = [this, layout](QToolButton*& button,
                               const char* name,
                               QStyle::StandardPixmap icon,
                               const QString& text,
                               const QString& hint) {
        button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setIcon(style()->standardIcon(icon));
        button->setText(text);
        button->setToolTip(hint);
        button->setAutoRaise(true);
        // Clicking a button leaves the keyboard focus in the table.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    };
    make(btnFirst, "btnFirst", QStyle::SP_MediaSkipBackward, QStringLiteral("|<"), QStringLiteral("Первая запись"));
    make(btnPriorPage,
         "btnPriorPage",
         QStyle::SP_MediaSeekBackward,
         QStringLiteral("<<"),
         QStringLiteral("Предыдущая страница"));
    make(btnPrior, "btnPrior", QStyle::SP_ArrowLeft, QStringLiteral("<"), QStringLiteral("Предыдущая запись"));
    make(btnNext, "btnNext", QStyle::SP_ArrowRight, QStringLiteral(">"), QStringLiteral("Следующая запись"));
    make(btnNextPage,
         "btnNextPage",
         QStyle::SP_MediaSeekForward,
         QStringLiteral(">>"),
         QStringLiteral("Следующая страница"));
    make(btnLast, "btnLast", QStyle::SP_MediaSkipForward, QStringLiteral(">|"), QStringLiteral("Последняя запись"));
    layout->addStretch();

    connect(btnFirst, &QToolButton::clicked, this, [this] { moveTo(0); });
    // With no current row, currentRow is -1 and the target goes negative; moveTo clamps it to the
    // first row.
    connect(btnPriorPage, &QToolButton::clicked, this, [this] { moveTo(currentRow() - pageRows()); });
    connect(btnPrior, &QToolButton::clicked, this, [this] { moveTo(currentRow() - 1); });
    connect(btnNext, &QToolButton::clicked, this, [this] { moveTo(currentRow() + 1); });
    connect(btnNextPage, &QToolButton::clicked, this, [this] { moveTo(currentRow() + pageRows()); });
    connect(btnLast, &QToolButton::clicked, this, [this] {
        moveTo(m_table->model() ? m_table->model()->rowCount() - 1 : -1);
    });
    refresh();
}

int GridNavigator::currentRow() const
{
    return m_table->currentIndex().isValid() ? m_table->currentIndex().row() : -1;
}

int GridNavigator::pageRows() const
{
    const int rowHeight = std::max(1, m_table->verticalHeader()->defaultSectionSize());
    // Pages by one row less than fits, and by at least 1: a 300-pixel viewport with 30-pixel rows
    // pages by 9. The default row height is kept at 1 or more so the division never divides by
    // zero.
    return std::max(1, m_table->viewport()->height() / rowHeight - 1);
}

void GridNavigator::moveTo(int row)
{
    QAbstractItemModel* model = m_table->model();
    if (!model || model->rowCount() == 0)
        return;
    row = std::clamp(row, 0, model->rowCount() - 1);
    int column = m_table->currentIndex().isValid() ? m_table->currentIndex().column() : 0;
    // Steps right past hidden columns but stops at the last column, even when that one is hidden
    // too.
    while (column < model->columnCount() - 1 && m_table->isColumnHidden(column))
        ++column;
    m_table->setCurrentIndex(model->index(row, column));
    m_table->scrollTo(model->index(row, column));
    refresh();
}

void GridNavigator::refresh()
{
    const int rows = m_table->model() ? m_table->model()->rowCount() : 0;
    const int row = currentRow();
    // No current row counts as being at the top, so with rows present only the forward buttons are
    // enabled.
    const bool atTop = rows == 0 || row <= 0;
    const bool atBottom = rows == 0 || row >= rows - 1;
    btnFirst->setEnabled(!atTop);
    btnPriorPage->setEnabled(!atTop);
    btnPrior->setEnabled(!atTop);
    btnNext->setEnabled(!atBottom);
    btnNextPage->setEnabled(!atBottom);
    btnLast->setEnabled(!atBottom);
}
