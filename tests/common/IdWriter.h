#pragma once

#include <QString>

// One copy of the program writing rows whose ids the program gives, for the tests that run several
// copies at once on one store (a data folder or a server). mode "products" adds rows products
// through the product editor's statements, each line "product <PROD_ID> <code>"; any other mode
// writes rows weighings through the weighing window's journal statements, each line
// "written <LOG_ID>", and cancels every seventh with the window's F8 statement ("cancelled <id>").
// Each line is printed once its statement has returned. Returns the process's exit code: 0, or 2
// with the error on stderr.
int writeIds(const QString& mode, const QString& connectionString, int writer, int rows);
