// Tests that open Qt's own dialogs: the user's folders (HOME and
// XDG_CONFIG_HOME) moved into a folder of the test's own while the scope
// lives, put back after. Qt's file dialog starts in the user's documents
// and keeps its history in the user's configuration folder
// ("QtProject.conf") when it closes: both stay in the test's folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace uitest {

class UserFoldersScope {
public:
    explicit UserFoldersScope(const QString &home)
    {
        Move("HOME", home);
        Move("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    }
    ~UserFoldersScope()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }
    UserFoldersScope(const UserFoldersScope &) = delete;
    UserFoldersScope &operator=(const UserFoldersScope &) = delete;

private:
    struct Saved {
        const char *name;
        QByteArray value;
        bool had;
    };
    void Move(const char *name, const QString &to)
    {
        m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, to.toLocal8Bit());
    }
    std::vector<Saved> m_saved;
};

} // namespace uitest
