// Two-way enumeration table shared by every code/text table of the vocabulary
// library: code -> literal name (ordered by code) and name -> code (ordered
// ignoring ASCII case). Filled once at load from constant rows, read-only after.
#pragma once

#include <cstddef>
#include <map>

namespace qsv_detail {

// Only A-Z fold; every other character compares by its code point, so
// non-ASCII letters never match across case. This keeps lookups locale-free.
inline wchar_t foldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

inline int compareNoCase(const wchar_t *a, const wchar_t *b)
{
    for (;; ++a, ++b) {
        const unsigned ca = static_cast<unsigned>(foldAscii(*a));
        const unsigned cb = static_cast<unsigned>(foldAscii(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

struct NoCaseLess {
    bool operator()(const wchar_t *a, const wchar_t *b) const { return compareNoCase(a, b) < 0; }
};

template <typename Code> struct EnumRow {
    Code code;
    const wchar_t *name;
};

template <typename Code> class CEnumNameMap {
public:
    template <std::size_t N>
    CEnumNameMap(const EnumRow<Code> (&rows)[N], const wchar_t *defaultName, Code defaultCode)
        : m_defaultName(defaultName), m_defaultCode(defaultCode)
    {
        for (const auto &r : rows) {
            // An earlier row keeps its place: emplace never replaces.
            m_byCode.emplace(r.code, r.name);
            m_byName.emplace(r.name, r.code);
        }
    }

    const wchar_t *toName(Code code) const
    {
        auto it = m_byCode.find(code);
        return it == m_byCode.end() ? m_defaultName : it->second;
    }

    Code toCode(const wchar_t *name) const
    {
        if (name == nullptr)
            return m_defaultCode;
        auto it = m_byName.lower_bound(name);
        if (it != m_byName.end() && compareNoCase(it->first, name) == 0)
            return it->second;
        return m_defaultCode;
    }

    const std::map<Code, const wchar_t *> &byCode() const { return m_byCode; }

private:
    std::map<Code, const wchar_t *> m_byCode;
    std::map<const wchar_t *, Code, NoCaseLess> m_byName;
    const wchar_t *m_defaultName;
    Code m_defaultCode;
};

} // namespace qsv_detail
