// The input and the output channel pages of the device resource sheet: one
// editable row per port of the record's inport or outport vector (physical
// channel, logical channel, signal, code, remark), the vector brought to the
// record's port count on every activation, the IP-video port of encoders and
// decoders, and one edit carried over all selected rows.
//
// The rows' item data point into the sheet's record; every change of the
// vector is followed by a full refill. The list's edit messages reach the
// page as the list delivers them (WindowMessageEvent).
#pragma once

#include "DevResPage.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <set>
#include <string>
#include <vector>

class CSUIInplaceItem;
namespace pluginkit {
class CMultiSelListCtrl;
}

namespace commontip {

// What the two pages share: the list, its columns and editors, the fill
// and the edit handling.
class CChannelPageBase : public CDevResPageBase {
    Q_OBJECT
public:
    CChannelPageBase(CResourceSheetHost *sheet, int idd, int listId, const wchar_t *captionKey,
                     QWidget *parent = nullptr);

    bool OnInitDialog() override;
    bool OnKillActive() override;

    pluginkit::CMultiSelListCtrl *List() const { return m_list; }
    std::set<int> &Selection() { return m_selection; }

    void InitChannelList(pluginkit::CMultiSelListCtrl *list, const ChannelHeadings &headings);
    // Brings the vector to count records (numbering the new ones on from
    // `start`, giving them the default signal), forces the last record's
    // signal when forcedLast is not 0, merges the description into every
    // remark, then shows one row per record. A count above the pages'
    // largest is refused with a message and the vector kept as it is.
    void FillChannelList(pluginkit::CMultiSelListCtrl *list, std::vector<SPATH_INPUT_DYNAMIC> &ports,
                         int defaultSignal, std::uint32_t count, int start, const std::wstring *description);
    void FillChannelList(pluginkit::CMultiSelListCtrl *list, std::vector<SPATH_OUTPUT_STATIC> &ports,
                         int defaultSignal, std::uint32_t count, int forcedLast, const std::wstring *description);
    void UpdateSelectedRows(pluginkit::CMultiSelListCtrl *list, SPATH_BASE_CHANNEL *record, int row, int column);

    // The list's messages: -1 for an editor off the list's rows, else 0.
    std::intptr_t OnBeginEdit(CSUIInplaceItem *editor);
    std::intptr_t OnCellChanged(CSUIInplaceItem *editor);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // True when every row's port has a signal type (not empty, not MIX
    // alone); otherwise the message is shown.
    bool CheckSignalTypes();
    template <class Port> void ShowRows(pluginkit::CMultiSelListCtrl *list, std::vector<Port> &ports,
                                        const std::wstring *description);

    pluginkit::CMultiSelListCtrl *m_list = nullptr;
    std::set<int> m_selection;
    const wchar_t *m_captionKey = nullptr;
};

class CDevInputPage : public CChannelPageBase {
    Q_OBJECT
public:
    enum { kIdd = 3005, kListId = 3006 };
    explicit CDevInputPage(CResourceSheetHost *sheet, QWidget *parent = nullptr);
    bool OnSetActive() override;
    long OnWizardNext() override;
    int OnFinish() override;
};

class CDevOutputPage : public CChannelPageBase {
    Q_OBJECT
public:
    enum { kIdd = 3007, kListId = 3008 };
    explicit CDevOutputPage(CResourceSheetHost *sheet, QWidget *parent = nullptr);
    bool OnSetActive() override;
    int OnFinish() override;
};

} // namespace commontip
