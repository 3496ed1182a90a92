#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;
class QFont;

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
};

// Gives view roomy rows.
void UseRoomyRows(QAbstractItemView *view);

} // namespace orv
