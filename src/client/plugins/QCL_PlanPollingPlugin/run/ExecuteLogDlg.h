// The run's failures "预案执行错误信息": one row per failed step, numbered
// from 1, with the step's operation, its target's name and the result as
// the client's status text. Only shows; closed with its close box or Esc.
// GUI thread only.
#pragma once

#include "run/ExecutePlanDlg.h"

#include <QCL_SoftwareUI/SUIDialog.h>

#include <vector>

class CSUIListCtrl;

namespace planplugin {

class CExecuteLogDlg : public CSUIDialog {
    Q_OBJECT
public:
    CExecuteLogDlg(std::vector<PLAN_STEP_ERROR> errors, QWidget *parent = nullptr);
    CSUIListCtrl *List() const { return m_list; }

private:
    std::vector<PLAN_STEP_ERROR> m_errors;
    CSUIListCtrl *m_list = nullptr;
};

} // namespace planplugin
