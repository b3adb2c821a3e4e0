/*
 * Builds a named push button that never becomes the dialog's default when it takes focus.
 */
#include "widgets/CommandButton.h"

#include <QPushButton>

QPushButton* makeButton(const QString& caption, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}
