// The signal properties dialog (see SignalPropDlg.h).
#include "dialogs/SignalPropDlg.h"

#include "module/SignalModule.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cwctype>

namespace signalplugin {

namespace {

// Time limit given to the model and description requests. The destructor waits 1000 ms longer,
// 4000 in all, so a running request can reach its own limit first.
constexpr unsigned kTimeoutMs = 3000;
// The name limit counts characters and the next two count digits. Nine digits reach at most
// 999999999, which fits an int, and three digits keep the batch bounds between 0 and 999.
constexpr int kSignalType = 3, kWallType = 7, kNameLimit = 20, kOrderLimit = 9, kBoundLimit = 3,
              kBatchLimit = 1000;
// Output kinds that need their own treatment in the model lists, the audio controls or the
// full-screen switch. kHdmi is the kind a new signal starts with.
constexpr int kHdmi = 7, kIpVideo = 3, kIpVideo4k = 129, kBrelo = 17, kApp = 18, kAudio = 19, kAppWeb = 36;
// Choosing this model swaps the grid's description area for the text preview.
const std::wstring kTextModel = L"@APPWEB@Text";
const std::wstring kWallModel = L"Moravik Spoll";

// A control's place in dialog units of the template (253 x 337); controls
// the template puts outside the dialog stay out of sight.
constexpr CtrlPlace kPropPlaces[] = {
    {kPropNameLabel, 7, 9, 40, 10},      {kPropNameEdit, 50, 7, 196, 14},      {kPropGroupLabel, 7, 27, 40, 10},
    {kPropGroupEdit, 50, 25, 196, 14},   {kPropOrderLabel, 7, 45, 40, 10},     {kPropOrderEdit, 50, 43, 60, 14},
    {kPropTypeLabel, 7, 45, 40, 10},     {kPropTypeCombo, 50, 43, 70, 14},     {kPropModelCombo, 125, 43, 121, 14},
    {kPropModelLabel, -200, -200, 40, 10}, {kPropGridFrame, 7, 63, 239, 190},  {kPropPreviewFrame, 7, 193, 239, 60},
    {kPropAudioCheck, 7, 261, 80, 10},   {kPropChannelsLabel, 92, 261, 32, 10}, {kPropChannelsEdit, 126, 259, 40, 14},
    {kPropPtzCheck, 176, 261, 70, 10},   {kPropSectionLabel, 7, 279, 40, 10},  {kPropSectionCombo, 50, 277, 100, 14},
    {kPropFullScreenCheck, -200, -200, 60, 10}, {kPropKvmCheck, 176, 279, 70, 10}, {kPropBatchCheck, 7, 297, 55, 10},
    {kPropBatchLabel, 64, 297, 40, 10},  {kPropBatchFrom, 106, 295, 40, 14},   {kPropBatchTo, 164, 295, 40, 14},
    // Wide enough for the captions of the three languages ("Save and continue").
    {kPropSaveContinue, 36, 317, 86, 16}, {kPropSaveClose, 126, 317, 68, 16},  {kPropCancel, 196, 317, 50, 16},
};
// The dash between the two batch bounds. It has id 0 because it is not registered in m_controls
// and is never looked up.
constexpr CtrlPlace kDashPlace = {0, 149, 297, 12, 10};

bool BeginsWithNoCase(const QString &text, const std::wstring &prefix)
{
    return text.startsWith(QString::fromStdWString(prefix), Qt::CaseInsensitive);
}

// The number a parameter holds (0 for none).
long long NumberOf(const std::wstring &value)
{
    // stoll throws both for text without a leading number and for a value out of range, and both
    // become 0. Trailing text is ignored, so "12px" gives 12.
    try {
        return std::stoll(value);
    } catch (...) {
        return 0;
    }
}

// The frame under the grid that shows the preview bitmap.
class PreviewFrame : public QWidget {
public:
    // The callback may be empty, in which case paintEvent draws nothing of its own.
    PreviewFrame(QWidget *parent, std::function<void(QPainter &)> paint) : QWidget(parent), m_paint(std::move(paint))
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_paint)
            m_paint(p);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

// One opener for the whole process, created at first use. Returning a reference lets
// ReplaceSignalPropDialogOpener assign to it.
std::function<void(CSignalPropDlg &)> &Opener()
{
    static std::function<void(CSignalPropDlg &)> opener;
    return opener;
}

} // namespace

// ---- Model lists ----------------------------------------------------------------------------------

std::wstring AppWebDisplayName(const std::wstring &model)
{
    // Cuts off everything up to the second "@", or up to the first when there is just one.
    // "@APPWEB@Text" has them at 0 and 7, so the text from 8 on, "Text", is returned. A name
    // without "@" comes back unchanged.
    const auto first = model.find(L'@');
    if (first == std::wstring::npos)
        return model;
    const auto second = model.find(L'@', first + 1);
    return model.substr((second == std::wstring::npos ? first : second) + 1);
}

// Each choice pairs a display text with the index of its model in the given vector. The dialog
// stores that index as the combo box item's data, so the vector may grow afterwards but must not
// be reordered while the list is in use. The first two branches keep the vector's order, the last
// one sorts by text.
std::vector<ModelChoice> ModelChoicesFor(int output, const std::vector<SUPPORTED_MODEL> &models)
{
    std::vector<ModelChoice> out;
    if (output == kIpVideo || output == kIpVideo4k) {
        for (std::size_t i = 0; i < models.size(); ++i) {
            const std::wstring &name = models[i].model;
            // The test for an empty name comes first because name[0] is read next. Names with a
            // leading "@" are tied to another output kind and do not belong in the camera list.
            if (name.empty() || name[0] == L'@' || name == L"HDMI")
                continue;
            out.push_back({GetIpVidelModelEx(name), static_cast<int>(i)});
        }
        return out;
    }
    if (output == kAppWeb) {
        for (std::size_t i = 0; i < models.size(); ++i) {
            const std::wstring &name = models[i].model;
            // The search ignores case and accepts the word anywhere in the name.
            if (!name.empty() && __StrIStrW(name.c_str(), L"APPWEB"))
                out.push_back({AppWebDisplayName(name), static_cast<int>(i)});
        }
        return out;
    }
    const wchar_t *kind = SignalOutput2Str(output);
    // Models tied to an output kind carry it after an "@". If the kind has no text, the pattern is
    // a bare "@" and every tied model matches.
    const std::wstring pattern = L"@" + std::wstring(kind ? kind : L"");
    // Logical order compares runs of digits as numbers, so "CH2" comes before "CH10", which plain
    // text order would reverse.
    auto logical = [](const std::wstring &a, const std::wstring &b) { return __StrCmpLogicalW(a.c_str(), b.c_str()) < 0; };
    // Keyed by display text, so models that show the same text give one entry. emplace does not
    // overwrite, so the first model in the vector wins.
    std::map<std::wstring, int, decltype(logical)> byText(logical);
    // Whether names without any "@" are offered as well. Two output kinds accept only models tied
    // to them.
    const bool plainToo = output != kBrelo && output != kApp;
    for (std::size_t i = 0; i < models.size(); ++i) {
        const std::wstring &name = models[i].model;
        if (name.find(pattern) != std::wstring::npos)
            byText.emplace(name.substr(name.rfind(L'@') + 1), static_cast<int>(i));
        else if (plainToo && models[i].type == kSignalType && name.find(L'@') == std::wstring::npos)
            byText.emplace(name, static_cast<int>(i));
    }
    // The map is walked in sorted order, and GB28181 is left out of the offered models.
    for (const auto &[text, index] : byText)
        if (text != L"GB28181")
            out.push_back({text, index});
    return out;
}

// ---- Construction ---------------------------------------------------------------------------------

CSignalPropDlg::CSignalPropDlg(int mode, std::wstring groupId, std::wstring signalId, QWidget *parent)
    : CSUIDialog(parent), m_mode(mode), m_groupId(std::move(groupId)), m_signalId(std::move(signalId))
{
    // The captions below are looked up while the controls are built, so the texts have to be ready
    // first.
    EnsureTexts();
    ui::SetCtrlId(this, kPropDlgTemplate);
    setModal(true);
    QWidget *client = Client();
    ui::UseDarkLookOn(client);
    // Positions a control by its id and registers it in m_controls. Control(), Edit(), Check() and
    // Combo() find only what has passed through here.
    auto place = [&](QWidget *w, int id) {
        PlaceCtrl(w, id, kPropPlaces);
        m_controls[id] = w;
        return w;
    };
    auto label = [&](int id, const wchar_t *key, const wchar_t *fallback) {
        return place(new QLabel(TextOr(key, fallback), client), id);
    };
    // An edit field that accepts digits only, up to the limit. It can still be empty, which
    // ReadControls turns into 0.
    auto digits = [&](int id, int limit) {
        auto *e = new QLineEdit(client);
        e->setMaxLength(limit);
        // The validator is a child of the edit field and is deleted with it.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        return static_cast<QLineEdit *>(place(e, id));
    };
    auto check = [&](int id, const wchar_t *key, const wchar_t *fallback) {
        return static_cast<QCheckBox *>(place(new QCheckBox(TextOr(key, fallback), client), id));
    };
    auto button = [&](int id, const wchar_t *key, const wchar_t *fallback) {
        return static_cast<QPushButton *>(place(new QPushButton(TextOr(key, fallback), client), id));
    };

    label(kPropNameLabel, L"IDC_STATIC_NAME", L"名称x");
    auto *name = static_cast<QLineEdit *>(place(new QLineEdit(client), kPropNameEdit));
    name->setMaxLength(kNameLimit);
    label(kPropGroupLabel, L"IDC_STATIC_GROUP", L"分组");
    // Display only: LoadSignal fills in the group's name from m_groupId.
    static_cast<QLineEdit *>(place(new QLineEdit(client), kPropGroupEdit))->setReadOnly(true);
    label(kPropOrderLabel, L"IDC_STATIC_ORDER", L"序号")->hide();
    // Hidden but still in use: WriteControls puts the order here and CollectSignal takes it back,
    // so the value survives a save.
    digits(kPropOrderEdit, kOrderLimit)->hide();
    label(kPropTypeLabel, L"IDC_STATIC_TYPE", L"类型型号");
    m_type = static_cast<CSUIComboBox *>(place(new CSUIComboBox(client), kPropTypeCombo));
    m_model = static_cast<CSUIComboBox *>(place(new CSUIComboBox(client), kPropModelCombo));
    label(kPropModelLabel, L"IDC_STATIC_MODEL", L"型号");
    // Sent to the back so that it only frames the grid, which OnInitDialog places one pixel inside
    // it.
    place(new CSUIBox(client), kPropGridFrame)->lower();
    // The frame only calls back into the dialog, which owns the bitmap and all the preview state.
    m_previewFrame = place(new PreviewFrame(client,
                                            [this](QPainter &p) {
                                                if (!m_previewShown)
                                                    return;
                                                // The bitmap is brought up to date at paint time,
                                                // then copied to the screen. Save encodes this same
                                                // bitmap.
                                                DrawTextPreview();
                                                p.drawImage(0, 0, m_previewBitmap);
                                            }),
                           kPropPreviewFrame);
    m_previewFrame->hide();
    check(kPropAudioCheck, L"IDC_CHECKAUDIO", L"是否携带音频");
    label(kPropChannelsLabel, L"IDC_STATIC_CHANNELS", L"声道数");
    digits(kPropChannelsEdit, 9);
    check(kPropPtzCheck, L"IDC_CHECKPTZ", L"云台控制");
    label(kPropSectionLabel, L"IDC_STATIC_SECTION", L"分    类")->hide();
    m_section = static_cast<CSUIComboBox *>(place(new CSUIComboBox(client), kPropSectionCombo));
    m_section->hide();
    check(kPropFullScreenCheck, L"IDC_CHECKFULLSCREEN", L"全屏显示")->hide();
    // Full screen applies to two output kinds only. LoadSignal and ApplyType enable the box when
    // one of them is chosen.
    Check(kPropFullScreenCheck)->setEnabled(false);
    check(kPropKvmCheck, L"IDC_CHECK_KVMSUPPORT", L"是否支持KVM")->hide();
    check(kPropBatchCheck, L"IDC_CHECK_BATCH", L"批量添加");
    label(kPropBatchLabel, L"ID_STATIC_SERIAL", L"名称序号");
    digits(kPropBatchFrom, kBoundLimit);
    digits(kPropBatchTo, kBoundLimit);
    (new QLabel(QStringLiteral("——"), client))->setGeometry(ToPixels(kDashPlace));
    button(kPropSaveContinue, L"IDC_BUTTON_CONTINUE", L"保存并继续");
    button(kPropSaveClose, L"IDC_BUTTON_SAVEANDEXIT", L"保存并关闭")->setDefault(true);
    button(kPropCancel, L"IDCANCEL", L"取消")->hide();

    const QSize size = ui::DialogUnitsToPixels(253, 337);
    resize(size.width(), size.height() + 30);
    setWindowTitle(TextOr(L"IDD_SIGNAL_PROPERTY", L"信号源属性"));
    // All slow requests of the dialog go through this worker, so Busy() can ask it and the
    // destructor can stop it.
    m_worker = std::make_unique<pluginkit::RequestWorker>(this, L"signal properties dialog");

    connect(static_cast<QPushButton *>(Control(kPropSaveContinue)), &QPushButton::clicked, this,
            [this] { OnBnClickedContinue(); });
    connect(static_cast<QPushButton *>(Control(kPropSaveClose)), &QPushButton::clicked, this,
            [this] { OnBnClickedSaveAndExit(); });
    connect(static_cast<QPushButton *>(Control(kPropCancel)), &QPushButton::clicked, this, [this] { reject(); });
    // clicked comes from the user and not from setChecked, so WriteControls can set the boxes
    // without running these handlers.
    connect(Check(kPropBatchCheck), &QCheckBox::clicked, this, [this] { OnBnClickedBatch(); });
    connect(Check(kPropAudioCheck), &QCheckBox::clicked, this, [this] { OnBnClickedAudio(); });
    // activated likewise reports only a choice made by the user. Code that calls setCurrentIndex
    // must load the model list or the parameters itself.
    connect(m_type, &QComboBox::activated, this, [this](int) { OnCbnSelchangeType(); });
    connect(m_model, &QComboBox::activated, this, [this](int) { OnCbnSelchangeModel(); });
}

CSignalPropDlg::~CSignalPropDlg()
{
    // Stopped before anything else is torn down, because the answer handlers hold a pointer to
    // this dialog.
    if (m_worker)
        m_worker->Stop(std::chrono::milliseconds(kTimeoutMs + 1000));
    // Answers dropped with the dialog leave no wait cursor behind.
    while (m_cursorHolds > 0)
        ReleaseCursor();
}

// Returns null for an id that was not registered.
QWidget *CSignalPropDlg::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}
// This and the next two also give null when the control is of another class, so an id must be used
// with its matching accessor.
QLineEdit *CSignalPropDlg::Edit(int id) const { return qobject_cast<QLineEdit *>(Control(id)); }
QCheckBox *CSignalPropDlg::Check(int id) const { return qobject_cast<QCheckBox *>(Control(id)); }
CSUIComboBox *CSignalPropDlg::Combo(int id) const { return qobject_cast<CSUIComboBox *>(Control(id)); }

