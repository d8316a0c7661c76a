// Variables written between two "%" in the remover's settings texts (window
// titles, the product name, the commands of the executor list): well-known
// folders of this user and the system, and the running program's name.
// Names are case-sensitive; providers are asked at every expansion.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace purgel {

class PathVariables {
public:
    using Provider = std::function<std::wstring()>;

    // The process-wide table, made with the ten variables on first use.
    static PathVariables &Instance();

    // A table of the ten variables (tests use their own).
    PathVariables();

    // One pass from left to right; never fails. "%%" gives "%", an unknown
    // name stays as written, an unclosed "%" drops the rest of the text.
    std::wstring Expand(std::wstring_view text) const;

    // Replaces or adds one provider (tests).
    void Set(const std::wstring &name, Provider provider) { m_variables[name] = std::move(provider); }

private:
    std::map<std::wstring, Provider, std::less<>> m_variables;
    std::wstring m_installFolder; // no part of the remover sets it
};

inline std::wstring ExpandPathVariables(std::wstring_view text) { return PathVariables::Instance().Expand(text); }

} // namespace purgel
