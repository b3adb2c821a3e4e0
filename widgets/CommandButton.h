#pragma once

#include <QString>

class QPushButton;
class QWidget;

// A push button with its caption and object name that Enter never presses on its own: each
// dialog makes the one button it wants pressed by Enter its default itself.
QPushButton* makeButton(const QString& caption, const QString& name, QWidget* parent);
