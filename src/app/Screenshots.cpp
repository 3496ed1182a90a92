#include "app/Screenshots.h"

namespace orv {
int TakeScreenshots(const QString &, const QString &) { return 1; }
}