// True while a request runs, a model description is awaited or a save is unanswered. Save refuses
// to start then.
bool CSignalPropDlg::Busy() const { return m_worker->Busy() || m_describing || m_saving; }

QRect CSignalPropDlg::FrameRect(int id) const { return PlaceOf(kPropPlaces, id); }

// Qt keeps override cursors on a stack, so each set needs its own restore. The counter records how
// many entries belong to this dialog; overlapping requests simply add to it.
void CSignalPropDlg::HoldCursor()
{
    ++m_cursorHolds;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void CSignalPropDlg::ReleaseCursor()
{
    // Without this check a surplus release would take away a cursor that some other part of the
    // program had set.
    if (m_cursorHolds <= 0)
        return;
    --m_cursorHolds;
    QGuiApplication::restoreOverrideCursor();
}

// Shows the given text, or the one stored under textKey if the text is empty. Callers pass a text
// of their own when numbers had to be formatted into it.
void CSignalPropDlg::Tell(const std::wstring &textKey, const std::wstring &text, bool withCaption)
{
    AskOrTell(this, text.empty() ? Text(textKey.c_str()) : text, withCaption ? Text(L"IDS_ERROR_TIPS") : L"",
              ui::MB_ICONWARNING);
}

// ---- Initialisation -------------------------------------------------------------------------------

bool CSignalPropDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    // The bounds can be edited only while batch adding is on. OnBnClickedBatch keeps this in step
    // later.
    Edit(kPropBatchFrom)->setEnabled(m_batch);
    Edit(kPropBatchTo)->setEnabled(m_batch);

    // The preview bitmap has the frame's size for the dialog's life.
    m_previewBitmap = QImage(FrameRect(kPropPreviewFrame).size(), QImage::Format_RGB888);
    // A new QImage has undefined content until it is filled.
    m_previewBitmap.fill(Qt::black);

    m_grid = new CXMLPropertyGridCtrl(nullptr, Client());
    m_grid->setObjectName(QStringLiteral("grid"));
    // One pixel in on each side, so the box behind it stays visible as a frame.
    m_grid->setGeometry(FrameRect(kPropGridFrame).adjusted(1, 1, -1, -1));
    m_grid->show();
    connect(m_grid, &CXMLPropertyGridCtrl::PropertyItemsChanged, this, [this](const PROPERTY_ITEM_ARRAY &) {
        OnPropertyChanged();
    });

    // Runs before LoadModels because the mode decides what LoadSignal enables. A signal whose
    // output kind is reported as KVM is forced into view mode, whatever mode the caller asked for.
    if (!m_signalId.empty()) {
        std::shared_ptr<TVK_RESOURCE> found;
        if (FindLocalResourceByID(kSignalType, m_signalId, found))
            if (const auto *signal = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(found.get())) {
                m_procKvm = IsProcKvm(signal->output, nullptr);
                if (m_procKvm)
                    m_mode = kView;
            }
    }

    m_grid->EnableHeaderCtrl(false);
    m_grid->EnableDescriptionArea(true);
    m_grid->MarkModifiedProperties(true);
    // Comes last and only starts the work: type, section, record and parameters are filled in when
    // the answer arrives, so the dialog is not complete when this method returns.
    LoadModels();
    return true;
}

