/*
 * Builds the composite grid: a table view with the row indicator as its vertical header and a
 * column delegate, the band strip above it, and the footer and navigator below. A column fitter is
 * shared by the view, the footer and the bands. setModel wires the model and selection signals to
 * followCurrent, which keeps the indicator's current row and the navigator in step. setLayout
 * picks and orders the shown columns and hands their widths to the fitter.
 */
#include "widgets/BandedGrid.h"

#include "widgets/ColumnDelegate.h"
#include "widgets/ColumnFitter.h"
#include "widgets/GridFooter.h"
#include "widgets/GridNavigator.h"
#include "widgets/RowIndicatorHeader.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QVBoxLayout>

BandedGrid::BandedGrid(QWidget* parent) : QWidget(parent)
{
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("gridView"));
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSortingEnabled(false);
    m_view->setWordWrap(false);
    m_view->setAlternatingRowColors(false);
    m_view->setTabKeyNavigation(false);
    m_indicator = new RowIndicatorHeader(m_view);
    m_view->setVerticalHeader(m_indicator);
    // Rows are the font's line height plus 6 pixels; a 16-pixel line gives 22-pixel rows.
    m_indicator->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    QHeaderView* header = m_view->horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    m_delegate = new ColumnDelegate(m_view);
    m_view->setItemDelegate(m_delegate);

    m_bands = new BandHeader(m_view, this);
    m_footer = new GridFooter(m_view, this);
    m_navigator = new GridNavigator(m_view, this);
    // The fitter is made after the footer and bands because it takes both; its constructor parents
    // it to the view.
    m_fitter = new ColumnFitter(m_view, m_footer, m_bands);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bands);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    layout->addWidget(m_navigator);

    connect(m_view, &QTableView::doubleClicked, this, &BandedGrid::cellDoubleClicked);
}

void BandedGrid::setModel(QAbstractItemModel* model)
{
    m_view->setModel(model);
    // The view's setModel creates a new selection model, so its currentChanged can only be
    // connected after that call.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, &BandedGrid::followCurrent);
    // Resets, layout changes and inserted or removed rows can move or drop the current row, so
    // each of them re-syncs the indicator and the navigator.
    connect(model, &QAbstractItemModel::modelReset, this, &BandedGrid::followCurrent);
    connect(model, &QAbstractItemModel::layoutChanged, this, &BandedGrid::followCurrent);
    connect(model, &QAbstractItemModel::rowsInserted, this, &BandedGrid::followCurrent);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &BandedGrid::followCurrent);
    // Re-attach the summaries to the new model.
    m_footer->clearSummaries();
    // refit makes the fitter watch the new model and measure its rows before widths are applied.
    m_fitter->refit();
    followCurrent();
}

void BandedGrid::setLayout(const QList<Column>& columns, const QList<BandHeader::Band>& bands)
{
    QAbstractItemModel* model = m_view->model();
    QHeaderView* header = m_view->horizontalHeader();
    // With no model there are no columns, so every entry is skipped and only the bands are set.
    const int count = model ? model->columnCount() : 0;
    // Every column starts hidden; only those listed are shown again.
    for (int c = 0; c < count; ++c)
        m_view->setColumnHidden(c, true);
    for (int i = 0; i < columns.size(); ++i) {
        const Column& column = columns.at(i);
        if (column.column < 0 || column.column >= count)
            continue;
        m_view->setColumnHidden(column.column, false);
        // Moving each listed column to visual position i in turn builds the given order: columns
        // 0, 1, 2 listed as 2, 0 become 2, 0, 1 after 2 moves to position 0 and 0 to position 1.
        header->moveSection(header->visualIndex(column.column), i);
        if (model)
            model->setHeaderData(column.column, Qt::Horizontal, column.header);
        // The minimum is only the floor; the refit below measures the cells of the columns now
        // shown, since hidden ones are skipped.
        m_fitter->setMinimumWidth(column.column, column.width);
    }
    m_bands->setBands(bands);
    m_fitter->refit();
}

void BandedGrid::followCurrent()
{
    const QModelIndex current = m_view->currentIndex();
    // -1 when there is no current index, as after a reset or on an empty model.
    m_indicator->setCurrentRow(current.isValid() ? current.row() : -1);
    m_navigator->refresh();
}
