// The signal properties dialog: views (mode 0), adds (1) or modifies (2) one
// signal: name, group, type (output kind), model from the master's signal
// models, section, audio with its channel count, PTZ and KVM flags, and the
// model's parameters in the property grid the master describes. In add mode
// a numbered batch ("Cam" with 1 to 3 gives Cam1, Cam2, Cam3, at most 1000)
// goes out in one request. "Save and continue" keeps the input for the next
// signal, "save and close" ends the dialog; a refusal of the master shows
// the per-resource result window and keeps the input.
//
// Signals of the model "@APPWEB@Text" show, under the grid, a picture of
// their text as the wall shows it (font, colours, background from the
// parameters); it follows every change in the grid, shrinks a stored
// background picture to its own size, and its JPEG goes out as the
// parameter "Image" of the first signal saved.
//
// Threads: GUI thread. The models, the grid's description and the save run
// on the dialog's request worker with the save buttons disabled and the wait
// cursor shown until the answer; a model chosen while a description request
// runs is loaded after it, so the grid always shows the last chosen model.
// Answers for a closed dialog are dropped. The grid's values are never
// logged. Control ids stay as object names.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QImage>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CSUIComboBox;
class CXMLPropertyGridCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pluginkit {
class RequestWorker;
class CVPluginResourceMgrBase;
} // namespace pluginkit

namespace signalplugin {

enum SignalPropCtrl : int {
    kPropDlgTemplate = 3006,
    kPropNameLabel = 3008, kPropNameEdit = 3011, kPropGroupLabel = 3009, kPropGroupEdit = 3013,
    kPropOrderLabel = 3052, kPropOrderEdit = 3051, kPropTypeLabel = 3010, kPropTypeCombo = 3017,
    kPropModelCombo = 3018, kPropModelLabel = 3014, kPropGridFrame = 3015, kPropPreviewFrame = 3016,
    kPropAudioCheck = 3044, kPropChannelsLabel = 3045, kPropChannelsEdit = 3041, kPropPtzCheck = 3047,
    kPropSectionLabel = 3048, kPropSectionCombo = 3050, kPropFullScreenCheck = 3046, kPropKvmCheck = 3049,
    kPropBatchCheck = 3022, kPropBatchLabel = 3021, kPropBatchFrom = 3023, kPropBatchTo = 3024,
    kPropSaveContinue = 3007, kPropSaveClose = 3038, kPropCancel = 2,
};

// The model combo's entries for a signal output from the master's model
// list, in the order shown: display text and the index of the model entry.
struct ModelChoice {
    std::wstring text;
    int model = -1;
};
std::vector<ModelChoice> ModelChoicesFor(int output, const std::vector<SUPPORTED_MODEL> &models);
// "@APPWEB@Text" shows "Text"; a name with two or more "@" the part after the
// second, with one the part after it, else the whole name.
std::wstring AppWebDisplayName(const std::wstring &model);

// What the desktop-text preview reads from a signal's parameters.
struct TextPreviewStyle {
    std::wstring font, text;
    int fontSize = 0;                  // tenths of a point
    std::uint32_t textColour = 0;      // 0x00BBGGRR
    int bgMode = 0;                    // 0 colour, 1 picture, 2 transparent
    std::uint32_t bgColour = 255;      // 0x00BBGGRR
};

class CSignalPropDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum Mode { kView = 0, kAdd = 1, kModify = 2 };
    CSignalPropDlg(int mode, std::wstring groupId, std::wstring signalId, QWidget *parent = nullptr);
    ~CSignalPropDlg() override;

    // The resource manager the records come from (the plug-in's unless a
    // test gives its own); before OnInitDialog.
    void SetResourceMgr(pluginkit::CVPluginResourceMgrBase *manager) { m_manager = manager; }

    bool OnInitDialog() override;

