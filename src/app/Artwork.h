#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace orv {

// The program's pictures, drawn here rather than shipped as files.
// Header band across the top of the wizard.
QPixmap HeaderBanner(const QSize &size, qreal devicePixelRatio = 1.0);
// Side picture of the Welcome page (a price tag over a stack of notes) and of the
// complete page (the same tag, with a tick).
QPixmap SidePicture(const QSize &size, bool complete, qreal devicePixelRatio = 1.0);
// The small picture on the macro-list help buttons.
QPixmap HelpButtonPicture(int side);
// The application icon at a few sizes.
QIcon AppIcon();
QPixmap AppIconPixmap(int side);

} // namespace orv
