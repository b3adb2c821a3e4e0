/*
 * Lists the texts of one page's items in placement order; a page index out of range yields an
 * empty list.
 */
#include "reports/PreparedReport.h"

QStringList PreparedReport::texts(int pageIndex) const
{
    QStringList result;
    if (pageIndex < 0 || pageIndex >= pageCount())
        return result;
    for (const PreparedItem& item : pages[static_cast<size_t>(pageIndex)].items)
        result.append(item.text);
    return result;
}