    // ---- Steps (public for the tests) ---------------------------------------------------------
    void OnBnClickedContinue() { Save(false); }
    void OnBnClickedSaveAndExit() { Save(true); }
    void OnBnClickedBatch();
    void OnCbnSelchangeType();
    void OnCbnSelchangeModel();
    void OnBnClickedAudio();
    // Grid values into the record, then the preview follows.
    void OnPropertyChanged();
    // A double click at a dialog point: on the name label the id (with
    // `withName` id, three tabs and name), elsewhere an empty clipboard.
    void CopySignalIdToClipboard(QPoint dialogPoint, bool withName);
    // The preview: parse the parameters, draw into the preview bitmap.
    void ParseTextPreview();
    void DrawTextPreview();

    // ---- State (tests) -------------------------------------------------------------------------
    int OpenMode() const { return m_mode; }
    bool Busy() const;
    int Saves() const { return m_saves; }
    const SIGNAL_RESOURCE *Working() const { return m_working.get(); }
    const std::wstring &CurrentModel() const { return m_currentModel; }
    bool PreviewShown() const { return m_previewShown; }
    const QImage &PreviewBitmap() const { return m_previewBitmap; }
    const TextPreviewStyle &PreviewStyle() const { return m_style; }
    QWidget *Control(int id) const;
    QLineEdit *Edit(int id) const;
    QCheckBox *Check(int id) const;
    CSUIComboBox *Combo(int id) const;
    CXMLPropertyGridCtrl *Grid() const { return m_grid; }
    // The records sent by the last save that reached the master (copies).
    const std::list<std::shared_ptr<SIGNAL_RESOURCE>> &LastSent() const { return m_lastSent; }

    // A message box of the dialog (key of its text); the plug-in's message
    // hook answers it in tests.
    void Tell(const std::wstring &textKey, const std::wstring &text, bool withCaption);

signals:
    // An answer of the worker was applied (tests wait for it).
    void RequestDone();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct Models;
    void LoadModels();
    void FillTypeAndSection();
    void LoadSignal(bool full);
    bool FillModelList(int output);
    void ApplyType();
    void LoadModelProperties();
    void ApplyModelDescription(int modelIndex, std::uint64_t code, std::wstring xml);
    bool CheckInput();
    bool CollectSignal();
    std::list<std::shared_ptr<SIGNAL_RESOURCE>> BuildSignalList();
    void Save(bool andClose);
    void ShowPreview(bool on);
    void ReadControls();
    void WriteControls();
    void SetSaveButtonsEnabled(bool on);
    void HoldCursor();
    void ReleaseCursor();
    int SelectedType() const;
    int SelectedModelEntry() const;
    void SelectSectionStartingWith(const std::wstring &text);
    QRect FrameRect(int id) const;

    int m_mode;
    std::wstring m_groupId, m_signalId;
    pluginkit::CVPluginResourceMgrBase *m_manager = nullptr;
    std::vector<SUPPORTED_MODEL> m_models;
    std::unique_ptr<SIGNAL_RESOURCE> m_working;
    std::wstring m_currentModel;
    bool m_procKvm = false;
    int m_order = -1, m_batchFrom = 1, m_batchTo = 1, m_channels = 0;
    bool m_batch = false, m_audio = false, m_fullScreen = false, m_ptz = false, m_kvm = false;

    std::map<int, QWidget *> m_controls;
    CSUIComboBox *m_type = nullptr, *m_model = nullptr, *m_section = nullptr;
    CXMLPropertyGridCtrl *m_grid = nullptr;
    QWidget *m_previewFrame = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;

    // Requests in flight: the description answered for the newest choice.
    bool m_describing = false, m_describeAgain = false, m_saving = false;
    int m_cursorHolds = 0, m_saves = 0;
    std::list<std::shared_ptr<SIGNAL_RESOURCE>> m_lastSent;

    // The desktop-text preview.
    bool m_previewShown = false;
    QImage m_previewBitmap, m_background;
    TextPreviewStyle m_style;
};

// Runs the dialog modally (a test's opener takes its place: it gets the
// dialog before it would run).
void ReplaceSignalPropDialogOpener(std::function<void(CSignalPropDlg &)> opener);
void RunSignalPropDialog(int mode, const std::wstring &groupId, const std::wstring &signalId, QWidget *parent);

} // namespace signalplugin
