// The LCD colour trim dialogs (see LcdColourDlgs.h).
#include "LcdColourDlgs.h"

#include "../canvas/CanvasPrompts.h"
#include "../options/AwaitWorker.h"
#include "../options/OptionRequests.h"
#include "../options/OptionTexts.h"

#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cwchar>

namespace wallview::cubes {

namespace {

// Builds the trim dialogs' rows from one channel table and turns each step or typed value into a
// text for the cube. LcdUpperBound decides both which rows a dialog has and how far their values
// may go. OnInitDialog loads m_value and the edits from the cube. After that, Step and Typed go
// through LcdStepText and LcdTypedText, which change the channel's entry in m_value and return the
// text that Send passes on under the trim's key. The next step counts from m_value, not from the
// text in the edit.
struct ChannelTexts {
    const wchar_t *item, *label, *labelText, *plus, *minus;
};
// Indexed by LcdChannel, so the rows must stay in the order of that enum. The item is the start of
// the sent text as well as the edit's object name.
constexpr ChannelTexts kChannels[kLcdChannels] = {
    {L"Lcd08.cbgain_r", L"IDC_STATIC_REDGAIN", L"红增益", L"IDC_BUTTON_REDGAINADD", L"IDC_BUTTON_REDGAINSUBTRACT"},
    {L"Lcd08.cbgain_g", L"IDC_STATIC_GREENGAIN", L"绿增益", L"IDC_BUTTON_GREENGAINADD", L"IDC_BUTTON_GREENGAINSUBTRACT"},
    {L"Lcd08.cbgain_b", L"IDC_STATIC_BLUEGAIN", L"蓝增益", L"IDC_BUTTON_BULEGAINADD", L"IDC_BUTTON_BULEGAINSUBTRACT"},
    {L"Lcd08.cboffset_r", L"IDC_STATIC_REDOFFSET", L"红偏移", L"IDC_BUTTON_REDOFFSETADD", L"IDC_BUTTON_REDOFFSETSUBTRACT"},
    {L"Lcd08.cboffset_g", L"IDC_STATIC_GREENOFFSET", L"绿偏移", L"IDC_BUTTON_GREENOFFSETADD",
     L"IDC_BUTTON_GREENOFFSETSUBTRACT"},
    {L"Lcd08.cboffset_b", L"IDC_STATIC_BLUEOFFSET", L"蓝偏移", L"IDC_BUTTON_BLUEOFFSETADD",
     L"IDC_BUTTON_BLUEOFFSETSUBTRACT"},
    {L"Lcd08.blackbright", L"IDC_STATIC_BACKBRIGHT", L"黑电平亮度", L"IDC_BUTTON_BACKLIGHTADD",
     L"IDC_BUTTON_BACKLIGHTSUBTRACT"},
};

// The default covers Colour and BackLight08: the 08 back light goes out under the same key as the
// colour dialog, and its item key tells the channel.
const wchar_t *SetKey(LcdTrim t)
{
    switch (t) {
    case LcdTrim::WhiteBalance: return L"LCDLBOSetWhietBlanceValue";
    case LcdTrim::BackLightLbo: return L"LCDLBOSetBackLightValue";
    default: return L"LCD08SetColorAjustValue";
    }
}

// The value text: the item key, the white balance's step marker, the value;
// the LBO back light sends the bare value.
std::wstring ValueText(LcdTrim t, LcdChannel c, const wchar_t *marker, const std::wstring &value)
{
    if (t == LcdTrim::BackLightLbo)
        return value;
    // Red gain 101 after a plus step is "Lcd08.cbgain_r-2-101" for the white balance and
    // "Lcd08.cbgain_r-101" for the colour dialog, which ignores the marker.
    return std::wstring(kChannels[c].item) + (t == LcdTrim::WhiteBalance ? marker : L"-") + value;
}

} // namespace

const wchar_t *LcdItemKey(LcdChannel c) { return kChannels[c].item; }

// A bound of 0 also means that the dialog has no such channel: Has() tests for a bound above 0,
// and the constructor then makes no widgets for it.
int LcdUpperBound(LcdTrim trim, LcdChannel c)
{
    if (trim == LcdTrim::BackLight08 || trim == LcdTrim::BackLightLbo)
        return c == BlackBright ? 100 : 0;
    if (c == BlackBright)
        return trim == LcdTrim::Colour ? 100 : 0;
    // The white balance's offsets pass this test and get 255, so their rows are made and
    // OnInitDialog can fill them.
    if (c >= RedOffset && trim == LcdTrim::Colour)
        return 2047;
    return 255;
}

std::optional<std::wstring> LcdStepText(LcdTrim trim, LcdChannel c, int &value, bool plus)
{
    const int upper = LcdUpperBound(trim, c);
    // A value already beyond a bound, such as a read-back of 300 with a bound of 255, is pulled to
    // 255 by a plus without anything to send.
    if (plus ? value >= upper : value <= 0) {
        value = plus ? upper : 0;
        return std::nullopt;
    }
    value += plus ? 1 : -1;
    return ValueText(trim, c, plus ? L"-2-" : L"-1-", std::to_wstring(value));
}

// Leaves value untouched when it returns nothing, so a rejected entry doesn't move the base of the
// next step.
std::optional<std::wstring> LcdTypedText(LcdTrim trim, LcdChannel c, const std::wstring &typed, int &value)
{
    // Only a whole number within the bounds the buttons keep goes out.
    wchar_t *end = nullptr;
    const long n = std::wcstol(typed.c_str(), &end, 10);
    // The end checks reject "12a" and a text without digits; leading blanks pass, as wcstol skips
    // them. A number too large for long comes back as the largest long and so fails the upper
    // bound.
    if (typed.empty() || end == typed.c_str() || *end != L'\0' || n < 0 || n > LcdUpperBound(trim, c))
        return std::nullopt;
    value = static_cast<int>(n);
    // The text goes out as typed, not reformatted: "007" stores 7 but sends "-3-007" after the
    // item key.
    return ValueText(trim, c, L"-3-", typed);
}

void LcdReadSix(LcdTrim trim, const std::wstring &text, std::array<int, kLcdChannels> &v)
{
    const wchar_t *pattern = trim == LcdTrim::Colour ? L"%d_%d_%d_%d_%d_%d" : L"%d-%d-%d-%d-%d-%d";
    // Scanning stops at the first mismatch: "10_20" for the colour dialog sets red and green gain
    // and leaves the other four. Black brightness is never touched here.
    std::swscanf(text.c_str(), pattern, &v[RedGain], &v[GreenGain], &v[BlueGain], &v[RedOffset], &v[GreenOffset],
                 &v[BlueOffset]);
}

CLcdTrimDlg::CLcdTrimDlg(LcdTrim trim, std::wstring cubeId, std::wstring wallId, QWidget *parent)
    : CSUIDialog(parent), m_trim(trim), m_cubeId(std::move(cubeId)), m_wallId(std::move(wallId)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"LcdTrim"))
{
    setModal(true);
    setWindowTitle(trim == LcdTrim::Colour         ? options::QText(L"IDD_DIALOG_SET08COLOR", L"颜色调整")
                   : trim == LcdTrim::WhiteBalance ? options::QText(L"IDD_DIALOG_SETWHITEBALANCE", L"设置白平衡")
                                                   : options::QText(L"IDD_DIALOG_SET08BACKLIGHT", L"设置背光亮度"));
    QWidget *c = Client();
    // Its labels over the skin's dark ground in the skin's text colour.
    ui::UseSkinTextOn(c);
    int y = 12;
    for (int i = 0; i < kLcdChannels; ++i) {
        const auto ch = static_cast<LcdChannel>(i);
        // The skipped channels keep null pointers in m_edit, m_plus and m_minus.
        if (!Has(ch))
            continue;
        const ChannelTexts &t = kChannels[i];
        // The white balance has offset rows too, never shown.
        const bool shown = m_trim != LcdTrim::WhiteBalance || i < RedOffset;
        auto *label = new QLabel(options::QText(t.label, t.labelText), c);
        label->setGeometry(12, y + 2, 110, 22);
        m_edit[i] = new QLineEdit(c);
        m_edit[i]->setObjectName(QString::fromWCharArray(t.item));
        m_edit[i]->setProperty("plexaWantReturn", true); // Enter sends the field
        m_edit[i]->setGeometry(126, y, 90, 24);
        m_plus[i] = new QPushButton(options::QText(t.plus, L"加"), c);
        m_plus[i]->setGeometry(224, y, 50, 24);
        m_minus[i] = new QPushButton(options::QText(t.minus, L"减"), c);
        m_minus[i]->setGeometry(280, y, 50, 24);
        // Enter belongs to the fields, never to a button.
        m_plus[i]->setAutoDefault(false);
        m_minus[i]->setAutoDefault(false);
        connect(m_plus[i], &QPushButton::clicked, this, [this, ch] { Step(ch, true); });
        connect(m_minus[i], &QPushButton::clicked, this, [this, ch] { Step(ch, false); });
        connect(m_edit[i], &QLineEdit::returnPressed, this, [this, ch] { Typed(ch); });
        // A hidden row doesn't advance y, so it leaves no gap: the white balance ends at 12 + 3 *
        // 34 = 114 and gets a height of 120.
        if (!shown) {
            for (QWidget *w : std::initializer_list<QWidget *>{label, m_edit[i], m_plus[i], m_minus[i]})
                w->setVisible(false);
            continue;
        }
        y += 34;
    }
    resize(344, y + 6);
}

