// The per-user profile over QSettings (INI) and the secret box.
#include "app/Profile.h"

#include "app/RestartSnapshot.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_os/Paths.h>
#include <plexa_os/Secrets.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace explorer {

namespace {

QString Key(const QString &section, const QString &name) { return section + QLatin1Char('/') + name; }

// Written values reach the file before the next reader opens it; the file
// stays the user's own.
void Flush(QSettings &settings)
{
    settings.sync();
    QFile::setPermissions(settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The file and its folders are the user's own: made 0600 in folders of 0700
// before the first value is written (rewrites keep the file's mode).
void EnsurePrivateFile(const QString &path)
{
    const QFileInfo info(path);
    const QString configDir = info.absolutePath();
    QDir().mkpath(configDir);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(configDir, ownerOnly);
    QFile::setPermissions(QFileInfo(configDir).absolutePath(), ownerOnly); // TAVEK
    if (!info.exists()) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void WipeBytes(std::string &s)
{
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

} // namespace

QString CExplorerProfile::FilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/TAVEK/TVK/PlexaExplorer.ini");
}

std::filesystem::path CExplorerProfile::KeyFile() { return ProfileKeyFile(); }

QString CExplorerProfile::GetString(const QString &section, const QString &name, const QString &fallback)
{
    QSettings settings(FilePath(), QSettings::IniFormat);
    return settings.value(Key(section, name), fallback).toString();
}

int CExplorerProfile::GetInt(const QString &section, const QString &name, int fallback)
{
    QSettings settings(FilePath(), QSettings::IniFormat);
    bool ok = false;
    const int value = settings.value(Key(section, name), fallback).toInt(&ok);
    return ok ? value : fallback;
}

void CExplorerProfile::SetString(const QString &section, const QString &name, const QString &value)
{
    EnsurePrivateFile(FilePath());
    QSettings settings(FilePath(), QSettings::IniFormat);
    settings.setValue(Key(section, name), value);
    Flush(settings);
}

void CExplorerProfile::SetInt(const QString &section, const QString &name, int value)
{
    EnsurePrivateFile(FilePath());
    QSettings settings(FilePath(), QSettings::IniFormat);
    settings.setValue(Key(section, name), value);
    Flush(settings);
}

QVariant CExplorerProfile::GetValue(const QString &section, const QString &name)
{
    QSettings settings(FilePath(), QSettings::IniFormat);
    return settings.value(Key(section, name));
}

void CExplorerProfile::SetValue(const QString &section, const QString &name, const QVariant &value)
{
    SetValues({{section, name, value}});
}

void CExplorerProfile::SetValues(const std::vector<Entry> &entries)
{
    if (entries.empty())
        return;
    EnsurePrivateFile(FilePath());
    QSettings settings(FilePath(), QSettings::IniFormat);
    for (const Entry &entry : entries)
        settings.setValue(Key(entry.section, entry.name), entry.value);
    Flush(settings);
}

bool CExplorerProfile::Contains(const QString &section, const QString &name)
{
    QSettings settings(FilePath(), QSettings::IniFormat);
    return settings.contains(Key(section, name));
}

void CExplorerProfile::RemoveSection(const QString &section)
{
    QSettings settings(FilePath(), QSettings::IniFormat);
    settings.remove(section);
    Flush(settings);
}

std::wstring CExplorerProfile::GetPassword(const QString &section, const QString &name)
{
    const QString stored = GetString(section, name);
    if (stored.isEmpty())
        return {};
    std::string error;
    const auto box = plexa::os::SecretBox::Open(KeyFile(), &error);
    if (!box) {
        LogHelper::GetInstance()->Warn(L"CExplorerProfile::GetPassword", __LINE__,
                                       L"the key file cannot be opened: {0}", shared::UTF8ToUTF16(error));
        return {};
    }
    std::optional<std::string> plain = box->Unprotect(stored.toStdString());
    if (!plain)
        return {};
    std::wstring out = shared::UTF8ToUTF16(*plain);
    WipeBytes(*plain);
    return out;
}

bool CExplorerProfile::SetPassword(const QString &section, const QString &name, const std::wstring &password)
{
    const std::optional<QString> sealed = SealPassword(password);
    if (!sealed)
        return false;
    SetString(section, name, *sealed);
    return true;
}

std::optional<QString> CExplorerProfile::SealPassword(const std::wstring &password)
{
    if (password.empty())
        return QString();
    std::string error;
    const auto box = plexa::os::SecretBox::Open(KeyFile(), &error);
    if (!box) {
        LogHelper::GetInstance()->Warn(L"CExplorerProfile::SealPassword", __LINE__,
                                       L"the key file cannot be opened: {0}", shared::UTF8ToUTF16(error));
        return std::nullopt;
    }
    std::string plain = shared::UTF16ToUTF8(password);
    const std::string sealed = box->Protect(plain);
    WipeBytes(plain);
    return QString::fromStdString(sealed);
}

} // namespace explorer
