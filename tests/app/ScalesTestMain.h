#pragma once

#include "app/ApplicationTitle.h"
#include "app/FileDialog.h"
#include "app/MsgBox.h"
#include "app/ScalesApplication.h"

#include <QTest>

// main() for GUI tests: the program's own application object (so the error hook in notify()
// is live), the application title set as the entry sets it, and message boxes recorded and
// answered instead of shown, and save dialogs likewise, so no test blocks on one.
#define SCALES_GUI_TEST_MAIN(TestObject)               \
    int main(int argc, char** argv)                    \
    {                                                  \
        ScalesApplication app(argc, argv);             \
        setApplicationTitle(scalesApplicationTitle()); \
        MsgBox::setTestMode(true);                     \
        FileDialog::setTestMode(true);                 \
        TestObject tc;                                 \
        QTEST_SET_MAIN_SOURCE_PATH                     \
        return QTest::qExec(&tc, argc, argv);          \
    }
