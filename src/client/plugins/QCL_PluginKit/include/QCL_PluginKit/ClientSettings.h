// The client program's settings file, which plug-ins read and write their
// own keys in: $XDG_CONFIG_HOME/TAVEK/TVK/PlexaExplorer.ini (~/.config when
// the variable is not set), one group per section. Any thread.
#pragma once

#include <QString>

namespace pluginkit {

QString ClientSettingsFile();

} // namespace pluginkit
