#pragma once

#include <QString>

// Turns the English failure texts of the lower layers into Russian for the operator. A text
// that a rule changes keeps the original after two line breaks ("Сообщение: ..."), so the
// technical wording is still there for whoever is called to help; any other text comes back
// unchanged.
QString LocalizeMessage(const QString& S);

// The standard error box ends a sentence with a full stop: one is appended when the last
// character comes after "." in character-code order (a letter or digit, not ")" or ".").
// An empty text stays empty.
QString appendFullStop(const QString& text);
