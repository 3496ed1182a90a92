/*
 * Registers this program with a host application by writing one numbered section into an INI
 * store. DefaultPluginSettingsPath asks QSettings for the per-user INI file of a fixed
 * organisation and application, and PluginProgramPath builds the launched file from the folder
 * given. WritePluginEntry opens the store, picks a section by the host's numbering rule, writes
 * the three keys into it, and flushes.
 */
#include "app/PluginEntry.h"

#include <QSettings>

namespace orv {

namespace {
// Upper bound of the scan, so a corrupt store with endless numbered names cannot hang start-up.
constexpr int MaxSections = 10000;
} // namespace

QString DefaultPluginSettingsPath()
{
    // QSettings derives the file name from the format, scope, organisation and application alone;
    // the file need not exist yet.
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvora"),
                             QStringLiteral("Kelvora Plugins"));
    return settings.fileName();
}

QString PluginProgramPath(const QString &programFolder)
{
    QString folder = programFolder;
    // Adds a separator only when it is missing, so "/opt/x" and "/opt/x/" both give
    // "/opt/x/orvantis".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("orvantis");
}

int WritePluginEntry(const QString &settingsPath, const QString &programFolder)
{
    QSettings store(settingsPath, QSettings::IniFormat);
    if (store.status() != QSettings::NoError)
        return -1;
    int section = -1;
    // n is incremented before the test, so the section written is the one after the free one.
    // Example: "0" and "1" named, "2" empty: the loop stops with n = 3 and section 3 is written.
    // When all MaxSections names are taken, section stays -1.
    for (int n = 0; n < MaxSections;) {
        const QString name = store.value(QString::number(n) + QStringLiteral("/name")).toString();
        ++n;
        // Case matters: the name written, "Orvantis", does not count as free.
        if (name.isEmpty() || name == QLatin1String("ORVANTIS")) {
            section = n;
            break;
        }
    }
    if (section < 0)
        return -1;
    // Keys go under the group, so "name" is stored as "<section>/name", the same form the scan
    // reads.
    store.beginGroup(QString::number(section));
    store.setValue(QStringLiteral("name"), QStringLiteral("Orvantis"));
    store.setValue(QStringLiteral("desc"), QStringLiteral("Mass Tagging Wizard"));
    store.setValue(QStringLiteral("insl"), PluginProgramPath(programFolder));
    store.endGroup();
    // Flushes now, so the status read next reports whether the write reached the file.
    store.sync();
    return store.status() == QSettings::NoError ? section : -1;
}

} // namespace orv
