#include "app/Artwork.h"
#include "app/Dialogs.h"
#include "app/MessageBoxPrompts.h"
#include "app/PluginEntry.h"
#include "app/Wizard.h"
#include "help/HelpText.h"
#include "platform/PathCodec.h"
#include "run/Session.h"

#include <QApplication>
#include <QStandardPaths>
#include <QStringList>
#include <cstring>

int main(int argc, char **argv)
{
    // --help and --version answer before any window is made, so they need no display.
    if (const int code = orv::help::HandleWindowInfoOption(argc, argv); code >= 0)
        return code;
    // "-register" only writes the plug-in entry: it needs no display, so it is done with
    // no window system at all (an installer may run it from a terminal or a package script).
    if (argc == 2 && std::strcmp(argv[1], "-register") == 0) {
        QCoreApplication app(argc, argv);
        orv::WritePluginEntry(orv::DefaultPluginSettingsPath(), QCoreApplication::applicationDirPath());
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvantis"));
    QApplication::setWindowIcon(orv::AppIcon());

    // The argument text: what follows the program name (Qt has taken its own options out
    // of argv), each argument as its exact bytes so that a playlist whose name is not
    // UTF-8 is still found. It is "-register", or the files, folders and playlists to load.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << orv::DecodePath(QByteArray(argv[i]));

    orv::WizardEnvironment environment;
    environment.argumentText = arguments.join(QLatin1Char(' '));
    environment.arguments = arguments;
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
