// What the pages of the device resource sheet know of their sheet: the
// working record, the mode, the page-list facts decided from the record's
// class before any page initialises, the signal-type table, the default
// output signal the basic page chooses, and the operations the pages call
// (commit, the grid's values, the title, requests on the sheet's worker).
// The sheet (sheet/DevResSheet.h) implements it; the pages never see the
// sheet's own class, so pages/ links nothing of sheet/.
//
// Also the library's texts (its language table, module "QCL_CommonTipPlugin")
// and its message boxes. UI thread only.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QSV_ResourceRecords/ResourceBase.h>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>

class QComboBox;
class QWidget;

namespace commontip {

inline constexpr wchar_t kModuleName[] = L"QCL_CommonTipPlugin";

// The text of a key of the library's language table (empty when missing).
const std::wstring &Text(const wchar_t *key);
// The skinned message box (modal), the answer as the platform's box gives it.
int MessageBox(QWidget *owner, const std::wstring &text, const std::wstring &caption, unsigned type);
// The result windows' language: the program's UI language ("CHS", "CHT", "EN").
std::wstring ResultLanguage();

enum SheetMode { kModeView = 0, kModeAdd = 1, kModeModify = 2 };
// What a finish step answers: refused (stay), done (close), or a commit
// sent to the master whose answer decides later.
enum FinishResult { kFinishRefused = 0, kFinishDone = 1, kFinishPending = 2 };

// Port counts above this are refused: a typed count is allocated as records.
inline constexpr unsigned kMaxPortCount = 4096;

class CResourceSheetHost {
public:
    CResourceSheetHost(std::shared_ptr<TVK_RESOURCE> record, int mode);
    virtual ~CResourceSheetHost();
    CResourceSheetHost(const CResourceSheetHost &) = delete;
    CResourceSheetHost &operator=(const CResourceSheetHost &) = delete;

    // Sends the record as the mode says (view: done at once).
    virtual int Commit() = 0;
    virtual void SetTitle(const std::wstring &text) = 0;
    // The value of a grid item of the basic page; false without one.
    virtual bool GetPropertyValue(const wchar_t *key, std::wstring &value) = 0;

    // Fills a combo from the signal-type table: with the please-select entry
    // (code 0) first and MIX left out; the KVM codes left out while adding.
    void FillSignalOutputCombo(QComboBox *combo, bool withPleaseSelect) const;

    // Runs work on the sheet's worker and apply with its result on the UI
    // thread; the buttons are disabled and the wait cursor shows meanwhile.
    template <class R> bool Request(std::function<R()> work, std::function<void(R)> apply)
    {
        BeginRequest();
        const bool posted = Worker().template Post<R>(std::move(work), [this, apply = std::move(apply)](R r) {
            EndRequest();
            apply(std::move(r));
        });
        if (!posted)
            EndRequest();
        return posted;
    }
    bool IsBusy() const { return m_busy > 0; }

    std::shared_ptr<TVK_RESOURCE> m_resource;
    int m_mode = kModeView;
    // Page list facts, from the record's class.
    bool m_hasInputPage = false;
    bool m_hasOutputPage = false;
    bool m_hasWinSizePage = false;
    int m_defaultOutput = 0;
    std::map<int, const wchar_t *> m_signalTypes;

protected:
    virtual pluginkit::RequestWorker &Worker() = 0;
    // Called as the first request starts and the last one ends.
    virtual void OnBusyChanged(bool busy) = 0;

private:
    void BeginRequest();
    void EndRequest();
    int m_busy = 0;
};

// The five headings of the channel lists (physical channel, logical
// channel, signal, code, remark), replaced by every sheet made.
struct ChannelHeadings {
    std::wstring physical, logical, signal, code, remark;
};
ChannelHeadings &Headings();

// The signal text of a set of codes: names in ascending code order joined by "/".
std::wstring SignalText(const std::set<int32_t> &codes);

} // namespace commontip
