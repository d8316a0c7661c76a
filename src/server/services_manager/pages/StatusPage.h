// The service status page (template 1100): a row per service with its state
// text and one start or stop button. The page neither asks nor controls the
// services: the main dialog hands it each state (on the GUI thread), and its
// buttons send a start or stop request to the main dialog, which runs it.
#pragma once

#include "control/ServiceModel.h"
#include "widgets/PageCommon.h"

#include <map>
#include <string>

class CSUIBox;
class CSUIButton;
class CSUIStatic;

namespace svcmgr {

class CManagerSrvPage : public PageBase {
public:
    // requestTarget receives the requests (the main dialog).
    CManagerSrvPage(QWidget *parent, QWidget *requestTarget);

    // Texts, the state table and the first rows (every row at 9).
    void OnInitDialog();

    void SetMasterState(int code) { SetState(Service::Master, code); }
    void SetPreviewState(int code) { SetState(Service::Preview, code); }
    void SetGB28181State(int code) { SetState(Service::GB28181, code); }
    void SetState(Service service, int code);
    int State(Service service) const { return states_[Index(service)]; }

    CSUIStatic *StateText(Service service) const { return stateTexts_[Index(service)]; }
    CSUIButton *Button(Service service) const { return buttons_[Index(service)]; }

    // The request a row's button sends in its row's state.
    static unsigned RequestFor(Service service, int code);

private:
    void OnButton(Service service);

    QWidget *target_;
    CSUIBox *box_ = nullptr;
    CSUIStatic *labels_[kServiceCount] = {};
    CSUIStatic *stateTexts_[kServiceCount] = {};
    CSUIButton *buttons_[kServiceCount] = {};
    int states_[kServiceCount] = {state::kNotInstalled, state::kNotInstalled, state::kNotInstalled};
    std::wstring startText_, stopText_;
    std::map<int, std::wstring> stateTable_;
};

} // namespace svcmgr
