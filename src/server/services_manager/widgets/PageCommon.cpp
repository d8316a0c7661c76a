// Shared page pieces (see PageCommon.h).
#include "widgets/PageCommon.h"

#include "settings/Texts.h"

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>

#include <cwctype>

#include <QPainter>

namespace svcmgr {

namespace {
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

void ReplacePageMessageBox(PageMessageBoxFn fn) { TestBox() = std::move(fn); }

long PortNumber(const std::wstring &text)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > 1000000)
            return value; // far out of range; no overflow
    }
    return value;
}

PageBase::PageBase(QWidget *parent, unsigned id, int dluWidth, int dluHeight) : QWidget(parent)
{
    SetControlId(this, id);
    resize(Dlu(0, 0, dluWidth, dluHeight).size());
}

void PageBase::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const std::uint32_t c = ui::GlobalManager::GetTextColorRef(L"clr_bk_body");
    p.fillRect(rect(), QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff));
}

} // namespace svcmgr
