#include "app/Artwork.h"
#include "app/Dialogs.h"
#include "app/MessageBoxPrompts.h"
#include "app/PluginEntry.h"
#include "app/Screenshots.h"
#include "app/Wizard.h"
#include "run/Session.h"

#include <QApplication>
#include <QStandardPaths>
#include <QStringList>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvantis"));
    QApplication::setWindowIcon(orv::AppIcon());

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    // Hidden modes for the screenshot script and the icon file of the desktop entry.
    if (arguments.size() >= 2 && arguments.size() <= 4 && arguments.at(0) == QLatin1String("--screenshots"))
        return orv::TakeScreenshots(arguments.at(1), arguments.value(2), arguments.value(3).toInt());
    if (arguments.size() == 2 && arguments.at(0) == QLatin1String("--write-icon"))
        return orv::AppIconPixmap(256).save(arguments.at(1)) ? 0 : 1;

    orv::WizardEnvironment environment;
    environment.argumentText = arguments.join(QLatin1Char(' '));
    environment.programFolder = QApplication::applicationDirPath();
    environment.pluginSettingsPath = orv::DefaultPluginSettingsPath();
    environment.windowSettingsPath =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/window.ini");

    orv::Session session;
    orv::MessageBoxPrompts prompts;
    orv::QtDialogs dialogs;
    orv::frmWizard wizard(session, prompts, dialogs, environment);
    if (wizard.registerOnly())
        return 0;
    prompts.setOwner(&wizard);
    QObject::connect(&wizard, &orv::frmWizard::programEnded, &app, &QApplication::quit, Qt::QueuedConnection);
    wizard.show();
    return app.exec();
}
