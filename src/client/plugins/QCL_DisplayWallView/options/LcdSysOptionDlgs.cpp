// The LCD system-option pages and the option-list writer (see
// LcdSysOptionDlgs.h).
#include "LcdSysOptionDlgs.h"

#include "../canvas/CanvasPrompts.h"
#include "AwaitWorker.h"
#include "OptionRequests.h"
#include "OptionTexts.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <pugixml.hpp>

#include <QCheckBox>

#include <cwchar>
#include <sstream>

namespace wallview {

using options::AwaitOnWorker;
using options::Format;
using options::QText;
using options::StatusOf;
using options::Text;

namespace {

std::string U8(const std::wstring &w) { return QString::fromStdWString(w).toStdString(); }

// The leading whole number of a text (0 when none).
int Leading(const std::wstring &t)
{
    wchar_t *end = nullptr;
    const long v = std::wcstol(t.c_str(), &end, 10);
    return end == t.c_str() ? 0 : static_cast<int>(v);
}

bool Is(const std::wstring &oid, const wchar_t *key) { return IsSameTextNoCase(oid, key); }

std::optional<std::wstring> ReadBack(const std::wstring &wall, const std::wstring &cube, const std::wstring &key)
{
    return options::ReadCubeOption(wall, cube, key);
}

// Three numbers of a text with its separators; missing ones stay.
void ReadThree(const std::optional<std::wstring> &text, const wchar_t *pattern, int &a, int &b, int &c)
{
    if (text)
        std::swscanf(text->c_str(), pattern, &a, &b, &c);
}

} // namespace

void BuildOptionListXml(std::wstring &out, const std::list<DEVICE_OPTION_VALUE> &options, const std::wstring &element)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("VResource");
    root.append_attribute("version") = "1";
    pugi::xml_node list = root.append_child(U8(element).c_str());
    for (const DEVICE_OPTION_VALUE &o : options) {
        pugi::xml_node item = list.append_child("item");
        item.append_attribute("oid") = U8(o.oid).c_str();
        item.append_attribute("value") = U8(o.value).c_str();
        if (o.oid == L"Brightnesspct") {
            item.append_attribute("color_r") = U8(o.color_r).c_str();
            item.append_attribute("color_g") = U8(o.color_g).c_str();
            item.append_attribute("color_b") = U8(o.color_b).c_str();
        } else {
            item.append_attribute("portlink") = U8(o.portlink).c_str();
        }
    }
    std::ostringstream text;
    doc.save(text, "", pugi::format_raw | pugi::format_no_declaration);
    out = QString::fromStdString(text.str()).toStdWString();
}

// ---- The shared page ---------------------------------------------------------------------------

CLcdSysOptionDlg::CLcdSysOptionDlg(std::wstring wallId, const BASE_CUBE_RESOURCE &cube, std::wstring configName,
                                   QWidget *parent)
    : QDialog(parent), m_wallId(std::move(wallId)), m_cubeId(cube.oid), m_indexX(cube.index.x & 0xFFFF),
      m_indexY(cube.index.y & 0xFFFF), m_configName(std::move(configName)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"LcdSysOption"))
{
    setWindowTitle(QStringLiteral("系统设置"));
    resize(320, 530);
    m_broadcast = new QCheckBox(QStringLiteral("广播"), this);
    m_broadcast->setObjectName(QStringLiteral("broadcast"));
    m_broadcast->setGeometry(12, 10, 200, 22);
    m_grid = new CXMLPropertyGridCtrl(nullptr, this);
    m_grid->setObjectName(QStringLiteral("optionGrid"));
    m_grid->setGeometry(12, 40, 296, 478);
    m_grid->EnableHeaderCtrl(false, L"Property", L"Value");
    m_grid->EnableDescriptionArea(true);
    m_grid->MarkModifiedProperties(true);
}

CLcdSysOptionDlg::~CLcdSysOptionDlg()
{
    if (m_worker && !m_worker->Stop(std::chrono::milliseconds(3000)))
        LogHelper::GetInstance()->Warn(L"CLcdSysOptionDlg", __LINE__, L"a request overran the dialog's end");
}

void CLcdSysOptionDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        Open();
    }
}

void CLcdSysOptionDlg::Open()
{
    struct Opening {
        std::uint64_t result = 0;
        std::wstring xml;
        std::map<std::wstring, std::wstring> values;
    };
    const std::wstring name = m_configName;
    auto reads = OpeningReads();
    auto got = AwaitOnWorker<Opening>(*m_worker, this, this, [name, reads] {
        Opening o;
        o.result = GetSDKConfiguration(name, o.xml, 3000);
        if (StatusOf(o.result) == 0)
            o.values = reads();
        return o;
    });
    if (!got)
        return;
    if (StatusOf(got->result) != 0) {
        CanvasPrompts::Instance().ShowError(got->result);
        return;
    }
    m_grid->UpdateXML(got->xml);
    m_grid->SetValue(got->values);
    m_grid->show();
    m_opened = true;
}

