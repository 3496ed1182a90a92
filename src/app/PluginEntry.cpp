#include "app/PluginEntry.h"

#include <QSettings>
#include <QStringList>

namespace orv {

namespace {
// Upper bound of the scan, so a corrupt store with endless numbered names cannot hang start-up.
constexpr int MaxSections = 10000;
} // namespace

QString DefaultPluginSettingsPath()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvora"),
                             QStringLiteral("Kelvora Plugins"));
    return settings.fileName();
}

QString PluginProgramPath(const QString &programFolder)
{
    QString folder = programFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("orvantis");
}

int WritePluginEntry(const QString &settingsPath, const QString &programFolder)
{
    QSettings store(settingsPath, QSettings::IniFormat);
    if (store.status() != QSettings::NoError)
        return -1;
    // Our own entry first, wherever it is; else the first section without a name.
    int section = -1;
    const QStringList groups = store.childGroups();
    for (const QString &group : groups) {
        bool numeric = false;
        const int n = group.toInt(&numeric);
        if (!numeric || n < 0 || QString::number(n) != group)
            continue;
        const QString name = store.value(group + QStringLiteral("/name")).toString();
        if (name.compare(QStringLiteral("Orvantis"), Qt::CaseInsensitive) == 0 && (section < 0 || n < section))
            section = n;
    }
    for (int n = 0; section < 0 && n < MaxSections; ++n) {
        if (store.value(QString::number(n) + QStringLiteral("/name")).toString().isEmpty())
            section = n;
    }
    if (section < 0)
        return -1;
    store.beginGroup(QString::number(section));
    store.setValue(QStringLiteral("name"), QStringLiteral("Orvantis"));
    store.setValue(QStringLiteral("desc"), QStringLiteral("Mass Tagging Wizard"));
    store.setValue(QStringLiteral("insl"), PluginProgramPath(programFolder));
    store.endGroup();
    store.sync();
    return store.status() == QSettings::NoError ? section : -1;
}

} // namespace orv
