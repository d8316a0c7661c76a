// The basic page (see BasicDevResPage.h): binding the record's fields,
// the model list and the parameter description from the master, the signal
// rules of a model, validation and write-back on Next.
#include "BasicDevResPage.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/SerialLine.h>
#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/XmlUI.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/WindowUtils.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <pugixml.hpp>

#include <QFrame>
#include <QMouseEvent>

#include <algorithm>
#include <cwctype>

namespace commontip {

namespace {

constexpr unsigned kTimeoutMs = 3000;

std::wstring Trimmed(const std::wstring &s)
{
    const auto b = s.find_first_not_of(L" \t\r\n");
    if (b == std::wstring::npos)
        return {};
    return s.substr(b, s.find_last_not_of(L" \t\r\n") - b + 1);
}

// A count typed into "Inputs" or "Outputs" as the standard conversion reads
// it; nullopt above the largest count a page allocates.
std::optional<std::uint32_t> PortCount(const std::wstring &text)
{
    const long long v = std::wcstoll(text.c_str(), nullptr, 10);
    if (v < 0 || v > static_cast<long long>(kMaxPortCount))
        return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// The serial settings of a device: a full line mode ("9600,n,8,1"), or the
// baud rate alone, which is what the models' baud-rate editor gives and
// what the serial layer completes with its defaults.
bool SerialSettingsValid(const std::wstring &text)
{
    const std::string narrow = pugi::as_utf8(text);
    if (!narrow.empty() && narrow.size() <= 9 && narrow.find_first_not_of("0123456789") == std::string::npos)
        return std::stoul(narrow) > 0;
    return shared::ParseSerialLineMode(narrow).has_value();
}

} // namespace

CBasicDevResPage::CBasicDevResPage(CResourceSheetHost *sheet, int type, QWidget *parent)
    : CDevResPageBase(sheet, kIdd, parent), m_type(type)
{
    setObjectName(QStringLiteral("BasicDevResPage"));
    resize(kPageWidth, kPageHeight);
    auto label = [this](int id, int y) {
        auto *l = new CSUIStatic(this);
        l->CreateStatic(QRect(15, y, 100, 26), this, static_cast<unsigned>(id), L"", ui::WS_CHILD | ui::WS_VISIBLE);
        return l;
    };
    m_nameLabel = label(3000, 15);
    m_nameLabel->installEventFilter(this);
    m_name = new CSUIEdit(this);
    m_name->setObjectName(QStringLiteral("name"));
    ui::SetCtrlId(m_name, 3001);
    m_name->setGeometry(120, 15, kPageWidth - 135, 26);
    m_typeLabel = label(3005, 52);
    m_signal = new CSUIComboBox(this);
    m_signal->CreateComboBox(QRect(120, 52, kPageWidth - 135, 26), this, 3002,
                             ui::WS_CHILD | ui::WS_VISIBLE | ui::CBS_DROPDOWNLIST);
    m_signal->setObjectName(QStringLiteral("signalType"));
    m_modelLabel = label(3006, 89);
    m_model = new CSUIComboBox(this);
    m_model->CreateComboBox(QRect(120, 89, kPageWidth - 135, 26), this, 3003,
                            ui::WS_CHILD | ui::WS_VISIBLE | ui::CBS_DROPDOWNLIST);
    m_model->setObjectName(QStringLiteral("model"));
    m_frame = new QFrame(this);
    ui::SetCtrlId(m_frame, 3004);
    m_frame->setGeometry(15, 128, kPageWidth - 30, kPageHeight - 143);
    m_grid = new CXMLPropertyGridCtrl(nullptr, this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setGeometry(m_frame->geometry());
    m_grid->EnableHeaderCtrl(false, L"Property", L"Value");
    m_grid->EnableDescriptionArea(true);
    m_grid->MarkModifiedProperties(true);
    connect(m_model, qOverload<int>(&QComboBox::activated), this, [this](int) { OnCbnSelchangeModel(); });
    connect(m_signal, qOverload<int>(&QComboBox::activated), this, [this](int) { OnCbnSelchangeSignalType(); });
}

CBasicDevResPage::~CBasicDevResPage() = default;

// ---- Initialisation ----------------------------------------------------------------------

bool CBasicDevResPage::OnInitDialog()
{
    auto setText = [](CSUIStatic *l, const wchar_t *key) {
        if (!Text(key).empty())
            l->SetWindowText(Text(key));
    };
    setWindowTitle(QString::fromStdWString(Text(L"IDD_PROPPAGE_DEVICE_RESOURCE")));
    setText(m_typeLabel, L"IDC_STATIC_BASICDEVRESPAGE_TYPE");
    setText(m_modelLabel, L"IDC_STATIC_BASICDEVRESPAGE_MODEL");
    setText(m_nameLabel, L"IDC_STATIC_BASICDEVRESPAGE_NAME");
    if (!m_sheet || !m_sheet->m_resource)
        return false;
    TVK_RESOURCE *record = m_sheet->m_resource.get();
    setWindowTitle(QString::fromStdWString(DeviceType2LocalStr(record->type)));
    if (m_type == RT_DVS || m_type == RT_MARK_BOX)
        m_hiddenIds.push_back(KEY_CHANNEL);

    if (record->type == RT_SIGNAL) {
        if (auto *signal = dynamic_cast<SIGNAL_RESOURCE *>(record)) {
            m_modelField = &signal->model;
            m_outputField = &signal->output;
            m_extra = &signal->extra;
        }
    } else if (auto *device = dynamic_cast<TVK_DEVICE_RESOURCE *>(record)) {
        // Processor-KVM devices are shown, never changed here.
        if (IsProcKvm(device->output, nullptr))
            m_sheet->m_mode = kModeView;
        m_modelField = &device->model;
        m_outputField = &device->output;
        m_extra = &device->extra;
        CtrlStringToMapEx(m_type, device->model, device->ctrlstring, device->extra);
        if (m_sheet->m_mode != kModeAdd) {
            device->extra.emplace(CHANNELINPUTS, std::to_wstring(device->inportcount));
            device->extra.emplace(CHANNELOUTPUTS, std::to_wstring(device->outportcount));
        }
    }
    ApplyViewMode();

    m_sheet->FillSignalOutputCombo(m_signal, false);
    int select = 0;
    if (m_outputField) {
        const wchar_t *name = SignalOutput2Str(*m_outputField);
        const int at = name ? m_signal->findText(QString::fromWCharArray(name), Qt::MatchFixedString) : -1;
        select = at >= 0 ? at : 0;
    }
    m_signal->setCurrentIndex(m_signal->count() > 0 ? select : -1);

    FetchModelList();
    m_name->setMaxLength(20);
    m_name->setText(QString::fromStdWString(record->name));
    return true;
}

void CBasicDevResPage::ApplyViewMode()
{
    if (m_sheet->m_mode != kModeView)
        return;
    // Read-only from the first display, the grid included.
    m_name->setEnabled(false);
    m_signal->setEnabled(false);
    m_model->setEnabled(false);
    m_grid->SetReadOnly(1);
}

void CBasicDevResPage::FetchModelList()
{
    struct Answer {
        std::uint64_t code = 0;
        std::list<SUPPORTED_MODEL> models;
    };
    const TVK_RES_TYPE type = static_cast<TVK_RES_TYPE>(m_type);
    m_sheet->Request<std::shared_ptr<Answer>>(
        [type] {
            auto a = std::make_shared<Answer>();
            std::wstring end;
            a->code = EnumTVKModelSTL(&type, a->models, kTimeoutMs, end);
            return a;
        },
        [this](std::shared_ptr<Answer> a) {
            // A failed request leaves the combo empty, without a message.
            if (static_cast<std::uint32_t>(a->code) != 0)
                return;
            m_models.assign(a->models.begin(), a->models.end());
            FillModelCombo();
            if (m_modelField && m_extra)
                OnCbnSelchangeModel();
        });
}

void CBasicDevResPage::FillModelCombo()
{
    m_model->clear();
    for (std::size_t i = 0; i < m_models.size(); ++i) {
        const QString name = QString::fromStdWString(m_models[i].model);
        if (name.startsWith(QLatin1Char('$')))
            continue;
        if (m_model->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
            continue;
        m_model->addItem(name, static_cast<qulonglong>(i));
    }
    int select = -1;
    if (m_modelField)
        select = m_model->findText(QString::fromStdWString(*m_modelField), Qt::MatchFixedString);
    if (select < 0) {
        if (m_type == RT_MDEVICE)
            select = m_model->findText(QStringLiteral("LCD"), Qt::MatchExactly | Qt::MatchCaseSensitive);
        else if (m_type == RT_PREVIEW)
            select = m_modelField ? m_model->findText(QString::fromStdWString(IPVIDEO_PREVIEW_MODEL),
                                                      Qt::MatchExactly | Qt::MatchCaseSensitive)
                                  : -1;
        else
            select = m_model->count() > 0 ? 0 : -1;
    }
    m_model->setCurrentIndex(select);
}

// ---- The model's parameters --------------------------------------------------------------

std::wstring CBasicDevResPage::SelectedModel() const
{
    return m_model->currentIndex() >= 0 ? m_model->currentText().toStdWString() : std::wstring();
}

int CBasicDevResPage::SelectedSignal() const
{
    return m_signal->currentIndex() >= 0 ? m_signal->currentData().toInt() : 0;
}

void CBasicDevResPage::OnCbnSelchangeModel() { RequestDescription(SelectedModel(), true); }

void CBasicDevResPage::LoadModelXmlUI(int index)
{
    RequestDescription(index >= 0 && index < m_model->count() ? m_model->itemText(index).toStdWString()
                                                              : std::wstring(),
                       false);
}

void CBasicDevResPage::RequestDescription(const std::wstring &model, bool full)
{
    struct Answer {
        std::uint64_t code = 0;
        std::wstring xml;
    };
    const TVK_RES_TYPE type = static_cast<TVK_RES_TYPE>(m_type);
    m_sheet->Request<std::shared_ptr<Answer>>(
        [type, model] {
            auto a = std::make_shared<Answer>();
            std::wstring end;
            a->code = EnumResourceXmlUISTL(&type, model, a->xml, kTimeoutMs, end);
            return a;
        },
        [this, full](std::shared_ptr<Answer> a) {
            if (static_cast<std::uint32_t>(a->code) != 0) {
                // The grid keeps what it showed.
                const std::wstring language = ResultLanguage();
                ShowErrorSUIWnd(&a->code, false, &language);
                return;
            }
            ApplyDescription(std::move(a->xml), full);
        });
}

void CBasicDevResPage::ApplyDescription(std::wstring xml, bool full)
{
    // A device with ports whose model has no description still gets its
    // count items: without them its ports could never be set.
    if (xml.empty() && m_sheet->m_hasInputPage)
        xml = L"<xml_ui version=\"1\"><param></param></xml_ui>";
    CheckXmlUI(xml, m_sheet->m_hasOutputPage, &m_hiddenIds);
    if (xml.empty()) {
        m_grid->RemoveAllProperties();
    } else {
        pugi::xml_document doc;
        if (!doc.load_string(pugi::as_utf8(xml).c_str())) {
            LogHelper::GetInstance()->Warn(L"CBasicDevResPage::ApplyDescription", __LINE__,
                                           L"the description of model {} does not parse: the grid stays",
                                           SelectedModel());
            return;
        }
        m_grid->UpdateXML(xml);
    }
    if (m_sheet->m_mode == kModeView)
        m_grid->SetReadOnly(1);
    if (!full)
        return;
    if (m_extra)
        m_grid->SetValue(*m_extra);
    std::wstring value;
    std::set<int> codes;
    std::list<int> ordered;
    if (m_grid->GetData(std::wstring(oidInSignalOutput), value)) {
        ParseSignalOutputs(value, codes, ordered);
        if (!ordered.empty() && !codes.count(SelectedSignal()))
            if (const wchar_t *name = SignalOutput2Str(ordered.front()))
                SelectSignalByPrefix(name);
    }
    if (m_grid->GetData(std::wstring(oidOutSignalOutput), value)) {
        ParseSignalOutputs(value, codes, ordered);
        if (!ordered.empty())
            m_sheet->m_defaultOutput = ordered.front();
    }
}

void CBasicDevResPage::SelectSignalByPrefix(const std::wstring &name)
{
    const int at = m_signal->findText(QString::fromStdWString(name), Qt::MatchStartsWith);
    if (at >= 0)
        m_signal->setCurrentIndex(at);
}

void CBasicDevResPage::ParseSignalOutputs(const std::wstring &text, std::set<int> &codes, std::list<int> &ordered)
{
    codes.clear();
    ordered.clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t slash = text.find(L'/', start);
        const std::wstring piece = text.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
        if (!piece.empty()) {
            const int code = Str2SignalOutput(piece.c_str());
            if (code != 0 && codes.insert(code).second)
                ordered.push_back(code);
        }
        if (slash == std::wstring::npos)
            break;
        start = slash + 1;
    }
}

void CBasicDevResPage::OnCbnSelchangeSignalType()
{
    if (SelectedSignal() != 21) // EP
        return;
    const std::wstring ep = m_signal->currentText().toStdWString();
    if (__StrIStrW(SelectedModel().c_str(), ep.c_str()))
        return;
    for (int i = 0; i < m_model->count(); ++i)
        if (__StrIStrW(m_model->itemText(i).toStdWString().c_str(), ep.c_str())) {
            m_model->setCurrentIndex(i);
            LoadModelXmlUI(i);
            return;
        }
}

void CBasicDevResPage::SetGridValues()
{
    if (m_extra)
        m_grid->SetValue(*m_extra);
}

// ---- Activation and write-back -------------------------------------------------------------

bool CBasicDevResPage::OnSetActive()
{
    setEnabled(true);
    TVK_RESOURCE *record = m_sheet->m_resource.get();
    if (m_sheet->m_mode == kModeView) {
        m_grid->SetReadOnly(1);
        m_name->setEnabled(false);
        m_signal->setEnabled(false);
        m_model->setEnabled(false);
    }
    if (m_sheet->m_mode != kModeAdd) {
        auto *device = dynamic_cast<MDEVICE_RESOURCE *>(record);
        if (device && !device->inport.empty() && m_outputField) {
            if (*m_outputField == 0 && !device->inport.front().support.empty())
                *m_outputField = *device->inport.front().support.begin();
            if (const wchar_t *name = SignalOutput2Str(*m_outputField))
                SelectSignalByPrefix(name);
        }
    }
    SetGridValues();
    const std::wstring title = DeviceType2LocalStr(m_type);
    m_sheet->SetTitle(title);
    setWindowTitle(QString::fromStdWString(title));
    return CDevResPageBase::OnSetActive();
}

long CBasicDevResPage::OnWizardNext()
{
    TVK_RESOURCE *record = m_sheet->m_resource.get();
    m_grid->FinalUpdate();
    const std::wstring name = Trimmed(m_name->text().toStdWString());
    if (name.empty()) {
        MessageBox(this, Text(L"IDS_ERROR_NAMEISEMPTY"), {}, ui::MB_ICONINFORMATION);
        m_name->setFocus();
        return -1;
    }
    record->name = name;
    if (m_signal->currentIndex() < 0) {
        MessageBox(this, Text(L"IDS_ERROR_RESOURCETYPEISEMPTY"), {}, ui::MB_ICONINFORMATION);
        m_signal->setFocus();
        return -1;
    }
    const bool modify = m_sheet->m_mode == kModeModify;
    bool signalChanged = false, modelChanged = false;
    if (m_outputField) {
        signalChanged = modify && SelectedSignal() != *m_outputField;
        *m_outputField = SelectedSignal();
    }
    if (m_model->currentIndex() >= 0 && m_modelField) {
        modelChanged = modify && SelectedModel() != *m_modelField;
        *m_modelField = SelectedModel();
    }
    if (m_extra) {
        // Items the description hides keep their stored values.
        std::map<std::wstring, std::wstring> hidden;
        for (const std::wstring &id : m_hiddenIds)
            if (auto it = m_extra->find(id); it != m_extra->end())
                hidden.insert(*it);
        std::map<std::wstring, std::wstring> values;
        m_grid->GetData(values);
        auto *device = dynamic_cast<TVK_DEVICE_RESOURCE *>(record);
        if (!values.empty() && device) {
            // Counts are checked before anything is written: a refused
            // count leaves the record as it was.
            std::optional<std::uint32_t> inputs, outputs;
            for (const auto &[key, counted] :
                 {std::pair{std::wstring(CHANNELINPUTS), &inputs}, std::pair{std::wstring(CHANNELOUTPUTS), &outputs}}) {
                auto it = values.find(key);
                if (it == values.end() || (counted == &outputs && !dynamic_cast<MATRIX_RESOURCE *>(device)))
                    continue;
                *counted = PortCount(it->second);
                if (!*counted) {
                    MessageBox(this, ui::FormatLangText(Text(L"IDS_ERROR_PORTCOUNT"), {static_cast<long long>(kMaxPortCount)}),
                               {}, ui::MB_ICONINFORMATION);
                    return -1;
                }
            }
            if (auto it = values.find(L"M.BauRate"); it != values.end() && !SerialSettingsValid(it->second)) {
                MessageBox(this, Text(L"IDS_ERROR_COMBAUDRATE_INVALID"), {}, 0);
                return -1;
            }
            *m_extra = std::move(values);
            for (auto &h : hidden)
                m_extra->insert(h);
            if (inputs)
                device->inportcount = *inputs;
            if (outputs)
                device->outportcount = *outputs;
            MapToCtrlStringEx(m_type, device->model, device->extra, true, device->ctrlstring);
            if (TipCtrlIsSelected(device->ctrlstring, this, {device->oid}))
                return -1;
        } else {
            *m_extra = std::move(values);
            for (auto &h : hidden)
                m_extra->insert(h);
        }
    }
    if (signalChanged || modelChanged) {
        const wchar_t *first = signalChanged ? L"IDS_STR_MODIFYDEVICE_WARNING1" : L"IDS_STR_MODIFYMODEL_WARNING1";
        const wchar_t *second = signalChanged ? L"IDS_STR_MODIFYDEVICE_WARNING2" : L"IDS_STR_MODIFYMODEL_WARNING2";
        MessageBox(this, ui::FormatLangText(Text(first), {}) + L"\n" + ui::FormatLangText(Text(second), {}), {},
                   ui::MB_OK);
    }
    return CDevResPageBase::OnWizardNext();
}

int CBasicDevResPage::OnFinish()
{
    if (m_sheet->m_mode == kModeView)
        return kFinishDone;
    if (OnWizardNext() != 0)
        return kFinishRefused;
    return m_sheet->Commit();
}

// ---- Layout and the clipboard ---------------------------------------------------------------

void CBasicDevResPage::Layout()
{
    const int w = width(), h = height();
    for (QWidget *c : std::initializer_list<QWidget *>{m_name, m_signal, m_model})
        c->setGeometry(c->x(), c->y(), std::max(10, w - 15 - c->x()), c->height());
    m_frame->setGeometry(m_frame->x(), m_frame->y(), std::max(10, w - 15 - m_frame->x()),
                         std::max(10, h - 15 - m_frame->y()));
    m_grid->setGeometry(m_frame->geometry());
}

void CBasicDevResPage::resizeEvent(QResizeEvent *event)
{
    CDevResPageBase::resizeEvent(event);
    Layout();
}

void CBasicDevResPage::CopyResourceText(QPoint pagePoint, bool withName)
{
    if (!m_sheet->m_resource)
        return;
    const bool onLabel = m_nameLabel->geometry().contains(pagePoint);
    CopyResToClipboard(this, onLabel ? m_sheet->m_resource.get() : nullptr, withName);
}

void CBasicDevResPage::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        CopyResourceText(event->position().toPoint(), event->button() == Qt::RightButton);
    CDevResPageBase::mouseDoubleClickEvent(event);
}

bool CBasicDevResPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_nameLabel && event->type() == QEvent::MouseButtonDblClick) {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) {
            CopyResourceText(m_nameLabel->mapToParent(e->position().toPoint()), e->button() == Qt::RightButton);
            return true;
        }
    }
    return CDevResPageBase::eventFilter(watched, event);
}

} // namespace commontip