bool CLcdSysOptionDlg::event(QEvent *e)
{
    if (e->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(e);
        if (m->message == AFX_WM_PROPERTY_CHANGED) {
            const auto *items = reinterpret_cast<const PROPERTY_ITEM_ARRAY *>(m->lParam);
            m->result = items ? OnPropertyChanged(*items) : -1;
            return true;
        }
    }
    return QDialog::event(e);
}

int CLcdSysOptionDlg::OnPropertyChanged(const PROPERTY_ITEM_ARRAY &items)
{
    const bool broadcast = m_broadcast->isChecked();
    const GridValueFn grid = [this](const std::wstring &oid) {
        m_grid->GetData(m_gridValues);
        auto it = m_gridValues.find(oid);
        return it == m_gridValues.end() ? std::wstring() : it->second;
    };
    const std::wstring wall = m_wallId;
    for (const PROPERTY_ITEM_DATA &item : items) {
        if (const std::optional<LcdOptionSend> send = Translate(item, grid)) {
            const std::wstring target = send->broadcast && broadcast ? std::wstring() : m_cubeId;
            DEVICE_OPTION_VALUE option;
            option.oid = send->key;
            option.value = send->value;
            // A refused setting is shown; the grid keeps what was entered.
            options::SetCubeOption(*m_worker, this, wall, target, option);
        }
    }
    // Every changed item, known or not, goes back in the configuration.
    unsigned delayMs = 0;
    const std::list<DEVICE_OPTION_VALUE> list = options::OptionsOf(items, delayMs);
    std::wstring xml;
    BuildOptionListXml(xml, list, XML_SERIALIZE_NODE_RECORD);
    const std::wstring name = m_configName;
    // A time-out of 0 sends without awaiting the reply.
    auto result = AwaitOnWorker<std::uint64_t>(*m_worker, this, this,
                                               [name, xml, delayMs] { return SetSDKConfiguration(name, xml, delayMs); });
    if (result && StatusOf(*result) != 0)
        CanvasPrompts::Instance().ShowDeviceErrors(*result, {});
    return 0;
}

// ---- LBO -------------------------------------------------------------------------------------------

CDlgSetLBOSysOption::CDlgSetLBOSysOption(std::wstring wallId, const BASE_CUBE_RESOURCE &cube, QWidget *parent)
    : CLcdSysOptionDlg(std::move(wallId), cube, L"lbomisc", parent)
{
    setObjectName(QStringLiteral("DlgSetLBOSysOption"));
    setWindowTitle(QText(L"IDD_DIALOG_SETLBOSYSOPTION", L"系统设置"));
    if (const std::wstring t = Text(L"IDC_CHECK_BROAD_L"); !t.empty())
        BroadcastBox()->setText(QString::fromStdWString(t));
}

std::optional<LcdOptionSend> CDlgSetLBOSysOption::TranslateItem(const PROPERTY_ITEM_DATA &item, const GridValueFn &grid,
                                                                unsigned indexX, unsigned indexY)
{
    const std::wstring &oid = item.oid;
    const auto gain = [&](const wchar_t *name) {
        const int now = Leading(item.value), before = Leading(item.oldValue);
        const wchar_t *step = now == before + 1 ? L"-2-" : before == now + 1 ? L"-1-" : L"-3-";
        return LcdOptionSend{L"LCDLBOSetWhietBlanceValue", name + std::wstring(step) + item.value, true};
    };
    if (Is(oid, L"SetRedGain"))
        return gain(L"Lcd08.cbgain_r");
    if (Is(oid, L"SetGreenGain"))
        return gain(L"Lcd08.cbgain_g");
    if (Is(oid, L"SetBlueGain"))
        return gain(L"Lcd08.cbgain_b");
    if (Is(oid, L"SetBackLight"))
        return LcdOptionSend{L"LCDLBOSetBackLightValue", item.value, true};
    if (Is(oid, L"SetHorFrame"))
        return LcdOptionSend{L"LCDLBOSetFrame", L"0-" + item.value, true};
    if (Is(oid, L"SetVerFrame"))
        return LcdOptionSend{L"LCDLBOSetFrame", L"1-" + item.value, true};
    if (Is(oid, L"TESTING_CHANNEL")) {
        static const std::pair<const wchar_t *, const wchar_t *> digits[] = {
            {L"DEFAULT_TESTING_CLOSE", L"0"}, {L"DEFAULT_TESTING_LOOP", L"1"},  {L"DEFAULT_TESTING_RED", L"2"},
            {L"DEFAULT_TESTING_GREEN", L"3"}, {L"DEFAULT_TESTING_BLUE", L"4"},  {L"DEFAULT_TESTING_BLACK", L"5"},
            {L"DEFAULT_TESTING_WHITE", L"6"},
        };
        std::wstring digit;
        for (const auto &[name, d] : digits)
            if (Is(item.value, name))
                digit = d;
        return LcdOptionSend{L"LCDLBOSetTestPattern", digit, true};
    }
    if (Is(oid, L"SetCubeID"))
        return LcdOptionSend{L"LCDLBOSetCubeID", grid(L"SN_Index") + L"-" + grid(L"Cube_Row") + L"-" + grid(L"Cube_Col"),
                             false};
    if (Is(oid, L"ShowSn"))
        return LcdOptionSend{L"LCDLBObOpenSn", Format(L"%d-%d", indexY, indexX), false};
    if (Is(oid, L"Reset_Enable"))
        return LcdOptionSend{L"LCDLBOSetFactReset", L"", false};
    return std::nullopt;
}

