#pragma once

#include <QFont>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace orv {

// Height of a list or tree row in font: the font's line plus what accented capitals
// (Ü, Ö, Ñ) and descenders reach beyond it, on both sides since the views centre the
// text, and a little air. Many fonts draw accents above their ascent, so a row as high as
// the font cuts them off.
int RoomyRowHeight(const QFont &font);

// An item delegate whose rows are RoomyRowHeight high at least.
class RoomyItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // Measuring glyphs is slow and a view asks for every row it sizes: the height is kept
    // for the last font asked about.
    mutable QFont m_font;
    mutable int m_height = -1;
};

// Gives view roomy rows.
void UseRoomyRows(QAbstractItemView *view);

} // namespace orv