// The answer of the model request, filled by the request function and read by the answer handler.
// The lower 32 bits of the code are 0 on success.
struct CSignalPropDlg::Models {
    std::uint64_t code = 0;
    std::list<SUPPORTED_MODEL> list;
};

void CSignalPropDlg::LoadModels()
{
    // Every way out must give this hold back: the answer handler does it, or the lines after Post
    // if the request was not accepted.
    HoldCursor();
    SetSaveButtonsEnabled(false);
    // The first function works only on data of its own and leaves the dialog alone. The second one
    // receives the result and updates the controls.
    const bool posted = m_worker->Post<std::shared_ptr<Models>>(
        [] {
            auto a = std::make_shared<Models>();
            const TVK_RES_TYPE type = kSignalType;
            std::wstring end;
            a->code = EnumTVKModelSTL(&type, a->list, kTimeoutMs, end);
            return a;
        },
        [this](std::shared_ptr<Models> a) {
            ReleaseCursor();
            // After a failure m_models keeps its content and the dialog is filled all the same,
            // just with fewer models to choose from.
            if (static_cast<std::uint32_t>(a->code) == 0)
                m_models.assign(a->list.begin(), a->list.end());
            FillTypeAndSection();
            // Needs the type and section lists filled just before, because it selects entries in
            // them.
            LoadSignal(true);
            // A new signal has no stored parameters, so its controls are set as if the user had
            // just chosen the type.
            if (m_mode == kAdd)
                ApplyType();
            emit RequestDone();
        });
    // No answer will come for a request that was not accepted, so the cursor is given back here.
    if (!posted)
        ReleaseCursor();
}