std::function<std::map<std::wstring, std::wstring>()> CDlgSetLBOSysOption::OpeningReads() const
{
    const std::wstring wall = m_wallId, cube = m_cubeId;
    return [wall, cube] {
        int red = 0, green = 0, blue = 0;
        ReadThree(ReadBack(wall, cube, L"LCDLBOGetColorValue"), L"%d-%d-%d", red, green, blue);
        const std::optional<std::wstring> light = ReadBack(wall, cube, L"LCDLBOGetBackLightValue");
        const std::optional<std::wstring> time = ReadBack(wall, cube, L"LCDLBOGetSystemTime");
        return std::map<std::wstring, std::wstring>{
            {L"SetRedGain", std::to_wstring(red)},
            {L"SetGreenGain", std::to_wstring(green)},
            {L"SetBlueGain", std::to_wstring(blue)},
            {L"SetBackLight", std::to_wstring(light ? Leading(*light) : 0)},
            {L"SystemTime", time ? *time : std::wstring()},
        };
    };
}

// ---- LCD-K -----------------------------------------------------------------------------------------

CDlgSetLCDKSysOption::CDlgSetLCDKSysOption(std::wstring wallId, const BASE_CUBE_RESOURCE &cube, QWidget *parent)
    : CLcdSysOptionDlg(std::move(wallId), cube, L"kmisc", parent)
{
    setObjectName(QStringLiteral("DlgSetLCDKSysOption"));
    setWindowTitle(QText(L"IDD_DIALOG_SETKCONFIG", L"系统设置"));
    if (const std::wstring t = Text(L"IDC_CHECK_BROAD"); !t.empty())
        BroadcastBox()->setText(QString::fromStdWString(t));
}

std::optional<LcdOptionSend> CDlgSetLCDKSysOption::TranslateItem(const PROPERTY_ITEM_DATA &item, const GridValueFn &grid)
{
    const std::wstring &oid = item.oid;
    const auto onOff = [&](const wchar_t *key, const wchar_t *on, const wchar_t *off) {
        const std::wstring v = Is(item.value, on) ? L"ON" : Is(item.value, off) ? L"OFF" : L"";
        return LcdOptionSend{key, v, false};
    };
    if (Is(oid, L"SetSeamsH") || Is(oid, L"SetSeamsV"))
        return LcdOptionSend{L"LCDKSetSeams", grid(L"SetSeamsH") + L"-" + grid(L"SetSeamsV"), false};
    if (Is(oid, L"SetRedGain"))
        return LcdOptionSend{L"LCD08SetColorAjustValue", L"Lcd08.cbgain_r-" + item.value, true};
    if (Is(oid, L"SetGreenGain"))
        return LcdOptionSend{L"LCD08SetColorAjustValue", L"Lcd08.cbgain_g-" + item.value, true};
    if (Is(oid, L"SetBlueGain"))
        return LcdOptionSend{L"LCD08SetColorAjustValue", L"Lcd08.cbgain_b-" + item.value, true};
    if (Is(oid, L"SetBackLight"))
        return LcdOptionSend{L"LCD08SetColorAjustValue", L"Lcd08.blackbright-" + item.value, true};
    if (Is(oid, L"SN_Enable"))
        return onOff(L"LCD08bOpenSn", L"SN_OPEN", L"SN_CLOSE");
    if (Is(oid, L"ID_Enable"))
        return onOff(L"LCD08bOpenCubeID", L"ID_OPEN", L"ID_CLOSE");
    if (Is(oid, L"Show_Ver"))
        return LcdOptionSend{L"LCDKGetVersion", L"", false};
    if (Is(oid, L"SetCubeID"))
        return LcdOptionSend{L"LCD08SetCubeID", grid(L"SN_Index") + L"-" + grid(L"Cube_ID"), false};
    if (Is(oid, L"SetCubeRC"))
        return LcdOptionSend{L"LCD08SetCubeRC", grid(L"Cube_ROW") + L"-" + grid(L"Cube_COL"), false};
    return std::nullopt;
}

std::function<std::map<std::wstring, std::wstring>()> CDlgSetLCDKSysOption::OpeningReads() const
{
    const std::wstring wall = m_wallId, cube = m_cubeId;
    return [wall, cube] {
        const std::optional<std::wstring> light = ReadBack(wall, cube, L"LCD08GetColorValue");
        int red = 0, green = 0, blue = 0;
        ReadThree(ReadBack(wall, cube, L"LCD08GetWhiteBlanceValue"), L"%d_%d_%d", red, green, blue);
        return std::map<std::wstring, std::wstring>{
            {L"SetBackLight", std::to_wstring(light ? Leading(*light) : 0)},
            {L"SetRedGain", std::to_wstring(red)},
            {L"SetGreenGain", std::to_wstring(green)},
            {L"SetBlueGain", std::to_wstring(blue)},
        };
    };
}

} // namespace wallview
