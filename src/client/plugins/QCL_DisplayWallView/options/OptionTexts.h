// Texts of the option dialogs: language keys of the plug-in, a template's
// text where the language has none, and printf-style patterns of the
// language files filled safely (a pattern that does not fit its arguments is
// shown as it stands instead of throwing).
//
// Any thread once the language is loaded.
#pragma once

#include "../WallViewConstants.h"

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <fmt/printf.h>
#include <fmt/xchar.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QString>

#include <initializer_list>
#include <utility>

#include <string>

namespace wallview::options {

// The key's text, or `fallback` when the language has none.
inline std::wstring Text(const wchar_t *key, const wchar_t *fallback = L"")
{
    std::wstring t = getLangDesc(kModuleName, key);
    return t.empty() ? std::wstring(fallback) : t;
}
inline QString QText(const wchar_t *key, const wchar_t *fallback = L"")
{
    return QString::fromStdWString(Text(key, fallback));
}

template <class... A> std::wstring Format(const std::wstring &pattern, const A &...args)
{
    try {
        return fmt::sprintf(pattern, args...);
    } catch (const std::exception &) {
        return pattern;
    }
}

// Puts each key's text on its control (a label, a button or a group box); a
// key without text leaves the template's text.
inline void ApplyTexts(std::initializer_list<std::pair<QWidget *, const wchar_t *>> controls)
{
    for (const auto &[w, key] : controls) {
        const QString t = QString::fromStdWString(Text(key));
        if (t.isEmpty())
            continue;
        if (auto *l = qobject_cast<QLabel *>(w))
            l->setText(t);
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->setText(t);
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            g->setTitle(t);
    }
}

} // namespace wallview::options
