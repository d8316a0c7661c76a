// CDlgDevList: the device tab of the run-information window: the site's
// devices of seven types (matrices, multi-port devices, codec boxes,
// processors, LED cells, sending boxes, central-control hosts, in that
// order) with number, type, model, control string and the online state the
// master gives (0xA0B1), a snapshot filled once per opening. The eight
// requests run on the tab's worker; until (or when) the states do not come
// the rows read "unknown", and when the master refuses or fails the state
// request the note line under the list says so and why. GUI thread only.
#pragma once

#include "lists/RunInfoRules.h"

#include <QWidget>

#include <cstdint>

#include <functional>
#include <list>
#include <memory>

class CSUIListCtrl;
class QLabel;
class TVK_RESOURCE;
class DEVICE_ONLINESTATUS;

namespace pluginkit {
class RequestWorker;
}

namespace ommgr {

inline constexpr int kDevListId = 6002;

class CDlgDevList : public QWidget {
    Q_OBJECT
public:
    // `texts` gives the column and state texts of a key.
    CDlgDevList(std::function<std::wstring(const wchar_t *key, const wchar_t *fallback)> texts,
                QWidget *parent = nullptr);
    ~CDlgDevList() override;

    CSUIListCtrl *List() const { return m_list; }
    // The line under the list: hidden while the states were read.
    QLabel *Note() const { return m_note; }
    // Asks for the devices and their states on the worker; the rows are
    // replaced when the answer is applied.
    void RefreshDeviceList();
    bool Busy() const;

    // ---- Replaceable requests (tests) ------------------------------------------------------------
    std::function<std::list<std::shared_ptr<TVK_RESOURCE>>(int type)> enumerate;
    // Fills the states and returns the request's 64-bit result.
    std::function<std::uint64_t(const std::list<BASE_DEVICE_RESOURCE> &devices, std::list<DEVICE_ONLINESTATUS> &states)>
        askStates;

signals:
    void Filled();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Fill(const std::list<std::shared_ptr<TVK_RESOURCE>> &devices);
    // Shows why the states could not be read (a success hides the line).
    void ShowStatesResult(std::uint64_t result);
    void Layout();
    // The control column as wide as its longest text, narrower where the
    // state column would leave the list's width.
    void FitControlColumn();

    std::function<std::wstring(const wchar_t *, const wchar_t *)> m_texts;
    CSUIListCtrl *m_list = nullptr;
    QLabel *m_note = nullptr;
    StateTexts m_stateTexts;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

// The device types of the tab, in their order.
const std::vector<int> &DeviceListTypes();

} // namespace ommgr