// The worker is stopped here while the members and the base dialog still exist.
CLcdTrimDlg::~CLcdTrimDlg() { m_worker->Stop(std::chrono::milliseconds(7000)); }

bool CLcdTrimDlg::OnInitDialog()
{
    const bool ok = CSUIDialog::OnInitDialog();
    struct Read {
        std::optional<std::wstring> black, six;
    };
    const LcdTrim trim = m_trim;
    // The job captures copies of the ids and the trim, so it reads nothing from the dialog while
    // it runs on the worker.
    auto read = options::AwaitOnWorker<Read>(*m_worker, this, this, [wall = m_wallId, cube = m_cubeId, trim] {
        Read r;
        if (trim == LcdTrim::Colour) {
            r.black = options::ReadCubeOption(wall, cube, L"LCD08GetColorValue");
            r.six = options::ReadCubeOption(wall, cube, L"LCD08GetWhiteBlanceValue");
        } else if (trim == LcdTrim::WhiteBalance) {
            r.six = options::ReadCubeOption(wall, cube, L"LCDLBOGetColorValue");
        } else {
            r.black = options::ReadCubeOption(
                wall, cube, trim == LcdTrim::BackLightLbo ? L"LCDLBOGetBackLightValue" : L"LCD08GetColorValue");
        }
        return r;
    });
    // Black is read only for trims that have the BlackBright row, so its edit exists here. A white
    // balance dialog leaves it unset.
    if (read && read->black) {
        m_value[BlackBright] = static_cast<int>(std::wcstol(read->black->c_str(), nullptr, 10));
        m_edit[BlackBright]->setText(QString::fromStdWString(*read->black));
    }
    if (read && read->six)
        LcdReadSix(m_trim, *read->six, m_value);
    // Runs even when nothing was read, and then shows the zeros m_value began with. The null test
    // is for the back-light dialogs, which have none of these six edits.
    for (int i = 0; i < BlackBright; ++i)
        if (m_edit[i])
            m_edit[i]->setText(QString::number(m_value[i]));
    return ok;
}

