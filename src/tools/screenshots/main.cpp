// orvantis-screenshots: a developer tool for tools/screenshots.sh, never installed.
//   orvantis-screenshots OUTDIR SAMPLES [RUN_FILES]   photographs every wizard page over a
//                                                    job on SAMPLES (whose files it rewrites)
//   orvantis-screenshots --write-icon FILE.png        writes the application icon
// Kept apart from orvantis, whose arguments can never make it write a file on their own.
#include "app/Artwork.h"
#include "tools/screenshots/Screenshots.h"

#include <QApplication>
#include <QStringList>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvantis"));
    QApplication::setWindowIcon(orv::AppIcon());

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (arguments.size() == 2 && arguments.at(0) == QLatin1String("--write-icon"))
        return orv::AppIconPixmap(256).save(arguments.at(1)) ? 0 : 1;
    if (arguments.size() >= 2 && arguments.size() <= 3 && !arguments.at(0).startsWith(QLatin1Char('-'))) {
        bool numeric = true;
        const int runFiles = arguments.size() == 3 ? arguments.at(2).toInt(&numeric) : 0;
        if (numeric && runFiles >= 0)
            return orv::TakeScreenshots(arguments.at(0), arguments.at(1), runFiles);
    }
    QTextStream(stderr) << "usage: orvantis-screenshots OUTDIR SAMPLES [RUN_FILES]\n"
                           "       orvantis-screenshots --write-icon FILE.png\n";
    return 2;
}
