/*
 * Keeps the title in a function-local static, so it exists on first use whatever the order of
 * static initialisation.
 */
#include "app/ApplicationTitle.h"

namespace {
QString& titleStorage()
{
    static QString title;
    return title;
}
} // namespace

QString ApplicationTitle()
{
    return titleStorage();
}

void setApplicationTitle(const QString& title)
{
    titleStorage() = title;
}
