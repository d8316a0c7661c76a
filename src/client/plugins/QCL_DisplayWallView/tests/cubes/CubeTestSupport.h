// What the cube dialog tests share: a wall fixture that records the
// per-device result windows and the message boxes the dialogs show, the
// values of the device options they set, and a selector's entries.
#pragma once

#include "../OptionTestSupport.h"
#include "../WallTestSupport.h"

#include "../../canvas/CanvasPrompts.h"

#include <QComboBox>

#include <functional>
#include <optional>
#include <QStringList>

namespace walltest {

// The text between the first `open` and the next `close` of a body.
inline std::wstring Between(const std::wstring &body, const std::wstring &open, const std::wstring &close)
{
    const auto a = body.find(open);
    if (a == std::wstring::npos)
        return {};
    const auto b = body.find(close, a + open.size());
    return body.substr(a + open.size(), b == std::wstring::npos ? std::wstring::npos : b - a - open.size());
}

// A wall whose units "RT_CUBE.c<row>_<column>" stand at the given places.
inline std::shared_ptr<WALL_RESOURCE> WallOfUnits(const std::wstring &id, std::initializer_list<std::pair<int, int>> places)
{
    auto w = MakeWall(id, id, 0, 0);
    for (auto [row, col] : places) {
        WALL_CELL_ENTRY e;
        e.oid = L"RT_CUBE.c" + std::to_wstring(row) + L"_" + std::to_wstring(col);
        e.index.x = static_cast<std::uint32_t>(col);
        e.index.y = static_cast<std::uint32_t>(row);
        w->lsp.push_back(e);
    }
    return w;
}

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
    // The master records every request, then answers with `answer`.
    void AnswerWith(std::function<std::optional<std::wstring>(const fake::Received &)> answer)
    {
        // The master's thread may answer after the case's end: it keeps the recorder.
        auto r = rec;
        master->SetHandler([r, answer](const fake::Received &q) -> std::optional<std::wstring> {
            {
                std::lock_guard<std::mutex> g(r->lock);
                r->got.push_back(q);
            }
            return answer(q);
        });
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