void CSignalPropDlg::FillTypeAndSection()
{
    m_type->clear();
    for (int code : pluginkit::kSignalDialogOutputs)
        m_type->addItem(QString::fromWCharArray(SignalOutput2Str(code)), code);
    m_section->clear();
    // Entry 0 is blank and means no section. That is why the search for a section starts at 1 and
    // CollectSignal ignores index 0.
    m_section->addItem(QString(), 0);
    const auto sections = g_mapSection.find(kSignalType);
    if (sections != g_mapSection.end())
        for (const std::wstring &s : sections->second)
            m_section->addItem(QString::fromStdWString(s), QString::fromStdWString(s));
    m_type->setCurrentIndex(0);
    m_section->setCurrentIndex(0);
}

// Passing true is only a request: without a loaded record both buttons stay off, saving and
// continuing needs add mode, and view mode allows neither. Callers need not check the mode
// themselves.
void CSignalPropDlg::SetSaveButtonsEnabled(bool on)
{
    const bool loaded = m_working != nullptr;
    Control(kPropSaveContinue)->setEnabled(on && loaded && m_mode == kAdd);
    Control(kPropSaveClose)->setEnabled(on && loaded && m_mode != kView);
}

void CSignalPropDlg::LoadSignal(bool full)
{
    // A manager set on the dialog takes precedence over the module's own.
    pluginkit::CVPluginResourceMgrBase *manager = m_manager ? m_manager : &ViewMgr();
    // Cleared first, so that a failed load leaves null, the state in which the buttons stay off
    // and Save returns at once.
    m_working.reset();
    if (m_mode == kAdd) {
        // A new record starts as HDMI without audio. These values are shown in the controls below
        // and then adjusted by ApplyType.
        m_working = std::make_unique<SIGNAL_RESOURCE>();
        m_working->type = kSignalType;
        m_working->output = kHdmi;
        m_working->AttachAudo = m_working->fullScreen = m_working->allowLabel = m_working->online = false;
        m_working->SoundChannels = 0;
        Control(kPropSaveContinue)->show();
        Control(kPropSaveClose)->show();
    } else {
        // View mode leaves the values readable but locks the controls and the grid.
        // SetSaveButtonsEnabled keeps the save button off in this mode as well.
        if (m_mode == kView) {
            for (int id : {kPropSaveClose, kPropModelCombo, kPropTypeCombo, kPropSectionCombo, kPropNameEdit,
                           kPropAudioCheck, kPropChannelsLabel, kPropChannelsEdit, kPropOrderEdit, kPropPtzCheck})
                Control(id)->setEnabled(false);
            m_grid->SetReadOnly(1);
        }
        Control(kPropSaveContinue)->hide();
        Control(kPropSaveClose)->setVisible(m_mode == kModify);
        // Batch adding makes new signals, so it has no meaning for an existing one.
        Control(kPropBatchCheck)->setEnabled(false);
        // The whole stored record: every field the dialog does not show
        // (channels, matrix, live state) goes back to the master as it was.
        std::shared_ptr<TVK_RESOURCE> stored;
        // The detailed local record is tried first and the manager's clone second. In both cases
        // the data is copied, so edits do not touch the stored record until they are saved. A
        // record of another class counts as not found.
        if (FindLocalResourceDetailByID(kSignalType, m_signalId, stored) && stored)
            if (const auto *signal = dynamic_cast<const SIGNAL_RESOURCE *>(stored.get()))
                m_working = std::make_unique<SIGNAL_RESOURCE>(*signal);
        if (!m_working)
            if (auto clone = manager->CloneResourceDetail(m_signalId))
                if (auto *signal = dynamic_cast<SIGNAL_RESOURCE *>(clone.get()))
                    m_working = std::make_unique<SIGNAL_RESOURCE>(*signal);
    }
    if (!m_working) {
        Control(kPropSaveContinue)->setEnabled(false);
        Control(kPropSaveClose)->setEnabled(false);
    } else {
        Edit(kPropNameEdit)->setText(full || m_mode != kAdd ? QString::fromStdWString(m_working->name) : QString());
        // If the group is not found the pointer stays empty and the field is left blank.
        std::shared_ptr<TVK_RESOURCE> group;
        manager->FindResourceOrGroup(m_groupId, group);
        Edit(kPropGroupEdit)->setText(group ? QString::fromStdWString(group->name) : QString());
        SetSaveButtonsEnabled(true);
        if (full) {
            const int output = m_working->output;
            // A stored model that the server did not list is added to m_models, so that it can be
            // selected and saved again. This has to happen before FillModelList builds the
            // choices. Names are compared without regard to case, and the two IP video kinds are
            // not treated this way.
            if (m_mode != kAdd && output != kIpVideo && output != kIpVideo4k && !m_working->model.empty()) {
                const QString model = QString::fromStdWString(m_working->model);
                const bool known = std::any_of(m_models.begin(), m_models.end(), [&](const SUPPORTED_MODEL &m) {
                    return QString::fromStdWString(m.model).compare(model, Qt::CaseInsensitive) == 0;
                });
                if (!known) {
                    SUPPORTED_MODEL extra;
                    extra.model = m_working->model;
                    extra.type = kSignalType;
                    m_models.push_back(extra);
                }
            }
            // A stored kind none of the offered types names is shown as one
            // more entry, so saving keeps it.
            if (m_type->findData(output) < 0 && m_mode != kAdd) {
                const wchar_t *kind = SignalOutput2Str(output);
                m_type->addItem(QString::fromWCharArray(kind ? kind : L""), output);
            }
            // Both the text and the code must match. If no entry does, -1 leaves the box without a
            // selection and no parameters are requested.
            int typeAt = -1;
            const wchar_t *kind = SignalOutput2Str(output);
            const QString kindText = QString::fromWCharArray(kind ? kind : L"");
            for (int i = 0; i < m_type->count() && !kindText.isEmpty(); ++i)
                if (m_type->itemText(i).startsWith(kindText) && m_type->itemData(i).toInt() == output) {
                    typeAt = i;
                    break;
                }
            m_type->setCurrentIndex(typeAt);
            if (output == kApp || output == kAppWeb)
                Check(kPropFullScreenCheck)->setEnabled(true);
            // An audio signal carries sound by its nature, so the check box is locked and only the
            // channel count matters.
            if (output == kAudio)
                Check(kPropAudioCheck)->setEnabled(false);
            FillModelList(output);
            // The model's display text: for cameras without leading "$",
            // otherwise the part after the last "@".
            const std::wstring &stored = m_working->model;
            // The stored name is reduced the same way as the list texts, or the two could not be
            // compared: "@KIND@A2" is shown as "A2".
            const auto lastAt = stored.rfind(L'@');
            const std::wstring shown = output == kIpVideo || output == kIpVideo4k ? std::wstring(GetIpVidelModelEx(stored))
                                       : lastAt == std::wstring::npos           ? stored
                                                                                : stored.substr(lastAt + 1);
            int modelAt = -1;
            // An empty text would match every entry, so the loop does not run for one. The first
            // entry that begins with the text is chosen.
            for (int i = 0; i < m_model->count() && !shown.empty(); ++i)
                if (BeginsWithNoCase(m_model->itemText(i), shown)) {
                    modelAt = i;
                    break;
                }
            m_model->setCurrentIndex(modelAt);
            m_audio = m_working->AttachAudo;
            m_fullScreen = m_working->fullScreen;
            m_channels = static_cast<int>(m_working->SoundChannels);
            // The channel count can be edited when the signal carries audio or is itself an audio
            // signal.
            if (!m_audio && output != kAudio) {
                Control(kPropChannelsLabel)->setEnabled(false);
                Control(kPropChannelsEdit)->setEnabled(false);
            }
            SelectSectionStartingWith(m_working->Section);
            m_ptz = m_working->PTZ;
            m_kvm = m_working->supportkvm;
            m_order = m_working->order;
            m_grid->RemoveAllProperties();
            WriteControls();
            // Starts another request. The grid stays empty until its answer reaches
            // ApplyModelDescription.
            if (m_type->currentIndex() >= 0)
                LoadModelProperties();
        }
    }
    WriteControls();
    Edit(kPropNameEdit)->setFocus();
}

