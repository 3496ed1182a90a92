/*
 * Draws the program's pictures at run time with QPainter instead of loading image files. The four
 * shared colours and the two helpers, the left-pointing tag and the eighth note, are combined
 * differently by the banner, the side picture and the application icon. The banner and side
 * picture are drawn in logical pixels onto a pixmap scaled by the screen's device pixel ratio. The
 * help button and icon pixmaps are drawn at exactly the side given. AppIcon gathers the icon
 * pixmaps at seven sizes into one QIcon.
 */
#include "app/Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace orv {

namespace {

const QColor Navy(0x1d, 0x35, 0x57);
const QColor Teal(0x2a, 0x9d, 0x8f);
const QColor Sand(0xf4, 0xe9, 0xd8);
const QColor Amber(0xe9, 0xa2, 0x3b);

// A luggage-style tag with a hole, pointing left, inside rect.
QPainterPath TagShape(const QRectF &r)
{
    // The notch is half the height, so the point sits at mid-height with 45-degree edges; a
    // 56-high rect gets a 28-wide point.
    const qreal notch = r.height() * 0.5;
    QPainterPath path;
    path.moveTo(r.left(), r.center().y());
    path.lineTo(r.left() + notch, r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left() + notch, r.bottom());
    path.closeSubpath();
    const qreal hole = r.height() * 0.14;
    // Under QPainterPath's default odd-even fill, this circle inside the outline is left unfilled,
    // so the hole shows through.
    path.addEllipse(QPointF(r.left() + notch * 0.75, r.center().y()), hole, hole);
    return path;
}

// An eighth note with its head at (x, y); size is the stem height.
void DrawNote(QPainter &p, qreal x, qreal y, qreal size, const QColor &colour)
{
    // The head is tilted in its own saved frame so that the rotation and translation do not reach
    // the stem and flag below.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.translate(x, y);
    p.rotate(-20);
    p.drawEllipse(QRectF(-size * 0.22, -size * 0.15, size * 0.44, size * 0.30));
    p.restore();
    p.save();
    // Stem width follows the note size but never drops below one pixel, so small notes keep a
    // visible stem.
    QPen stem(colour, qMax<qreal>(1.0, size * 0.07));
    stem.setCapStyle(Qt::FlatCap);
    p.setPen(stem);
    // The stem rises from the right edge of the tilted head and stops just above its centre.
    const qreal sx = x + size * 0.19;
    p.drawLine(QPointF(sx, y - size * 0.05), QPointF(sx, y - size));
    QPainterPath flag;
    flag.moveTo(sx, y - size);
    flag.cubicTo(sx + size * 0.35, y - size * 0.8, sx + size * 0.35, y - size * 0.55, sx + size * 0.2,
                 y - size * 0.45);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flag);
    p.restore();
}

QPixmap NewPixmap(const QSize &size, qreal dpr)
{
    // Device pixels are size times dpr, so 90x160 at dpr 2 gives 180x320, while painting still
    // uses 90x160 coordinates.
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before anything is
    // drawn on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QPixmap HeaderBanner(const QSize &size, qreal dpr)
{
    QPixmap pixmap = NewPixmap(size, dpr);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    QLinearGradient bg(r.topLeft(), r.topRight());
    bg.setColorAt(0, Navy);
    bg.setColorAt(1, Teal);
    p.fillRect(r, bg);

    // A row of faint notes along the right-hand side.
    const qreal h = r.height();
    // Five notes step leftwards by 0.55 of the height from the right edge, alternating in height,
    // each a little less transparent than the one before.
    for (int i = 0; i < 5; ++i)
        DrawNote(p, r.width() - h * (0.6 + i * 0.55), h * (0.72 + (i % 2) * 0.1), h * 0.5,
                 QColor(255, 255, 255, 40 + i * 8));

    const QRectF tag(h * 0.25, h * 0.22, h * 0.95, h * 0.56);
    p.setPen(Qt::NoPen);
    p.setBrush(Amber);
    p.drawPath(TagShape(tag));

    QFont title(QStringLiteral("DejaVu Sans"));
    // Font sizes follow the band's height with a floor: at a height of 60 the title is 21 pixels
    // and the subtitle 13.
    title.setPixelSize(qMax(10, int(h * 0.36)));
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    // Both text lines start a quarter of the height past the tag's right end, so they never
    // overlap it.
    const qreal textLeft = tag.right() + h * 0.25;
    p.drawText(QRectF(textLeft, h * 0.08, r.width() - textLeft, h * 0.5), Qt::AlignLeft | Qt::AlignBottom,
               QStringLiteral("Orvantis"));
    QFont sub(title);
    sub.setBold(false);
    sub.setPixelSize(qMax(8, int(h * 0.22)));
    p.setFont(sub);
    p.setPen(Sand);
    p.drawText(QRectF(textLeft, h * 0.58, r.width() - textLeft, h * 0.35), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Mass-Tagging Wizard for MP3 files"));
    return pixmap;
}

QPixmap SidePicture(const QSize &size, bool complete, qreal dpr)
{
    QPixmap pixmap = NewPixmap(size, dpr);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    QLinearGradient bg(r.topLeft(), r.bottomLeft());
    bg.setColorAt(0, Navy);
    bg.setColorAt(1, Teal);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, 6, 6);

    const qreal w = r.width();
    for (int i = 0; i < 3; ++i)
        DrawNote(p, w * (0.22 + i * 0.22), r.height() * (0.85 - (i % 2) * 0.06), w * 0.3,
                 QColor(255, 255, 255, 70));

    const QRectF tag(w * 0.14, r.height() * 0.22, w * 0.72, w * 0.42);
    p.setBrush(Amber);
    p.drawPath(TagShape(tag));
    // The complete page gets a tick across the tag, and the Welcome page gets a note on it, so
    // both pages share one drawing apart from this step.
    if (complete) {
        QPen tick(Navy, w * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(tag.left() + tag.width() * 0.45, tag.center().y());
        path.lineTo(tag.left() + tag.width() * 0.6, tag.bottom() - tag.height() * 0.22);
        path.lineTo(tag.right() - tag.width() * 0.1, tag.top() + tag.height() * 0.2);
        p.drawPath(path);
    } else {
        DrawNote(p, tag.left() + tag.width() * 0.55, tag.bottom() - tag.height() * 0.2, tag.height() * 0.65, Navy);
    }
    return pixmap;
}

QPixmap HelpButtonPicture(int side)
{
    // Unlike the banner, this is drawn at exactly side device pixels with no pixel-ratio scaling.
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Teal);
    // The circle is inset by half a pixel so its antialiased edge stays inside the pixmap.
    p.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(int(side * 0.7));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, QStringLiteral("?"));
    return pixmap;
}

QPixmap AppIconPixmap(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, side, side);
    QLinearGradient bg(r.topLeft(), r.bottomRight());
    bg.setColorAt(0, Navy);
    bg.setColorAt(1, Teal);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r.adjusted(side * 0.04, side * 0.04, -side * 0.04, -side * 0.04), side * 0.18, side * 0.18);
    const QRectF tag(side * 0.14, side * 0.3, side * 0.72, side * 0.42);
    p.setBrush(Amber);
    p.drawPath(TagShape(tag));
    DrawNote(p, side * 0.52, side * 0.63, side * 0.28, Navy);
    return pixmap;
}

QIcon AppIcon()
{
    QIcon icon;
    // Each size is drawn separately rather than scaled, so the tag and note stay sharp at 16
    // pixels as well as 256.
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(AppIconPixmap(side));
    return icon;
}

} // namespace orv
