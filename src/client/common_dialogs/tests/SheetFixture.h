// The widget tests' fixture: the client core on the fake master, which
// answers the sheet's requests from the test's tables (models and their
// descriptions per type, the add or modify answer), the library's language
// texts loaded, and sheets made and shown as an export makes them, but
// without exec(), so a test drives them on its own event loop.
#pragma once

#include "CoreOnFakeMaster.h"
#include "SheetTestSupport.h"
#include "UiTestSupport.h"

#include "sheet/DevResSheet.h"
#include "sheet/Entries.h"
#include "sheet/ResourceObjects.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PluginKit/ResImageList.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

class SheetOnFakeMaster : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        ASSERT_NO_FATAL_FAILURE(CoreOnFakeMaster::SetUp());
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", commontip::kModuleName);
        master->SetHandler([this](const fake::Received &r) { return Answer(r); });
    }
    void TearDown() override
    {
        sheets.clear();
        CoreOnFakeMaster::TearDown();
    }

    std::optional<std::wstring> Answer(const fake::Received &r)
    {
        std::lock_guard<std::mutex> g(lock);
        received.push_back({r.header.code, r.body});
        const std::wstring type = Attr(r.body, L"type");
        switch (r.header.code) {
        case 0x2001: {
            std::wstring list;
            for (const auto &m : models[type])
                list += L"<item><model>" + m + L"</model><type>" + type + L"</type></item>";
            return fake::Reply(modelStatus, L"<record><item type=\"" + type + L"\"><list>" + list +
                                                L"</list></item></record>");
        }
        case 0x2002: {
            const std::wstring model = Attr(r.body, L"model");
            auto &byModel = descriptions[type];
            auto it = byModel.find(model);
            const std::wstring xml = it != byModel.end() ? it->second : byModel[L"common"];
            return fake::Reply(0, L"<record><item type=\"" + type + L"\"><list><item model=\"" + model +
                                      L"\"><xml>" + xml + L"</xml></item></list></item></record>");
        }
        case 0x2006:
        case 0x2007: return fake::Reply(commitStatus, commitRecord);
        default: return fake::Reply(0);
        }
    }
    static std::wstring Attr(const std::wstring &body, const std::wstring &name)
    {
        const std::wregex re(name + L"=\"([^\"]*)\"");
        std::wsmatch m;
        return std::regex_search(body, m, re) ? m[1].str() : std::wstring();
    }
    int Count(std::uint32_t code)
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (const auto &r : received)
            n += r.first == code ? 1 : 0;
        return n;
    }
    std::wstring LastBody(std::uint32_t code)
    {
        std::lock_guard<std::mutex> g(lock);
        for (auto it = received.rbegin(); it != received.rend(); ++it)
            if (it->first == code)
                return it->second;
        return {};
    }

    // A sheet over the record, shown, its first requests answered.
    commontip::CDevResSheet *Open(const std::shared_ptr<TVK_RESOURCE> &record, int mode)
    {
        sheets.push_back(std::make_unique<commontip::CDevResSheet>(record, mode));
        commontip::CDevResSheet *s = sheets.back().get();
        s->show();
        EXPECT_TRUE(sheettest::SpinUntil([s] { return !s->IsBusy(); }));
        return s;
    }
    bool Idle(commontip::CDevResSheet *s) { return sheettest::SpinUntil([s] { return !s->IsBusy(); }); }
    // Next (or Finish) and its requests answered.
    void Next(commontip::CDevResSheet *s)
    {
        s->OnBtnNext();
        Idle(s);
    }

    std::mutex lock;
    std::vector<std::pair<std::uint32_t, std::wstring>> received;
    std::map<std::wstring, std::vector<std::wstring>> models;                      // by type name
    std::map<std::wstring, std::map<std::wstring, std::wstring>> descriptions;    // type -> model -> xml
    std::uint64_t modelStatus = 0, commitStatus = 0;
    std::wstring commitRecord;
    std::vector<std::unique_ptr<commontip::CDevResSheet>> sheets;
};

// A new record of the type, as the add export makes it.
inline std::shared_ptr<TVK_RESOURCE> NewRecord(int type)
{
    return commontip::GetResourceFactory(type)->CreateResource(L"", L"");
}

// A stored-looking device record of that class.
template <class T = MDEVICE_RESOURCE>
std::shared_ptr<T> Device(int type, const std::wstring &name, const std::wstring &model, int output)
{
    auto d = std::make_shared<T>();
    d->type = type;
    d->oid = std::wstring(ResourceType2Str(type)) + L"." + name;
    d->name = name;
    d->model = model;
    d->output = output;
    return d;
}

// A description of items oid=value (ui "edit").
inline std::wstring Desc(const std::vector<std::pair<std::wstring, std::wstring>> &items)
{
    std::wstring x = L"<xml_ui version=\"1\"><param>";
    for (const auto &[oid, value] : items)
        x += L"<item oid=\"" + oid + L"\" name=\"" + oid + L"\" type=\"wstring\" value=\"" + value +
             L"\" ui=\"edit\"></item>";
    return x + L"</param></xml_ui>";
}