void CSignalPropDlg::SelectSectionStartingWith(const std::wstring &text)
{
    // Every text starts with the empty string, so without this check an empty section would select
    // the first real entry.
    if (text.empty())
        return;
    // Skips the blank entry 0. If nothing matches, the current selection is left alone.
    for (int i = 1; i < m_section->count(); ++i)
        if (m_section->itemText(i).startsWith(QString::fromStdWString(text))) {
            m_section->setCurrentIndex(i);
            return;
        }
}

// Replaces the offered models and reports whether there are any. Each item carries its model's
// index in m_models as data; SelectedModelEntry reads it back.
bool CSignalPropDlg::FillModelList(int output)
{
    m_model->clear();
    for (const ModelChoice &c : ModelChoicesFor(output, m_models))
        m_model->addItem(QString::fromStdWString(c.text), c.model);
    return m_model->count() > 0;
}

// The code of the chosen output kind, or -1 when nothing is selected. The code is the item's data,
// not its position in the list.
int CSignalPropDlg::SelectedType() const
{
    return m_type->currentIndex() < 0 ? -1 : m_type->currentData().toInt();
}

int CSignalPropDlg::SelectedModelEntry() const
{
    // Gives an index that is valid in m_models, or -1. Callers check just for -1 before they use
    // it.
    if (m_model->currentIndex() < 0)
        return -1;
    const int at = m_model->currentData().toInt();
    return at >= 0 && at < static_cast<int>(m_models.size()) ? at : -1;
}

// ---- Controls and members -------------------------------------------------------------------------

void CSignalPropDlg::ReadControls()
{
    // Copies the controls into the members that the checks and CollectSignal work with. An empty
    // number field counts as 0. Name and order are not included; they are read straight from their
    // fields.
    m_batch = Check(kPropBatchCheck)->isChecked();
    m_audio = Check(kPropAudioCheck)->isChecked();
    m_fullScreen = Check(kPropFullScreenCheck)->isChecked();
    m_ptz = Check(kPropPtzCheck)->isChecked();
    m_kvm = Check(kPropKvmCheck)->isChecked();
    m_channels = Edit(kPropChannelsEdit)->text().toInt();
    m_batchFrom = Edit(kPropBatchFrom)->text().toInt();
    m_batchTo = Edit(kPropBatchTo)->text().toInt();
}

void CSignalPropDlg::WriteControls()
{
    // The reverse of ReadControls. Whatever the user changed since the last ReadControls is
    // overwritten, so handlers of user actions read first.
    Check(kPropBatchCheck)->setChecked(m_batch);
    Check(kPropAudioCheck)->setChecked(m_audio);
    Check(kPropFullScreenCheck)->setChecked(m_fullScreen);
    Check(kPropPtzCheck)->setChecked(m_ptz);
    Check(kPropKvmCheck)->setChecked(m_kvm);
    Edit(kPropChannelsEdit)->setText(QString::number(m_channels));
    Edit(kPropBatchFrom)->setText(QString::number(m_batchFrom));
    Edit(kPropBatchTo)->setText(QString::number(m_batchTo));
    // A negative order means none and is shown as an empty field. CollectSignal in turn leaves the
    // order untouched when the field is empty.
    Edit(kPropOrderEdit)->setText(m_order >= 0 ? QString::number(m_order) : QString());
}

void CSignalPropDlg::OnBnClickedBatch()
{
    ReadControls();
    Edit(kPropBatchFrom)->setEnabled(m_batch);
    Edit(kPropBatchTo)->setEnabled(m_batch);
}

void CSignalPropDlg::OnBnClickedAudio()
{
    ReadControls();
    Control(kPropChannelsLabel)->setEnabled(m_audio);
    Control(kPropChannelsEdit)->setEnabled(m_audio);
    // Turning audio on starts with one channel, since CheckInput refuses 0. Turning it off keeps
    // the number on screen but locks it, and CollectSignal then stores 0.
    if (m_audio) {
        m_channels = 1;
        Edit(kPropChannelsEdit)->setText(QStringLiteral("1"));
    }
}

void CSignalPropDlg::OnCbnSelchangeType()
{
    // Takes over what the user has typed so far, because ApplyType ends by writing the members
    // back to the controls.
    ReadControls();
    ApplyType();
}

