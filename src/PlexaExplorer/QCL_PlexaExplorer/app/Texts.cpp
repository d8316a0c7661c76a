// Language texts, version and the login's client description.
#include "app/Texts.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/Startup.h>

#include <QLocale>

#ifndef PLEXA_EXPLORER_VERSION
// Looks up texts under the program's module name once LoadProgramTexts has loaded them, and
// supplies the version, the login's client description and the language identifier. An empty
// version makes FileVersion answer 2.0, while ClientDescription leaves the version part out.
#define PLEXA_EXPLORER_VERSION ""
#endif

namespace explorer {

const std::wstring &Text(const wchar_t *key) { return getLangDesc(ProgramModuleName(), key); }

QString QText(const wchar_t *key) { return QString::fromStdWString(Text(key)); }

void LoadProgramTexts()
{
    const std::wstring folder = getLangPath();
    LoadLangDesc(folder, ProgramModuleName());
    LoadLangDesc(folder, L"DULUI");
}

QString FileVersion()
{
    const QString version = QStringLiteral(PLEXA_EXPLORER_VERSION);
    return version.isEmpty() ? QStringLiteral("2.0") : version;
}

std::wstring ClientDescription()
{
    std::wstring description = L"PlexaExplorer";
    const QString version = QStringLiteral(PLEXA_EXPLORER_VERSION);
    if (!version.isEmpty())
        description += L", Version " + version.toStdWString();
    return description;
}

unsigned short UserUILanguage()
{
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::Chinese) {
        // Chinese in a territory not listed here, such as Singapore, falls through to 0x0409.
        if (locale.territory() == QLocale::China)
            return 0x0804;
        if (locale.territory() == QLocale::Taiwan || locale.territory() == QLocale::HongKong)
            return 0x0404;
    }
    return 0x0409;
}

} // namespace explorer