// At a bound neither the edit nor the cube is touched. Otherwise the edit is overwritten with the
// stepped m_value, which drops a number typed there without Enter.
void CLcdTrimDlg::Step(LcdChannel c, bool plus)
{
    if (const std::optional<std::wstring> text = LcdStepText(m_trim, c, m_value[c], plus)) {
        m_edit[c]->setText(QString::number(m_value[c]));
        Send(*text);
    }
}

// After the warning the rejected text stays in the edit while m_value keeps the last accepted
// number.
void CLcdTrimDlg::Typed(LcdChannel c)
{
    if (const std::optional<std::wstring> text = LcdTypedText(m_trim, c, m_edit[c]->text().toStdWString(), m_value[c])) {
        Send(*text);
        return;
    }
    const bool light = m_trim == LcdTrim::BackLight08 || m_trim == LcdTrim::BackLightLbo;
    CanvasPrompts::Instance().MessageBox(this,
                                         light ? options::Text(L"IDS_SET08BACKLIGHT_ALAMVALUE", L"背光亮度范围为0-100")
                                               : options::Text(L"IDS_SETLBWHITEBALANCE_ALAMVALUE", L"输入值超出范围"),
                                         options::Text(L"IDS_STR_INFORMATION", L"提示"), 0x31);
}

// m_value already holds the new number when this runs and isn't put back on a refusal, so the next
// step counts on from it.
void CLcdTrimDlg::Send(const std::wstring &valueText)
{
    DEVICE_OPTION_VALUE option;
    option.oid = SetKey(m_trim);
    option.value = valueText;
    // A refused setting is shown; the edit keeps the new value.
    options::SetCubeOption(*m_worker, this, m_wallId, m_cubeId, option);
}

} // namespace wallview::cubes
