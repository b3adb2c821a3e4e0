#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
struct AppContext;

// The "О программе" dialog: the logo, the program's version, who makes the scales and who
// wrote the program. It is created once at start-up and computes its version text then.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(AppContext& context, QWidget* parent = nullptr);

    QLabel* imgLogo = nullptr;
    QLabel* lblNAME = nullptr;
    QLabel* Label100 = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblManuf = nullptr;
    QLabel* lblDeveloper = nullptr;
    QLabel* lblRights = nullptr;
    QPushButton* btnClose = nullptr;

    void FormCreate();
    void btnCloseClick();

private:
    AppContext& m_context;
};
