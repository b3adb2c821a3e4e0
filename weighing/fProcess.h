#pragma once

#include <QDialog>

struct AppContext;

// The weighing window "Взвешивание". Created once at start-up; the catalogue window opens it
// through StartWeighing.
class TfrmProcess : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmProcess(AppContext& context, QWidget* parent = nullptr);

    // Opens the window modally for the catalogue's current product; returns when it closes.
    // OperType: 1 "Приход", 2 "Расход".
    void StartWeighing(bool TestMode, int OperType);

    bool TestMode() const { return m_testMode; }
    int OperType() const { return m_operType; }

private:
    AppContext& m_context;
    bool m_testMode = false;
    int m_operType = 2;
};
