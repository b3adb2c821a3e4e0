#pragma once

#include "app/AppForms.h"
#include "app/ModelTable.h"
#include "app/OperatorSettings.h"
#include "app/StartupPaths.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

struct AcquiredPieceMass;
class BandedGrid;
class Database;
class FrameExchange;
class IniFile;
class KeyPreview;
class ProductOrderModel;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTableView;
class QToolButton;
class RadioGroup;
class SnapshotModel;
struct AppContext;

// The main window "Номенклатура товара": the product catalogue with its search and sorting,
// the starting point of every command, and the owner of everything the windows share. Its
// creation step (FormCreate, run by the constructor) fills the AppContext.
class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    // Where the program runs from: the executable's full path (the settings file, the data
    // folder and the log prefix are found beside it) and the command-line arguments without
    // the program's own path.
    struct StartOptions
    {
        QString executablePath;
        QStringList arguments;
    };

    TfrmMain(AppContext& context, const StartOptions& options, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The windows created after this one, which its commands show. The list stays the caller's.
    void setForms(const AppForms& forms);

    // What the weighing command starts: the weighing window's StartWeighing once the windows
    // are attached. A test without a scale puts a recorder here.
    std::function<void(bool TestMode, int OperType)> StartWeighing;
    // What the piece-mass command asks: the piece-mass dialog's AcquirePieceMass.
    std::function<bool(AcquiredPieceMass& result)> AcquirePieceMass;

    // Shared state.
    std::unique_ptr<Database> acMain;
    SnapshotModel* qryProducts = nullptr;
    FrameExchange* exchange = nullptr;
    std::unique_ptr<IniFile> SettingsFile;
    ModelTable models;
    OperatorSettings settings;
    StartupPaths paths;
    bool SearchFocused = false;

    // Menu bar.
    QMenuBar* mbMain = nullptr;
    QMenu* mpGood = nullptr;
    QAction* mpGoodAdd = nullptr;
    QAction* mpGoodEdit = nullptr;
    QAction* mpGoodDel = nullptr;
    QAction* mpGetUnitW = nullptr;
    QAction* mpGoodExport = nullptr;
    QMenu* mpWeights = nullptr;
    QAction* mpWeightsWeight = nullptr;
    QAction* mpWeightsTest = nullptr;
    QAction* mpReports = nullptr;
    QMenu* mpSetup = nullptr;
    QAction* mpSetupConnection = nullptr;
    QAction* mpSetupParameters = nullptr;
    QAction* btnAbout = nullptr;

    // Grid and its context menu.
    BandedGrid* dbgProducts = nullptr;
    QTableView* dbgProductsBView = nullptr;
    ProductOrderModel* dsProducts = nullptr;
    QMenu* pupProducts = nullptr;
    QAction* pmpAddProduct = nullptr;
    QAction* pmpEditProduct = nullptr;
    QAction* pmpDelProduct = nullptr;
    QAction* pmpGetUnitW = nullptr;

    // Bottom panel.
    QWidget* pnlBottom = nullptr;
    QLabel* lblFindCode = nullptr;
    QLineEdit* edtFindCode = nullptr;
    QToolButton* btnCodeUp = nullptr;
    QToolButton* btnCodeDown = nullptr;
    QLabel* lblFindName = nullptr;
    QLineEdit* edtFindName = nullptr;
    QToolButton* btnNameUp = nullptr;
    QToolButton* btnNameDown = nullptr;
    QPushButton* btnClear = nullptr;
    RadioGroup* rgpOperType = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnReports = nullptr;
    QPushButton* btnQuit = nullptr;

    // The creation step; the constructor runs it. A failing step ends it and goes through
    // the error hook; the window still opens.
    void FormCreate();
    void ApplyParams();

    // Command handlers. Called directly they throw what fails; bound to the menus, buttons and
    // keys their errors go to the error hook.
    void mpGoodAddClick();
    void mpGoodEditClick();
    void mpGoodDelClick();
    void btnLoadClick(bool TestMode);
    void mpGetUnitWClick();
    // Writes the catalogue as the grid lists it to CSV or XLSX.
    void mpGoodExportClick();
    void btnReportsClick();
    void btnQuitClick();
    void mpSetupConnectionClick();
    void mpSetupParametersClick();
    void btnAboutClick();
    void btnClearClick();
    void btnCodeUpClick(); // the sorting handler of all four sort buttons
    void edtFindCodePropertiesChange();
    void edtFindNamePropertiesChange();
    void pupProductsPopup(); // sets the context menu's captions and enabling
    void FormKeyDown(QKeyEvent* key);

    // The list's current row (a snapshot row), -1 when the list is empty.
    int currentRow() const;
    void setCurrentRow(int row);
    int operType() const; // 1 "Приход", 2 "Расход"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void createMenus();
    void createBottomPanel();
    void formCreateSteps();
    void sortButtonClicked(QToolButton* button);
    template<typename Handler>
    void bind(QObject* sender, Handler handler);

    AppContext& m_context;
    StartOptions m_options;
    const AppForms* m_forms;
    KeyPreview* m_keyPreview = nullptr;
    bool m_centred = false;
};
