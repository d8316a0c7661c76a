// What the LED adjustment tests share: the fake master as an LED controller
// (device-option reads answered from a table of key -> value, sets
// recorded), the prompts caught, and the options set read back as
// "key value" texts in order.
#pragma once

#include "OptionTestSupport.h"
#include "WallTestSupport.h"

#include "../canvas/CanvasPrompts.h"
#include "../led_adjust/LedAdjustVocabulary.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <map>
#include <unistd.h>

namespace walltest {

struct LedMaster : Recorder {
    std::map<std::wstring, std::wstring> values; // device option answers by key
    std::map<std::uint32_t, std::wstring> bodies; // whole answers by request code
    std::uint64_t setStatus = 0;
    std::uint64_t getStatus = 0; // a refused state query (the plan query is answered)
    bool answerAll = false; // every value, asked or not
};

class LedAdjustFixture : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        colourFile = std::filesystem::temp_directory_path() / ("ledadj-" + std::to_string(::getpid()) + ".ini");
        std::filesystem::remove(colourFile);
        wallview::ledadj::SetColourFileForTest(colourFile);
        auto s = led;
        master->SetHandler([s](const fake::Received &q) -> std::optional<std::wstring> {
            std::lock_guard<std::mutex> g(s->lock);
            s->got.push_back(q);
            if (q.header.code == 0x4010 && s->getStatus && !Holds(q.body, L">GetColorTemp_Xml<"))
                return fake::Reply(s->getStatus, L"", L"E.1");
            if (q.header.code == 0x4010) {
                std::wstring items;
                for (const auto &[key, value] : s->values)
                    if (s->answerAll || Holds(q.body, L">" + key + L"<"))
                        items += L"<item oid=\"" + key + L"\" value=\"" + XmlEscaped(value) + L"\"/>";
                return fake::Reply(0, L"<record><item oid=\"dev\" type=\"RT_CUBE\"><option>" + items +
                                          L"</option></item></record>");
            }
            if (q.header.code == 0x4011 && s->setStatus)
                return fake::Reply(s->setStatus, L"", L"E.1");
            const auto it = s->bodies.find(q.header.code);
            return it == s->bodies.end() ? fake::Reply(0) : fake::Reply(0, it->second);
        });
        wallview::CanvasPrompts::Instance().SetMessageBox(
            [this](QWidget *, const std::wstring &text, const std::wstring &, unsigned) {
                messages.push_back(text);
                return answer;
            });
        wallview::CanvasPrompts::Instance().SetDeviceErrors(
            [this](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) { deviceErrors.push_back(code); });
        wallview::CanvasPrompts::Instance().SetError([this](std::uint64_t code) { errors.push_back(code); });
    }
    void TearDown() override
    {
        wallview::CanvasPrompts::Instance().SetMessageBox({});
        wallview::CanvasPrompts::Instance().SetDeviceErrors({});
        wallview::CanvasPrompts::Instance().SetError({});
        wallview::ledadj::SetColourFileForTest({});
        std::error_code ignored;
        std::filesystem::remove(colourFile, ignored);
        std::filesystem::remove(colourFile.string() + ".lock", ignored); // the writer's lock beside it
        WallFixture::TearDown();
    }
    static std::wstring Attr(const std::wstring &b, const wchar_t *name, std::size_t from = std::wstring::npos)
    {
        const std::wstring open = std::wstring(L" ") + name + L"=\"";
        const auto a = b.rfind(open, from);
        if (a == std::wstring::npos)
            return {};
        const auto start = a + open.size();
        return b.substr(start, b.find(L'"', start) - start);
    }
    // The key and value of each device option set, in order.
    std::vector<std::wstring> Sets()
    {
        std::vector<std::wstring> out;
        for (const std::wstring &b : led->Bodies(0x4011))
            out.push_back(Attr(b, L"oid") + L" " + Attr(b, L"value"));
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(led->lock);
        led->got.clear();
        messages.clear();
        deviceErrors.clear();
        errors.clear();
    }
    std::shared_ptr<LedMaster> led = std::make_shared<LedMaster>();
    std::filesystem::path colourFile;
    std::vector<std::wstring> messages;
    std::vector<std::uint64_t> deviceErrors, errors;
    int answer = ui::IDOK;
};

} // namespace walltest
