// The client program's settings file (see ClientSettings.h).
#include <QCL_PluginKit/ClientSettings.h>

#include <QDir>

namespace pluginkit {

QString ClientSettingsFile()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/TAVEK/TVK/PlexaExplorer.ini");
}

} // namespace pluginkit
