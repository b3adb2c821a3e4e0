#pragma once

#include <QString>

// A number as the windows show a stored value: the shortest text that reads back as the same
// value, in fixed notation (never "1e+05"), with the system's decimal separator and no grouping.
QString ShortestDecimalText(double value);
