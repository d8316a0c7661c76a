// Shared page pieces (see PageCommon.h).
#include "widgets/PageCommon.h"

#include "settings/Texts.h"

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <cerrno>
#include <cstring>
#include <cwctype>

#include <QPainter>

namespace svcmgr {

namespace {
// The replacement box, shared by the whole process and returned by reference so it can be
// assigned. While it is empty, the real box is shown.
PageMessageBoxFn &TestBox()
{
    static PageMessageBoxFn fn;
    return fn;
}
} // namespace

int PageMessageBox(QWidget *owner, const std::wstring &textKey, const std::wstring &captionKey, unsigned type)
{
    const std::wstring text = Text(textKey), caption = Text(captionKey);
    if (TestBox())
        return TestBox()(text, caption, type);
    return CSUIMsgBox(owner, text.c_str(), caption.c_str(), type);
}

// Passing an empty function brings the real box back.
void ReplacePageMessageBox(PageMessageBoxFn fn) { TestBox() = std::move(fn); }

bool SaveReport::Write(const std::wstring &file, const std::function<bool()> &write)
{
    if (Failed())
        return false;
    errno = 0;
    if (write())
        return true;
    // Copied at once, since the string work below may change errno.
    const int error = errno;
    // Failed() tests file_ for emptiness, so a failure without a file name needs the "?" to count.
    file_ = file.empty() ? std::wstring(L"?") : file;
    reason_ = error != 0 ? shared::UTF8ToUTF16(std::strerror(error)) : Text(L"IDS_STR_NOT_WRITTEN");
    return false;
}

bool SaveReport::Tell() const
{
    if (!Failed())
        return true;
    std::wstring text = Text(L"IDS_STR_SAVE_FAILED");
    // A text lacking a mark is left as it is; 2 is the mark's length.
    for (const auto &[mark, value] : {std::pair{L"%1", file_}, std::pair{L"%2", reason_}})
        if (const auto at = text.find(mark); at != std::wstring::npos)
            text.replace(at, 2, value);
    const std::wstring caption = Text(L"IDS_STR_INFORMATION");
    const unsigned type = ui::MB_OK | ui::MB_ICONWARNING;
    if (TestBox())
        TestBox()(text, caption, type);
    else
        CSUIMsgBox(owner_, text.c_str(), caption.c_str(), type);
    return false;
}

long PortNumber(const std::wstring &text)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    long value = 0;
    // Stops at the first other character: "9000x" gives 9000, "-1" gives 0.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Checked after each digit, so value never exceeds 10000009, which fits a 32-bit long;
        // "99999999" returns 9999999.
        if (value > 1000000)
            return value; // far out of range; no overflow
    }
    return value;
}

PageBase::PageBase(QWidget *parent, unsigned id, int dluWidth, int dluHeight) : QWidget(parent)
{
    SetControlId(this, id);
    // Integer division rounds down: 200 by 100 units become 300 by 162 pixels.
    resize(Dlu(0, 0, dluWidth, dluHeight).size());
}

void PageBase::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Red is in the low byte: 0x332211 paints as red 0x11, green 0x22, blue 0x33.
    const std::uint32_t c = ui::GlobalManager::GetTextColorRef(L"clr_bk_body");
    p.fillRect(rect(), QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff));
}

} // namespace svcmgr
