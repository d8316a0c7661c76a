/*
 * Maps variable names to functions that compute their values and replaces "%name%" in a text by
 * what the matching function returns. The constructor fills the table and Expand reads it, asking
 * a function only when its name occurs in the text. A value goes into the result as it is and is
 * not scanned again, so a "%" inside a folder name cannot start another variable.
 */
#include "paths/PathVariables.h"

#include "Text.h"

#include <plexa_os/Paths.h>

#include <QStandardPaths>

namespace purgel {

namespace {

// Folder values end with the separator, as the settings' commands expect
// ("%current_user_desktop%a.desktop").
std::wstring Folder(const std::filesystem::path &path)
{
    // An empty path stays empty. Adding the separator would turn an unknown folder into "/", the
    // root, and back() below needs at least one character.
    if (path.empty())
        return {};
    std::wstring text = WideFromPath(path);
    if (text.back() != L'/')
        text.push_back(L'/');
    return text;
}

std::wstring ProgramFileName() { return WideFromPath(plexa::os::ExecutablePath().filename()); }

} // namespace

PathVariables &PathVariables::Instance()
{
    // A function-local static is made once, under the compiler's own lock.
    static PathVariables table;
    return table;
}

PathVariables::PathVariables()
{
    m_variables[L"current_user_desktop"] = [] {
        return Folder(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString());
    };
    // There is no desktop shared by all users.
    m_variables[L"all_user_desktop"] = [] { return std::wstring(); };
    m_variables[L"current_user_programs"] = [] { return Folder(plexa::os::LocalAppDataDir() / "applications"); };
    m_variables[L"all_user_programs"] = [] { return Folder("/usr/share/applications"); };
    m_variables[L"current_user_appdata"] = [] { return Folder(plexa::os::LocalAppDataDir()); };
    m_variables[L"all_user_appdata"] = [] { return Folder("/var/lib"); };
    // The function reads the member through this object at each call, so it must not outlive the
    // table it was made in.
    m_variables[L"install_folder"] = [this] { return m_installFolder; };
    m_variables[L"cur_fullname"] = [] { return ProgramFileName(); };
    // Cuts at the last dot only: "a.b.run" gives "a.b". A leading dot is part of the name, so
    // ".run" stays whole and the result is not empty.
    m_variables[L"cur_filename"] = [] {
        const std::wstring name = ProgramFileName();
        const auto dot = name.rfind(L'.');
        return dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
    };
    m_variables[L"uninstaller_fullname"] = [] { return std::wstring(L"Purgel"); };
}

std::wstring PathVariables::Expand(std::wstring_view text) const
{
    std::wstring out;
    out.reserve(text.size());
    // Position of the "%" that opened the current name; npos means plain text is being copied.
    std::size_t open = std::wstring_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (open == std::wstring_view::npos) {
            if (c == L'%')
                open = i;
            else
                out.push_back(c);
            continue;
        }
        if (c != L'%')
            continue;
        const std::wstring_view name = text.substr(open + 1, i - open - 1);
        if (name.empty()) {
            out.push_back(L'%');
        } else if (const auto it = m_variables.find(name); it != m_variables.end()) {
            out += it->second();
        } else {
            out += text.substr(open, i - open + 1);
        }
        // The closing "%" is used up and cannot open the next name. With "no" unknown,
        // "a%%b%no%c%d" gives "a%b%no%c": the last "%" is never closed, so "d" is not copied.
        open = std::wstring_view::npos;
    }
    return out;
}

} // namespace purgel