void CSignalPropDlg::ApplyType()
{
    const int type = SelectedType();
    if (type < 0)
        return;
    // The new list replaces the old one, so the first model is selected. With no models the box
    // stays empty and the parameters are requested for an empty model name.
    if (FillModelList(type))
        m_model->setCurrentIndex(0);
    // A new type starts without audio; WriteControls below clears the check box.
    m_audio = false;
    if (type == kAudio) {
        Check(kPropAudioCheck)->setEnabled(false);
        Control(kPropChannelsLabel)->setEnabled(true);
        Control(kPropChannelsEdit)->setEnabled(true);
    } else {
        Check(kPropAudioCheck)->setEnabled(m_mode != kView);
        Control(kPropChannelsLabel)->setEnabled(false);
        Control(kPropChannelsEdit)->setEnabled(false);
        ShowPreview(false);
    }
    Check(kPropFullScreenCheck)->setEnabled(type == kApp || type == kAppWeb);
    m_grid->RemoveAllProperties();
    LoadModelProperties();
    WriteControls();
    // Placed after WriteControls, which fills the same field from m_channels and would overwrite
    // it.
    if (type == kAudio)
        Edit(kPropChannelsEdit)->setText(QStringLiteral("1"));
    // Pan and tilt control is offered for one of the two IP video kinds, not for the 4K one.
    Check(kPropPtzCheck)->setEnabled(type == kIpVideo && m_mode != kView);
}

void CSignalPropDlg::OnCbnSelchangeModel()
{
    ReadControls();
    // The old model's parameters disappear at once instead of staying until the answer arrives.
    m_grid->RemoveAllProperties();
    if (m_type->currentIndex() >= 0)
        LoadModelProperties();
}

// ---- The model's parameters ------------------------------------------------------------------------

void CSignalPropDlg::LoadModelProperties()
{
    // One description request at a time: a choice made meanwhile is loaded
    // when the running one has answered.
    if (m_describing) {
        // Several choices made during one request need just one more. If A is being loaded and the
        // user picks B and then C, the answer for A starts a single request for C.
        m_describeAgain = true;
        return;
    }
    // The name is copied for the request, while the index is kept for the answer. The index stays
    // valid because m_models only grows at its end after the first load.
    const int entry = SelectedModelEntry();
    const std::wstring model = entry >= 0 ? m_models[static_cast<std::size_t>(entry)].model : std::wstring();
    ShowPreview(model == kTextModel);
    m_describing = true;
    HoldCursor();
    SetSaveButtonsEnabled(false);
    using Answer = std::shared_ptr<std::pair<std::uint64_t, std::wstring>>;
    const bool posted = m_worker->Post<Answer>(
        [model] {
            auto a = std::make_shared<std::pair<std::uint64_t, std::wstring>>();
            const TVK_RES_TYPE type = kSignalType;
            std::wstring end;
            a->first = EnumResourceXmlUISTL(&type, model, a->second, kTimeoutMs, end);
            return a;
        },
        [this, entry](Answer a) {
            ReleaseCursor();
            m_describing = false;
            SetSaveButtonsEnabled(true);
            // The answer that has just arrived belongs to an earlier choice, so it is dropped
            // unread and the current selection is requested. RequestDone is not emitted until the
            // final answer.
            if (m_describeAgain) {
                m_describeAgain = false;
                LoadModelProperties();
                return;
            }
            ApplyModelDescription(entry, a->first, std::move(a->second));
            emit RequestDone();
        });
    // Undoes everything set above. If m_describing stayed true, Busy() would block saving and
    // every later choice would merely be postponed.
    if (!posted) {
        m_describing = false;
        ReleaseCursor();
        SetSaveButtonsEnabled(true);
    }
}

void CSignalPropDlg::ApplyModelDescription(int entry, std::uint64_t code, std::wstring xml)
{
    // An index of -1 gives an empty name, which then counts as the current model.
    const std::wstring model = entry >= 0 ? m_models[static_cast<std::size_t>(entry)].model : std::wstring();
    ShowPreview(model == kTextModel);
    // Some models imply a section, which is preselected here. For the others the choice returns to
    // the blank entry.
    const auto section = g_mapSignalSection.find(model);
    if (section != g_mapSignalSection.end())
        SelectSectionStartingWith(section->second);
    else
        m_section->setCurrentIndex(0);
    // Old parameters are set aside only on a real change of model. At the first description
    // m_currentModel is still empty, so the stored parameters stay in place and reach the grid. A
    // difference in case alone does not count as a change.
    std::map<std::wstring, std::wstring> saved;
    if (m_working && !m_currentModel.empty() &&
        QString::fromStdWString(m_currentModel).compare(QString::fromStdWString(model), Qt::CaseInsensitive) != 0)
        saved.swap(m_working->extra);
    m_currentModel = model;
    // Only add mode can create a batch, so only here are the batch controls opened again.
    if (m_mode == kAdd) {
        Check(kPropBatchCheck)->setEnabled(true);
        Edit(kPropBatchFrom)->setEnabled(m_batch);
        Edit(kPropBatchTo)->setEnabled(m_batch);
        WriteControls();
    }
    m_grid->RemoveAllProperties();
    // After a failed request the grid stays empty.
    if (static_cast<std::uint32_t>(code) == 0)
        m_grid->UpdateXML(xml);
    if (m_working) {
        // Must follow UpdateXML, which creates the properties that these values belong to.
        m_grid->SetValue(m_working->extra);
        if (m_previewShown) {
            // Reads the parameters back from the grid, so that the preview also knows those the
            // record did not have yet.
            m_grid->GetData(m_working->extra);
            ParseTextPreview();
            m_previewFrame->update();
        }
        if (!saved.empty()) {
            // The new model's keys the old parameters also had keep the old
            // values.
            m_grid->GetData(m_working->extra);
            for (auto &[key, value] : m_working->extra) {
                const auto old = saved.find(key);
                if (old != saved.end())
                    value = old->second;
            }
        }
    }
}

void CSignalPropDlg::OnPropertyChanged()
{
    if (!m_working)
        return;
    // Keeps the record's parameters in step with the grid after each edit; the preview is parsed
    // from that record, not from the grid.
    m_grid->GetData(m_working->extra);
    if (m_previewShown) {
        ParseTextPreview();
        m_previewFrame->update();
    }
}

// ---- Checks, collection, saving --------------------------------------------------------------------

