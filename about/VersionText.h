#pragma once

#include <QString>

class TVersionInfo;

// The version text: the file version, two blanks, then the special build text. The two blanks
// are there even when the special build text is empty. Throws AppError when the file has no
// readable version block.
QString GetVersionText(TVersionInfo& info);

// The version text of the running executable.
QString GetVersionText();
