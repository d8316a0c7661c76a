// What the cube dialog tests share: a wall fixture that records the
// per-device result windows and the message boxes the dialogs show, the
// values of the device options they set, and a selector's entries.
#pragma once

#include "../OptionTestSupport.h"
#include "../WallTestSupport.h"

#include "../../canvas/CanvasPrompts.h"

#include <QComboBox>
#include <QStringList>

namespace walltest {

class CubeDialogFixture : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        rec = std::make_shared<Recorder>();
        wallview::CanvasPrompts::Instance().SetDeviceErrors(
            [this](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) { errors.push_back(code); });
        wallview::CanvasPrompts::Instance().SetMessageBox(
            [this](QWidget *, const std::wstring &text, const std::wstring &, unsigned) {
                warnings.push_back(text);
                return 1;
            });
    }
    void TearDown() override
    {
        wallview::CanvasPrompts::Instance().SetDeviceErrors({});
        wallview::CanvasPrompts::Instance().SetMessageBox({});
        WallFixture::TearDown();
    }
    // The value of each device option set (0x4011), in order.
    std::vector<std::wstring> Sets()
    {
        std::vector<std::wstring> out;
        for (const std::wstring &b : rec->Bodies(0x4011)) {
            const auto a = b.find(L"value=\"");
            out.push_back(a == std::wstring::npos ? b : b.substr(a + 7, b.find(L'"', a + 7) - a - 7));
        }
        return out;
    }
    static QStringList Items(QComboBox *box)
    {
        QStringList l;
        for (int i = 0; i < box->count(); ++i)
            l << box->itemText(i);
        return l;
    }
    std::shared_ptr<Recorder> rec;
    std::vector<std::uint64_t> errors;
    std::vector<std::wstring> warnings;
};

} // namespace walltest
