#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// Every save dialog of the program goes through here: it opens in the folder the previous save
// went to (for the length of the run), proposes a file name, and asks before replacing a file
// that exists. Tests answer the dialogs instead of blocking on them.
class FileDialog
{
public:
    struct Choice
    {
        QString path; // empty when cancelled
        QString filter; // the filter chosen, one of those offered
    };

    // A save dialog as a test sees it.
    struct Record
    {
        QString title;
        QString proposedPath; // the remembered folder joined with the proposed name
        QStringList filters;
    };

    // Shows the save dialog. The file name is proposed in the remembered folder (the user's home
    // folder at first). When the chosen file exists the operator is asked whether to replace it;
    // "&Нет" gives an empty choice. The folder of a chosen file is remembered.
    static Choice
    getSaveFileName(QWidget* parent, const QString& title, const QString& proposedName, const QStringList& filters);

    // Asks whether to replace the file when it exists; true when it does not or "&Да" was pressed.
    static bool confirmReplace(QWidget* parent, const QString& path);

    static QString folder();
    static void setFolder(const QString& folder);

    // Test hook. While it is on, no dialog is shown: each one is recorded and answered with the
    // next queued path and filter, or cancelled when none is queued. The question before
    // replacing a file still goes through MsgBox, so its test hook answers it.
    static void setTestMode(bool on);
    static void queueAnswer(const QString& path, const QString& filter = {});
    static QList<Record> takeRecords();
};
