// Colour names a test gives, cleared again when it ends: the names are the
// process's (every colour bar and button reads them), so the next test
// starts without them.
#pragma once

#include <QCL_SoftwareUI/ColorBar.h>

#include <cstdint>
#include <string>
#include <vector>

namespace uitest {

class ColorNames {
public:
    ColorNames() = default;
    ColorNames(const ColorNames &) = delete;
    ColorNames &operator=(const ColorNames &) = delete;
    ~ColorNames()
    {
        for (std::uint32_t color : m_named)
            CMFCColorBarEx::SetColorName(color, L"");
    }
    void Name(std::uint32_t color, const std::wstring &name)
    {
        m_named.push_back(color);
        CMFCColorBarEx::SetColorName(color, name);
    }

private:
    std::vector<std::uint32_t> m_named;
};

} // namespace uitest
