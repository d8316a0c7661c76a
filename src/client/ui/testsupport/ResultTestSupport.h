// What the result-dialog tests, screenshots and benchmark share: a stand-in
// store of one resource type (answers from a map, counts its batches), the
// status text of a code and its part after "-->", and a runner for a modal
// export that reads the dialog while it runs.
#pragma once

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

// A store agent of one type; an unknown id is not found. With nameAll set,
// every id is found as "Name of <id>".
class NameAgent : public CTVKResourceAgent {
public:
    explicit NameAgent(int type, bool nameAll = false) : CTVKResourceAgent(type), m_nameAll(nameAll) {}
    std::uint64_t SearchResource(bool, bool, std::list<const wchar_t *> *, std::list<std::shared_ptr<TVK_RESOURCE>> *,
                                 unsigned, int *) override
    {
        return 0;
    }
    std::uint64_t SearchResource2(bool, bool, std::list<const wchar_t *> *,
                                  std::list<std::shared_ptr<SEARCH_RESOURCE>> *, unsigned, int *) override
    {
        return 0;
    }
    bool GetUserRight(const std::wstring &, TVK_RES_TYPE, const std::wstring &, std::shared_ptr<USER_RIGHT> &) override
    {
        return false;
    }
    std::uint64_t EnumResourceByGroup(const std::wstring &, std::list<std::shared_ptr<TVK_RESOURCE>> &) override
    {
        return 0;
    }
    std::uint64_t EnumResourceByType(std::list<std::shared_ptr<TVK_RESOURCE>> &) override { return 0; }
    bool GetResourceDetail(const std::wstring &id, const std::wstring &, bool,
                           std::shared_ptr<TVK_RESOURCE> &out) override
    {
        if (auto it = records.find(id); it != records.end()) {
            out = it->second;
            return true;
        }
        const std::wstring *name = Name(id);
        if (!name)
            return false;
        out = std::make_shared<TVK_RESOURCE>(id, GetResourceType(), *name, 0);
        return true;
    }
    void GetMultiResourceDetail(const std::list<const std::wstring *> &ids, const std::list<const wchar_t *> &, bool,
                                std::list<std::shared_ptr<TVK_RESOURCE>> &out) override
    {
        ++batches;
        for (const std::wstring *id : ids) {
            asked.push_back(*id);
            if (auto it = records.find(*id); it != records.end())
                out.push_back(it->second);
            else if (const std::wstring *name = Name(*id))
                out.push_back(std::make_shared<TVK_RESOURCE>(*id, GetResourceType(), *name, 0));
        }
    }
    std::map<std::wstring, std::wstring> names;
    // Whole records (a matrix with its inputs), answered before names.
    std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> records;
    int batches = 0;
    std::vector<std::wstring> asked;

private:
    const std::wstring *Name(const std::wstring &id)
    {
        auto it = names.find(id);
        if (it != names.end())
            return &it->second;
        if (!m_nameAll)
            return nullptr;
        return &names.emplace(id, L"Name of " + id).first->second;
    }
    bool m_nameAll = false;
};

inline std::wstring StatusText(std::uint64_t code)
{
    std::wstring t;
    TVKStatus2Str(t, unsigned(code & 0xFFFFFFFF), unsigned(code >> 32));
    return t;
}

// The part after the first "-->", blanks trimmed (the whole text without one).
inline std::wstring AfterArrow(const std::wstring &t)
{
    const auto at = t.find(L"-->");
    std::wstring s = at == std::wstring::npos ? t : t.substr(at + 3);
    while (!s.empty() && s.front() == L' ')
        s.erase(0, 1);
    while (!s.empty() && s.back() == L' ')
        s.pop_back();
    return s;
}

// Result texts of the master's and the client's codes the tests meet, in
// English, written under dir and loaded (each text "<area>--><what>").
inline void LoadTestResultTexts(const std::filesystem::path &dir)
{
    const std::filesystem::path ec = dir / "errorcode";
    std::filesystem::create_directories(ec);
    std::ofstream(ec / "status_module_en.xml") << "<module><item id=\"1\" file=\"master_en.xml\" desc=\"Master\"/>"
                                                  "<item id=\"5\" file=\"client_en.xml\" desc=\"Client\"/></module>";
    std::ofstream(ec / "master_en.xml")
        << "<Status><item customcode=\"1\" customdesc=\"Service\" code=\"0\" desc=\"The master refused\"/>"
           "<item customcode=\"1\" customdesc=\"Window\" code=\"1\" desc=\"Some windows were not opened\"/>"
           "<item customcode=\"1\" customdesc=\"Window\" code=\"0x3010\" desc=\"The window lies outside the wall\"/>"
           "<item customcode=\"1\" customdesc=\"Mode\" code=\"0x2006\" desc=\"The mode does not exist\"/>"
           "<item customcode=\"1\" customdesc=\"Device\" code=\"0x2008\" desc=\"The operation is not supported for the device\"/>"
           "<item customcode=\"1\" customdesc=\"Device\" code=\"0x2013\" desc=\"The device does not exist\"/>"
           "</Status>";
    std::ofstream(ec / "client_en.xml") << "<Status><item customcode=\"1\" customdesc=\"Connection\" code=\"0x1008\" "
                                           "desc=\"The connection to the master was lost\"/></Status>";
    LoadCodeTexts(ec.wstring(), dir.wstring(), L"en");
}

// Runs call (a modal export); inspect sees the active modal dialog of type
// Dialog while it runs, then close ends it. Returns whether one ran.
template <class Dialog>
bool RunModal(const std::function<void()> &call, const std::function<void(Dialog *)> &inspect,
              const std::function<void(Dialog *)> &close)
{
    bool seen = false;
    // The check is dropped with this context when no dialog ran, so it never
    // fires later with the references of a call that has returned.
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        auto *dlg = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        seen = dlg != nullptr;
        if (dlg) {
            inspect(dlg);
            close(dlg);
        }
    });
    call();
    return seen;
}

} // namespace uitest
