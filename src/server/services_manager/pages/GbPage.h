// The GB28181 platform service page (template 1400): the service's two ports
// in the shared settings file and its lower platforms, edited in a working
// list (add, modify, delete through the parameter dialog) that only "Save"
// writes and "Cancel" reloads. Each row shows how many of its catalogue's
// resources the master refused in the service's run (as the service last
// wrote them when the page started or cancelled). GUI thread only.
#pragma once

#include "gb28181/PlatformFile.h"
#include "widgets/PageCommon.h"

#include <functional>
#include <map>
#include <memory>

class CSUIBox;
class CSUIButton;
class CSUIListCtrl;
class CSUIMaskedEdit;
class CSUIStatic;

namespace svcmgr {

class CGB28181PlatformSvrMgrPage : public PageBase {
public:
    enum Id : unsigned {
        kBox = 1401, kPortLabel = 1402, kPort = 1403, kSipLabel = 1404, kSipPort = 1405, kSave = 1406,
        kCancel = 1407, kAdd = 1408, kModify = 1409, kDelete = 1410, kList = 1412,
    };
    explicit CGB28181PlatformSvrMgrPage(QWidget *parent);
    ~CGB28181PlatformSvrMgrPage() override;

    void OnInitDialog();
    void OnBtnSave();
    void OnBtnCancel();
    void OnBtnAdd();
    void OnBtnModify();
    void OnBtnDelete();

    // Runs the parameter dialog on a record (null: a new one); the result
    // when it ended with OK, else null. Tests replace it.
    using ParamRunner = std::function<gb::PlatformPtr(gb::PlatformPtr record)>;
    void SetParamRunner(ParamRunner run) { runParam_ = std::move(run); }

    CSUIMaskedEdit *PortEdit() const { return port_; }
    CSUIMaskedEdit *SipPortEdit() const { return sipPort_; }
    CSUIListCtrl *List() const { return list_; }
    const gb::PlatformList &Platforms() const { return platforms_; }

private:
    void LoadPorts();
    void InitDeviceList();
    void FillRows();
    void AddDeviceRow(const gb::PlatformPtr &record);

    CSUIBox *box_ = nullptr;
    CSUIStatic *portLabel_ = nullptr, *sipLabel_ = nullptr;
    CSUIMaskedEdit *port_ = nullptr, *sipPort_ = nullptr;
    CSUIListCtrl *list_ = nullptr;
    CSUIButton *add_ = nullptr, *modify_ = nullptr, *delete_ = nullptr, *save_ = nullptr, *cancel_ = nullptr;
    gb::PlatformFile file_;
    gb::PlatformList platforms_;
    std::map<std::wstring, std::size_t> refused_; // the service's catalogue refusals, by SubID
    ParamRunner runParam_;
};

} // namespace svcmgr
