/*
 * Sizes item-view rows tall enough that accents and descenders are not clipped. The delegate
 * measures the height once per font and reuses it for every row until a different font is asked
 * about.
 */
#include "app/RoomyRows.h"

#include <QAbstractItemView>
#include <QFontMetrics>

namespace orv {

int RoomyRowHeight(const QFont &font)
{
    const QFontMetrics fm(font);
    const QRect glyphs = fm.tightBoundingRect(QStringLiteral("ÅÉÎÑÖÜÇǺgjpqy|"));
    // The rect's top is negative above the baseline, so with an ascent of 12 and a top of -14,
    // over is 2.
    const int over = qMax(0, -glyphs.top() - fm.ascent());
    const int under = qMax(0, glyphs.bottom() + 1 - fm.descent());
    return fm.height() + 2 * qMax(over, under) + 2;
}

QSize RoomyItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // m_height starts at -1, so the first call always measures.
    if (m_height < 0 || option.font != m_font) {
        m_font = option.font;
        m_height = RoomyRowHeight(m_font);
    }
    size.setHeight(qMax(size.height(), m_height));
    return size;
}

void UseRoomyRows(QAbstractItemView *view)
{
    view->setItemDelegate(new RoomyItemDelegate(view));
}

} // namespace orv