bool CSignalPropDlg::CheckInput()
{
    // The trimmed name goes back into the field, because CollectSignal reads the field and not
    // this variable.
    const std::wstring name = Trimmed(Edit(kPropNameEdit)->text().toStdWString());
    Edit(kPropNameEdit)->setText(QString::fromStdWString(name));
    if (name.empty()) {
        Tell(L"IDS_ERROR_SIGNALNAMEISEMPTY", L"", true);
        Edit(kPropNameEdit)->setFocus();
        return false;
    }
    // Uses the members, so ReadControls must have run before. The channel count matters only for a
    // signal that has sound.
    if ((m_audio || SelectedType() == kAudio) && m_channels == 0) {
        Tell(L"IDS_ERROR_SOUNDCHANNELSZERO", L"", true);
        Edit(kPropNameEdit)->setFocus();
        return false;
    }
    // Equal bounds are accepted and make a batch of one.
    if (m_batch && m_batchTo < m_batchFrom) {
        Tell(L"IDS_ERROR_FROMLAGERTHANTO",
             ui::FormatLangText(Text(L"IDS_ERROR_FROMLAGERTHANTO"),
                                {static_cast<long long>(m_batchFrom), static_cast<long long>(m_batchTo)}),
             true);
        Edit(kPropBatchFrom)->setFocus();
        return false;
    }
    if (m_mode == kAdd && m_batch && m_batchTo - m_batchFrom + 1 > kBatchLimit) {
        std::list<std::shared_ptr<TVK_RESOURCE>> inGroup;
        std::wstring group = m_groupId;
        EnumLocalResourceByGroup(kSignalType, group, inGroup);
        const long long held =
            std::count_if(inGroup.begin(), inGroup.end(), [](const auto &r) { return r && r->type != 1; });
        Tell(L"IDS_ERROR_SIGNALNUMOUTOFRANGE",
             ui::FormatLangText(Text(L"IDS_ERROR_SIGNALNUMOUTOFRANGE"),
                                {static_cast<long long>(m_batchTo - m_batchFrom + 1),
                                 static_cast<long long>(kBatchLimit), held}),
             true);
        return false;
    }
    return true;
}

bool CSignalPropDlg::CollectSignal()
{
    // Writes straight into the working record. A false result stops the save, but the fields set
    // so far keep their new values.
    SIGNAL_RESOURCE &s = *m_working;
    s.type = kSignalType;
    s.name = Edit(kPropNameEdit)->text().toStdWString();
    s.output = SelectedType() < 0 ? 0 : SelectedType();
    // Without a valid selection the record keeps the model it had.
    if (const int entry = SelectedModelEntry(); entry >= 0)
        s.model = m_models[static_cast<std::size_t>(entry)].model;
    s.AttachAudo = m_audio;
    s.PTZ = m_ptz;
    s.supportkvm = m_kvm;
    if (!Edit(kPropOrderEdit)->text().isEmpty())
        s.order = Edit(kPropOrderEdit)->text().toInt();
    if (s.output == kApp || s.output == kAppWeb)
        s.fullScreen = m_fullScreen;
    // A count left in the locked field is not stored: without audio the record gets 0, whatever
    // the field shows.
    s.SoundChannels = s.AttachAudo || s.output == kAudio ? static_cast<std::uint32_t>(m_channels) : 0u;
    m_grid->GetData(s.extra);
    if (m_section->currentIndex() > 0)
        s.Section = m_section->currentText().toStdWString();
    // A signal of this model shows a video wall, named by its "wallname" parameter. The name has
    // to belong to a wall known locally; an empty one fails without a search.
    if (QString::fromStdWString(s.model).compare(QString::fromStdWString(kWallModel), Qt::CaseInsensitive) == 0) {
        const std::wstring wall = s.extra[L"wallname"];
        std::list<std::shared_ptr<TVK_RESOURCE>> walls;
        std::list<const wchar_t *> notFound;
        if (!wall.empty())
            FindLocalMultiResourceByName(kWallType, {wall.c_str()}, walls, notFound);
        if (walls.empty()) {
            Tell(L"IDS_STR_WALLNAME_INVALID", L"", false);
            return false;
        }
    }
    // An existing signal keeps its id; one being added gets its id here.
    if (m_mode == kAdd) {
        pluginkit::CSignalFactory factory;
        factory.InitResourceID(&s);
    }
    return true;
}

std::list<std::shared_ptr<SIGNAL_RESOURCE>> CSignalPropDlg::BuildSignalList()
{
    std::list<std::shared_ptr<SIGNAL_RESOURCE>> out;
    // Whole copies: a batch's signals carry every field the first one has.
    if (m_mode == kAdd && m_batch) {
        pluginkit::CSignalFactory factory;
        // Both bounds are included. The name "cam" with 3 to 5 gives "cam3", "cam4" and "cam5".
        for (int i = m_batchFrom; i <= m_batchTo; ++i) {
            auto copy = std::make_shared<SIGNAL_RESOURCE>(*m_working);
            copy->name += std::to_wstring(i);
            // The copy carries the id of the working record, so each one needs an id of its own
            // before it is sent.
            factory.InitResourceID(copy.get());
            out.push_back(std::move(copy));
        }
    } else {
        // Also a copy, so the record being sent does not change with the working one.
        out.push_back(std::make_shared<SIGNAL_RESOURCE>(*m_working));
    }
    return out;
}

void CSignalPropDlg::Save(bool andClose)
{
    // Also keeps a second click from sending the same signal twice while the first save is
    // unanswered.
    if (!m_working || Busy())
        return;
    // The order matters: controls and unfinished grid edits are taken over first, then checked,
    // and only then collected into the record.
    ReadControls();
    m_grid->FinalUpdate();
    if (!CheckInput() || !CollectSignal())
        return;
    auto list = BuildSignalList();
    if (m_previewShown && !list.empty()) {
        std::wstring jpeg;
        Save2JpegBase64(&m_previewBitmap, jpeg);
        // The picture goes into the copy that is sent. The working record is left without it.
        list.front()->extra[L"Image"] = jpeg;
    }
    // Nothing is sent in view mode.
    if (m_mode == kView) {
        if (andClose)
            accept();
        return;
    }
    const int mode = m_mode;
    const std::wstring groupId = m_groupId;
    // Set before posting, so that Busy() holds from here until the answer.
    m_saving = true;
    SetSaveButtonsEnabled(false);
    HoldCursor();
    // The list is converted to pointers to the base class that share the same records. The handler
    // keeps the original list for m_lastSent.
    const bool posted = PostResourceSave(
        *m_worker, mode, kSignalType, groupId, std::list<std::shared_ptr<TVK_RESOURCE>>(list.begin(), list.end()),
        [this, andClose, list](std::shared_ptr<ResourceErrors> errors) {
            ReleaseCursor();
            m_saving = false;
            // Counts answered saves, including those that reported failures.
            ++m_saves;
            SetSaveButtonsEnabled(true);
            m_lastSent = list;
            emit RequestDone();
            // The dialog stays open with all its values, so the user can correct them and save
            // again.
            if (errors->Failures() > 0) {
                errors->Show();
                return;
            }
            if (andClose) {
                accept();
                return;
            }
            // The next signal: a new record; the operator's choices stay.
            auto next = std::make_unique<SIGNAL_RESOURCE>(*m_working);
            // Without an id and a name the copy stands for a new signal. Type, model and
            // parameters are carried over, and the next CollectSignal gives it its own id.
            next->oid.clear();
            next->name.clear();
            m_working = std::move(next);
            Edit(kPropNameEdit)->clear();
            Edit(kPropNameEdit)->setFocus();
        });
    // Without an answer nothing else would clear m_saving, and the dialog could not save again.
    if (!posted) {
        m_saving = false;
        ReleaseCursor();
        SetSaveButtonsEnabled(true);
    }
}

