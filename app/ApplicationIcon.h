#pragma once

#include <QIcon>

// The program's icon (packaging/scales.svg, the one the menu entry names), drawn at the sizes
// title bars, task bars and window switchers ask for. Needs the application object.
QIcon ApplicationIcon();
