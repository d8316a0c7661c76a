// The basic page of the device resource sheet: name, signal type, model
// (from the master's model list) and the model's parameters in an
// XML-described property grid, whose values live in the record's extra map
// and, for devices, partly in its control string. Next (and Finish on a
// one-page sheet) validates and writes them into the sheet's record.
//
// The model list and the parameter description are asked on the sheet's
// worker; the answers fill the combo and the grid on the UI thread.
#pragma once

#include "DevResPage.h"

#include <QCL_PlexaProtocolHelper/ResourceApi.h>

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

class CSUIComboBox;
class CSUIEdit;
class CSUIStatic;
class CXMLPropertyGridCtrl;
class QFrame;

namespace commontip {

class CBasicDevResPage : public CDevResPageBase {
    Q_OBJECT
public:
    enum { kIdd = 3000 };
    CBasicDevResPage(CResourceSheetHost *sheet, int type, QWidget *parent = nullptr);
    ~CBasicDevResPage() override;

    bool OnInitDialog() override;
    bool OnSetActive() override;
    long OnWizardNext() override;
    // A one-page sheet finishes here: the checks of Next, then the commit.
    int OnFinish() override;

    void OnCbnSelchangeModel();
    void OnCbnSelchangeSignalType();
    void LoadModelXmlUI(int index);
    // Splits "HDMI/VGA" into codes; names that are no signal are dropped.
    static void ParseSignalOutputs(const std::wstring &text, std::set<int> &codes, std::list<int> &ordered);

    CSUIStatic *NameLabel() const { return m_nameLabel; }
    CSUIEdit *NameEdit() const { return m_name; }
    CSUIComboBox *SignalCombo() const { return m_signal; }
    CSUIComboBox *ModelCombo() const { return m_model; }
    CXMLPropertyGridCtrl *Grid() const { return m_grid; }
    const std::vector<SUPPORTED_MODEL> &Models() const { return m_models; }
    // The text the clipboard gets for a double-click at a page point.
    void CopyResourceText(QPoint pagePoint, bool withName);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FetchModelList();
    void FillModelCombo();
    // Asks the description of a model; on its answer rebuilds the grid,
    // with the record's values and the signal rules when `full`.
    void RequestDescription(const std::wstring &model, bool full);
    void ApplyDescription(std::wstring xml, bool full);
    void SetGridValues();
    std::wstring SelectedModel() const;
    int SelectedSignal() const;
    void SelectSignalByPrefix(const std::wstring &name);
    void ApplyViewMode();
    void Layout();

    CSUIStatic *m_nameLabel = nullptr, *m_typeLabel = nullptr, *m_modelLabel = nullptr;
    CSUIEdit *m_name = nullptr;
    CSUIComboBox *m_signal = nullptr, *m_model = nullptr;
    QFrame *m_frame = nullptr;
    CXMLPropertyGridCtrl *m_grid = nullptr;

    std::vector<SUPPORTED_MODEL> m_models;
    std::wstring *m_modelField = nullptr;
    int *m_outputField = nullptr;
    std::map<std::wstring, std::wstring> *m_extra = nullptr;
    int m_type = 0;
    // Items the description must not show ("channel" of DVS and mark
    // boxes): their values stay in the record.
    std::list<std::wstring> m_hiddenIds;
};

} // namespace commontip