// ---- The desktop-text preview -----------------------------------------------------------------------

void CSignalPropDlg::ShowPreview(bool on)
{
    const QRect grid = FrameRect(kPropGridFrame).adjusted(1, 1, -1, -1);
    m_grid->EnableDescriptionArea(!on);
    // The grid gives up a strip at its bottom as high as the bitmap, and the preview frame takes
    // that place. Switching off restores the full height, so repeated calls do not shrink it
    // further.
    m_grid->setGeometry(on ? grid.adjusted(0, 0, 0, -m_previewBitmap.height()) : grid);
    m_previewFrame->setVisible(on);
    m_previewShown = on;
}

void CSignalPropDlg::ParseTextPreview()
{
    // Only the picture is reset. A style field whose key is absent keeps its earlier value.
    m_background = QImage();
    if (!m_working)
        return;
    for (auto &[key, value] : m_working->extra) {
        if (key == L"Tirvo_Font") {
            m_style.font = value;
        } else if (key == L"Tirvo_FontSize") {
            m_style.fontSize = static_cast<int>(NumberOf(value));
        } else if (key == L"Tirvo_TextColor") {
            m_style.textColour = static_cast<std::uint32_t>(NumberOf(value));
        } else if (key == L"Tirvo_BgFlag") {
            // The mode may be stored as a number or by name: "2" and "Tirvo_Transparent" both give
            // 2. Mode 0 is a plain colour, 1 a picture and 2 transparent; any other name leaves
            // the mode unchanged.
            if (!value.empty() && std::iswdigit(value[0]))
                m_style.bgMode = static_cast<int>(NumberOf(value));
            else if (value == L"Tirvo_PureColor")
                m_style.bgMode = 0;
            else if (value == L"Tirvo_Pic")
                m_style.bgMode = 1;
            else if (value == L"Tirvo_Transparent")
                m_style.bgMode = 2;
        } else if (key == L"Tirvo_BgColor" || key == L"Tirvo_PureColor") {
            m_style.bgColour = static_cast<std::uint32_t>(NumberOf(value));
        } else if (key == TIRVO_TEXT_OID) {
            m_style.text = value;
        }
    }
    // The picture data is kept under a key of its own, built from the prefix, the picture key and
    // "_base64". Both keys must be present. If both pictures are, the second one becomes the
    // background.
    for (const wchar_t *pictureKey : {L"Tirvo_BgImage", L"Tirvo_Pic"}) {
        if (m_working->extra.find(pictureKey) == m_working->extra.end())
            continue;
        const auto stored = m_working->extra.find(PRE_TVK + pictureKey + L"_base64");
        if (stored == m_working->extra.end())
            continue;
        QImage decoded;
        LoadImageFromBase64(stored->second.c_str(), static_cast<int>(stored->second.size()), &decoded);
        if (decoded.isNull())
            continue; // an unreadable picture stays as stored
        // The picture is kept, and saved, at the preview's size.
        m_background = QImage(m_previewBitmap.size(), QImage::Format_RGB888);
        QPainter p(&m_background);
        p.drawImage(QRect(QPoint(0, 0), m_background.size()), decoded);
        // The painter has to be finished with the image before it is encoded.
        p.end();
        // Replaces the picture in the record's parameters, so the next save sends the scaled
        // version.
        Save2JpegBase64(&m_background, stored->second);
    }
}

void CSignalPropDlg::DrawTextPreview()
{
    // Does nothing before OnInitDialog has created the bitmap.
    if (m_previewBitmap.isNull())
        return;
    QPainter p(&m_previewBitmap);
    const QRect all(QPoint(0, 0), m_previewBitmap.size());
    if (m_style.bgMode == 0) {
        p.fillRect(all, ui::ColorRefToQColor(m_style.bgColour));
    } else if (m_style.bgMode == 1) {
        if (!m_background.isNull())
            p.drawImage(all, m_background);
    } else if (m_style.bgMode == 2) {
        // A bitmap without an alpha channel cannot be transparent, so the background behind the
        // preview is painted instead: the grid's description colour if it is set, then the grid's
        // window colour, then white.
        const QColor back = m_grid && m_grid->m_clrDescriptionBackground.isValid()
                                ? m_grid->m_clrDescriptionBackground
                                : (m_grid ? m_grid->palette().color(QPalette::Window) : QColor(Qt::white));
        p.fillRect(all, back);
    }
    QFont font(QString::fromStdWString(m_style.font));
    // The size is stored in tenths of a point, so 120 gives 12 points. Zero or less keeps the
    // font's default size, as Qt does not accept such a size.
    if (m_style.fontSize > 0)
        font.setPointSizeF(m_style.fontSize / 10.0);
    p.setFont(font);
    p.setPen(ui::ColorRefToQColor(m_style.textColour));
    // Drawn last, over the background, centred and on one line.
    p.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdWString(m_style.text));
}

// ---- The name label's double click -------------------------------------------------------------------

void CSignalPropDlg::CopySignalIdToClipboard(QPoint dialogPoint, bool withName)
{
    if (!m_working)
        return;
    // The click arrives in dialog coordinates, while the label's geometry is relative to the
    // client area. Both must use the same origin before they are compared.
    const QPoint at = Client()->mapFrom(this, dialogPoint);
    // The record is passed on only if the point lies on the name label; for any other place a null
    // pointer goes in its stead.
    CopyResToClipboard(this, Control(kPropNameLabel)->geometry().contains(at) ? m_working.get() : nullptr, withName);
}

void CSignalPropDlg::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The left button copies without the name, the right one with it.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        CopySignalIdToClipboard(event->position().toPoint(), event->button() == Qt::RightButton);
    CSUIDialog::mouseDoubleClickEvent(event);
}

// ---- Running it -----------------------------------------------------------------------------------------

void ReplaceSignalPropDialogOpener(std::function<void(CSignalPropDlg &)> opener) { Opener() = std::move(opener); }

void RunSignalPropDialog(int mode, const std::wstring &groupId, const std::wstring &signalId, QWidget *parent)
{
    // The dialog lives on the stack and is destroyed on return, which also stops its worker.
    CSignalPropDlg dialog(mode, groupId, signalId, parent);
    if (Opener()) {
        // An opener that has been set takes the place of exec(). It gets a reference to the local
        // dialog and must not keep it after returning.
        Opener()(dialog);
        return;
    }
    dialog.exec();
}

} // namespace signalplugin
