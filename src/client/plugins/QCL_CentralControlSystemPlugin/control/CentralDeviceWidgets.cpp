// The tiles of the switching view (see CentralDeviceWidgets.h).
#include "control/CentralDeviceWidgets.h"
#include "config/CentralPlugin.h"

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/Render.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIImage.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace centralctl {

namespace {

constexpr int kNameFont = 101410, kSwitchFont = 101210;
constexpr std::uint32_t kChildStyle = ui::WS_CHILD | ui::WS_VISIBLE;
constexpr unsigned kLabelFormat = ui::DT_CENTER | ui::DT_VCENTER; // 5

} // namespace

// ---- What every tile shares ----------------------------------------------------------------------

CCentralDeviceWidget::CCentralDeviceWidget(int idBase, int itemOffset, int separatorY, QWidget *page)
    : QWidget(page), m_idBase(idBase), m_itemOffset(itemOffset), m_separatorY(separatorY)
{}

CCentralDeviceWidget::~CCentralDeviceWidget() = default;

// Called after construction, because MakeChildren is virtual and a base constructor would not
// reach the derived one. m_ready stays false while children are made, so a resize cannot lay out
// half a tile. On failure the children made so far belong to the tile and go when the caller
// deletes it.
bool CCentralDeviceWidget::Create()
{
    m_ready = false;
    if (!MakeChildren())
        return false;
    m_ready = true;
    LayoutWidgets(rect());
    return true;
}

// The tile keeps this very object and later writes clicks and slider moves into it, so the caller
// should hand over a copy that nobody else relies on. A null item is stored too, but the old name
// stays on the label.
void CCentralDeviceWidget::SetItem(std::shared_ptr<CENTRAL_BASE_INFO> item)
{
    m_item = std::move(item);
    if (m_name && m_item)
        m_name->SetText(m_item->name);
}

void CCentralDeviceWidget::SetChildId(int k, QWidget *w)
{
    // The control id came with the child's Create call; only its name is left.
    w->setObjectName(QString::number(GetCtrlId(k)));
    // A number outside 1 to kMaxChildren - 1 still names the widget, but it is not kept, so the
    // layout code cannot find it.
    if (k > 0 && k < kMaxChildren)
        m_children[static_cast<std::size_t>(k)] = w;
}

bool CCentralDeviceWidget::SendToPage(unsigned message)
{
    QWidget *page = parentWidget();
    if (!m_item || !page)
        return false;
    CCentralItemEvent event(message, m_item);
    // sendEvent returns only after the page has handled the event, so an event on the stack is
    // enough. The true below means delivered; the page's own result is not looked at.
    QCoreApplication::sendEvent(page, &event);
    return true;
}

void CCentralDeviceWidget::SendSwitch(const CSUIButton *box)
{
    auto *v = dynamic_cast<CENTRAL_BASE_VALUE_INFO *>(m_item.get());
    // Everything is checked before open is written, so without a page the item does not take on a
    // state that was never sent.
    if (!v || !box || !parentWidget())
        return;
    // This must come before the send, since the page reads open from the same item to choose
    // between its on and off commands.
    v->open = box->GetCheck();
    SendToPage(WM_CENTRAL_SWITCH);
}

void CCentralDeviceWidget::ShowOnSlider(CSUISlider *slider, int lo, int hi, int value)
{
    // An empty or reversed range leaves the slider as it is, both its range and its position.
    if (lo >= hi)
        return;
    // A counter and not a flag, so quiet sections may nest. Both setRange and SetPos can emit
    // valueChanged, whose handlers send a command only while the count is 0.
    ++m_quiet;
    // A value outside the range shows the low end, not the nearest one: 35 in a range of 16 to 30
    // shows as 16.
    const int shown = value < lo || value > hi ? lo : value;
    // The range is replaced only if neither end is 0. For 0 to 50 the slider keeps the range it
    // had, and only the position is set.
    if (lo != 0 && hi != 0)
        slider->setRange(lo, hi);
    slider->SetPos(shown);
    --m_quiet;
}

CSUIImage *CCentralDeviceWidget::MakeIcon(int k, const std::wstring &image)
{
    auto *icon = new CSUIImage(this);
    // Children start with an empty rectangle; LayoutWidgets gives them their place once the tile
    // is complete.
    if (!icon->CreateImgCtrl(QRect(), this, static_cast<unsigned>(GetCtrlId(k)), image, kChildStyle)) {
        delete icon;
        return nullptr;
    }
    return Keep(k, icon);
}

CSUIStatic *CCentralDeviceWidget::MakeNameLabel()
{
    auto *label = new CSUIStatic(this);
    label->CreateStatic(QRect(), this, static_cast<unsigned>(GetCtrlId(2)), L"", kChildStyle);
    label->SetFont(kNameFont);
    // The name is child 2 on every tile. It starts empty, and SetItem fills it through m_name.
    m_name = Keep(2, label);
    return m_name;
}

CSUIStatic *CCentralDeviceWidget::MakeLabel(int k, const wchar_t *key, const wchar_t *fallback)
{
    auto *label = new CSUIStatic(this);
    label->CreateStatic(QRect(), this, static_cast<unsigned>(GetCtrlId(k)), L"", kChildStyle);
    label->SetTextAlign(kLabelFormat);
    label->SetText(Text(key, fallback));
    return Keep(k, label);
}

CSUIButton *CCentralDeviceWidget::MakePictureButton(int k, const wchar_t *image, unsigned margin)
{
    auto *button = new CSUIButton(this);
    button->CreateBtn(QRect(), this, static_cast<unsigned>(GetCtrlId(k)), L"", 0);
    button->SetZARNImage(image, margin, 4, 0);
    Keep(k, button);
    // The captured child number is what OnClickId switches on, so one number ties together the id,
    // the place in LayoutWidgets and the action of a button.
    connect(button, &QPushButton::clicked, this, [this, k] { OnClickId(k); });
    return button;
}

CSUIButton *CCentralDeviceWidget::MakeSwitchBox(int k)
{
    auto *box = new CSUIButton(this);
    // An auto checkbox changes its own mark on a click, so the handler reads the state the user
    // asked for and does not toggle anything itself.
    box->CreateBtn(QRect(), this, static_cast<unsigned>(GetCtrlId(k)), L"", ui::BS_AUTOCHECKBOX);
    box->SetCheckBoxBtnStyle(1, L"Skin/common/Button/checkbox_switch1.png", 6, kSwitchFont, false);
    Keep(k, box);
    connect(box, &QPushButton::clicked, this, [this, k] { OnClickId(k); });
    return box;
}

void CCentralDeviceWidget::Place(QWidget *w, int x, int y, int width, int height)
{
    // Children that were not kept are skipped. Widths worked out from a narrow tile can fall below
    // zero: a name width of R - L - 150 on a tile 100 wide gives -50 and becomes 0.
    if (w)
        w->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
}

void CCentralDeviceWidget::paintEvent(QPaintEvent *)
{
    QPainter dc(this);
    // The page colour goes down first, as the gradient and the rounded frame are painted over it.
    // Light and screen tiles turn this step off.
    if (m_fillBackground)
        dc.fillRect(rect(), QColor::fromRgba(ui::GlobalManager::GetTextColor(L"clr_bk_body")));
    auto render = ui::GlobalManager::CreateRenderContext(&dc);
    if (!render)
        return;
    // One pixel less each way keeps the frame's right and bottom lines inside the widget.
    const ui::CRect r(0, 0, width() - 1, height() - 1);
    render->DrawGradientColor(r, ui::GlobalManager::GetTextColor(L"clr_gray_5"),
                              ui::GlobalManager::GetTextColor(L"clr_gray_6"), ui::LinearGradientMode::Vertical, 255);
    render->DrawRoundRect(r, QSize(8, 8), 1, ui::GlobalManager::GetTextColor(L"clr_line_1"));
    render->DrawColor(ui::CRect(r.left + 26, m_separatorY, r.right - 26, m_separatorY + 1),
                      ui::GlobalManager::GetTextColor(L"clr_line_3"), 255);
}

void CCentralDeviceWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_ready)
        LayoutWidgets(rect());
}

// ---- Curtains ------------------------------------------------------------------------------------

CCentralDeviceCurtainControl::CCentralDeviceCurtainControl(int idBase, int itemOffset, QWidget *page)
    : CCentralDeviceWidget(idBase, itemOffset, 43, page)
{
    // A default that a page may replace between the constructor and Create; the curtain page
    // leaves it as it is.
    iconImage = L"file = 'Skin/common/bk/central_window_ico.png'";
}

bool CCentralDeviceCurtainControl::MakeChildren()
{
    // Only the icon and the name decide whether the tile counts as made. Below, each button has an
    // odd number and its label the next even one.
    if (!MakeIcon(1, iconImage) || !MakeNameLabel())
        return false;
    MakePictureButton(3, L"Skin/common/Button/btn_curtain_open.png", 2);
    MakeLabel(4, L"ID_LABEL_CURTAIN_OPEN", L"Open");
    MakePictureButton(5, L"Skin/common/Button/btn_curtain_pause.png", 2);
    MakeLabel(6, L"ID_LABEL_CURTAIN_PAUSE", L"Pause");
    MakePictureButton(7, L"Skin/common/Button/btn_curtain_close.png", 2);
    MakeLabel(8, L"ID_LABEL_CURTAIN_CLOSE", L"Close");
    return true;
}

void CCentralDeviceCurtainControl::LayoutWidgets(const QRect &c)
{
    // R and B are left plus width and top plus height, because QRect's right() and bottom() are
    // one less. On a tile of 400 by 140, mid is 200 and the buttons stand at x 104, 180 and 256,
    // all at y 63; each label is centred under its button.
    const int L = c.left(), T = c.top(), R = c.left() + c.width(), B = c.top() + c.height(), mid = (L + R) / 2;
    Place(Child(1), L + 26, T + 9, 24, 24);
    Place(Child(2), L + 58, T + 10, R - L - 84, 22);
    Place(Child(3), mid - 96, B - 77, 40, 40);
    Place(Child(4), mid - 116, B - 34, 80, 22);
    Place(Child(5), mid - 20, B - 77, 40, 40);
    Place(Child(6), mid - 40, B - 34, 80, 22);
    Place(Child(7), mid + 56, B - 77, 40, 40);
    Place(Child(8), mid + 36, B - 34, 80, 22);
}

void CCentralDeviceCurtainControl::OnClickId(int k)
{
    switch (k) {
    // Nothing is written into the item first, since the curtain page picks its command from the
    // message alone.
    case 3: SendToPage(WM_CENTRAL_CURTAIN_OPEN); break;
    case 5: SendToPage(WM_CENTRAL_CURTAIN_PAUSE); break;
    case 7: SendToPage(WM_CENTRAL_CURTAIN_CLOSE); break;
    default: break;
    }
}

// ---- Volume ----------------------------------------------------------------------------------------

CCentralDeviceVolumeControl::CCentralDeviceVolumeControl(int idBase, int itemOffset, QWidget *page)
    : CCentralDeviceWidget(idBase, itemOffset, 43, page)
{
    iconImage = L"file = 'Skin/common/bk/central_window_ico.png'";
}

bool CCentralDeviceVolumeControl::MakeChildren()
{
    if (!MakeIcon(1, iconImage) || !MakeNameLabel())
        return false;
    // From here on buttons are even and their labels odd, and LayoutWidgets counts on these pairs
    // running from 4 to 11.
    m_switch = MakeSwitchBox(3);
    MakePictureButton(4, L"Skin/common/Button/btn_mute1.png", 2);
    MakeLabel(5, L"ID_LABEL_MUTE", L"Mute");
    MakePictureButton(6, L"Skin/common/Button/btn_unmute1.png", 2);
    MakeLabel(7, L"ID_LABEL_UNMUTE", L"Unmute");
    MakePictureButton(8, L"Skin/common/Button/btn_inc2.png", 2);
    MakeLabel(9, L"ID_LABEL_VOLUME_INC", L"Up");
    MakePictureButton(10, L"Skin/common/Button/btn_dec2.png", 2);
    MakeLabel(11, L"ID_LABEL_VOLUME_DEC", L"Down");
    return true;
}

void CCentralDeviceVolumeControl::LayoutWidgets(const QRect &c)
{
    const int L = c.left(), T = c.top(), R = c.left() + c.width(), B = c.top() + c.height();
    Place(Child(1), L + 26, T + 9, 24, 24);
    Place(Child(2), L + 58, T + 10, R - L - 150, 22);
    Place(Child(3), R - 84, T + 8, 58, 26);
    // Each round places one button and its label. For n = 1 that is child 6 at L + 108, 40 wide,
    // and child 7 at L + 98, 60 wide, so both are centred on L + 128.
    for (int n = 0; n < 4; ++n) {
        Place(Child(4 + 2 * n), L + 36 + 72 * n, B - 77, 40, 40);
        Place(Child(5 + 2 * n), L + 26 + 72 * n, B - 34, 60, 22);
    }
}

void CCentralDeviceVolumeControl::SetItem(std::shared_ptr<CENTRAL_BASE_INFO> item)
{
    // The argument is empty after this move, so the code below must read m_item. The check of
    // m_switch covers an item set before Create.
    CCentralDeviceWidget::SetItem(std::move(item));
    if (auto *v = dynamic_cast<CENTRAL_BASE_VALUE_INFO *>(m_item.get()); v && m_switch)
        m_switch->SetCheck(v->open);
}

void CCentralDeviceVolumeControl::OnClickId(int k)
{
    switch (k) {
    case 3: SendSwitch(m_switch); break;
    // Mute, unmute, up and down do not change the item; the message itself carries the request.
    case 4: SendToPage(WM_CENTRAL_MUTE); break;
    case 6: SendToPage(WM_CENTRAL_UNMUTE); break;
    case 8: SendToPage(WM_CENTRAL_VOLUME_UP); break;
    case 10: SendToPage(WM_CENTRAL_VOLUME_DOWN); break;
    default: break;
    }
}

// ---- Lights and screens ------------------------------------------------------------------------------

CCentralDeviceLightCommControl::CCentralDeviceLightCommControl(int idBase, int itemOffset, QWidget *page)
    : CCentralDeviceWidget(idBase, itemOffset, 43, page),
      sliderMinImage(L"file = 'Skin/common/bk/slider_min_1.png'"),
      sliderMaxImage(L"file = 'Skin/common/bk/slider_max_1.png'")
{
    iconImage = L"file = 'Skin/common/bk/central_wall_ico.png'";
    // The base then paints no page colour, so whatever lies behind the tile shows outside its
    // rounded corners.
    m_fillBackground = false;
}

bool CCentralDeviceLightCommControl::MakeChildren()
{
    if (!MakeIcon(1, iconImage) || !MakeNameLabel())
        return false;
    m_switch = MakeSwitchBox(3);
    if (!MakeIcon(4, sliderMinImage))
        return false;
    m_slider = new CSUISlider(this);
    if (!m_slider->CreateSlider(QRect(), this, static_cast<unsigned>(GetCtrlId(5)), kChildStyle))
        return false;
    Keep(5, m_slider);
    // A fresh slider's range; an item with both ends non-zero replaces it.
    m_slider->setRange(0, 100);
    // The slider cannot be moved until SetItem brings an item whose min is below its max.
    m_slider->setEnabled(false);
    // Each change made by the user sends a value, also during a drag. Changes made by ShowOnSlider
    // arrive with m_quiet above 0 and are passed over.
    connect(m_slider, &QSlider::valueChanged, this, [this](int) {
        if (m_quiet == 0)
            OnSliderMoved();
    });
    // The end of a drag sends the final value once more.
    connect(m_slider, &QSlider::sliderReleased, this, [this] { OnSliderMoved(); });
    // A missing right-hand icon fails the whole tile, although all its other children exist by
    // now.
    return MakeIcon(6, sliderMaxImage) != nullptr;
}

void CCentralDeviceLightCommControl::LayoutWidgets(const QRect &c)
{
    const int L = c.left(), T = c.top(), R = c.left() + c.width(), B = c.top() + c.height();
    Place(Child(1), L + 26, T + 9, 24, 24);
    Place(Child(2), L + 58, T + 10, R - L - 150, 22);
    Place(Child(3), R - 84, T + 8, 58, 26);
    Place(Child(4), L + 26, B - 47, 18, 18);
    Place(Child(5), L + 70, B - 59, R - L - 140, 42);
    Place(Child(6), R - 44, B - 47, 18, 18);
}

void CCentralDeviceLightCommControl::SetItem(std::shared_ptr<CENTRAL_BASE_INFO> item)
{
    CCentralDeviceWidget::SetItem(std::move(item));
    auto *v = dynamic_cast<CENTRAL_BASE_VALUE_INFO *>(m_item.get());
    // This also covers a call before Create. MakeChildren makes the switch before the slider, so a
    // slider implies that m_switch can be used below.
    if (!v || !m_slider)
        return;
    m_switch->SetCheck(v->open);
    // Equal or reversed ends leave the slider's enabled state alone, and ShowOnSlider then leaves
    // its position alone too.
    if (v->min < v->max)
        m_slider->setEnabled(true);
    // An end of 0 keeps the slider's own range (a fresh one: 0 to 100).
    ShowOnSlider(m_slider, v->min, v->max, v->value);
    m_slider->update();
}

void CCentralDeviceLightCommControl::OnClickId(int k)
{
    if (k == 3)
        SendSwitch(m_switch);
}

void CCentralDeviceLightCommControl::OnSliderMoved()
{
    auto *v = dynamic_cast<CENTRAL_BASE_VALUE_INFO *>(m_item.get());
    if (!v)
        return;
    // The page copies the value of this item into its command, so it must be stored before the
    // message goes out.
    v->value = m_slider->value();
    SendToPage(WM_CENTRAL_SET_VALUE);
}

// ---- Air conditioners ----------------------------------------------------------------------------------

CCentralDeviceAirConditionerControl::CCentralDeviceAirConditionerControl(int idBase, int itemOffset, QWidget *page)
    : CCentralDeviceWidget(idBase, itemOffset, 48, page)
{
    iconImage = L"file = 'Skin/common/bk/air_conditioner_ico.png'";
    m_repeat = new QTimer(this);
    connect(m_repeat, &QTimer::timeout, this, [this] {
        // The timer starts with the longer wait of the first press; from the first tick on it runs
        // at the repeat interval. With no button held the step is 0 and StepSlider does nothing.
        m_repeat->setInterval(kRepeatEveryMs);
        StepSlider(m_incHeld ? 1 : m_decHeld ? -1 : 0);
    });
}

CENTRAL_AC_INFO *CCentralDeviceAirConditionerControl::Ac() const
{
    // Null when there is no item or when it is of another kind, so callers test the result before
    // using it.
    return dynamic_cast<CENTRAL_AC_INFO *>(m_item.get());
}

CSUIButton *CCentralDeviceAirConditionerControl::Button(int k) const
{
    return qobject_cast<CSUIButton *>(Child(k));
}

bool CCentralDeviceAirConditionerControl::MakeChildren()
{
    if (!MakeIcon(1, iconImage) || !MakeNameLabel())
        return false;
    MakePictureButton(kOn, L"Skin/common/Button/btn_on1.png", 0);
    MakeLabel(4, L"ID_LABEL_ON", L"On");
    MakePictureButton(kOff, L"Skin/common/Button/btn_off1.png", 0);
    MakeLabel(6, L"ID_LABEL_OFF", L"Off");
    for (int k : {kCool, kHeat}) {
        auto *radio = new CSUIButton(this);
        // WS_GROUP on the first radio button opens the group, and the second one, made without it,
        // joins. The order of the two in the loop therefore matters.
        const std::uint32_t group = k == kCool ? ui::WS_GROUP : 0;
        radio->CreateBtn(QRect(), this, static_cast<unsigned>(GetCtrlId(k)), L"", group | ui::BS_AUTORADIOBUTTON);
        radio->SetRadioBtnStyle(3,
                                k == kCool ? L"Skin/common/Button/radiobutton_cold1.png"
                                           : L"Skin/common/Button/radiobutton_heat1.png",
                                6, kSwitchFont, false);
        Keep(k, radio);
        connect(radio, &QPushButton::clicked, this, [this, k] { OnClickId(k); });
        (k == kCool ? m_cool : m_heat) = radio;
    }
    MakeLabel(8, L"ID_LABEL_COOLING", L"Cooling");
    MakeLabel(10, L"ID_LABEL_HEATING", L"Heating");
    m_dec = MakePictureButton(kDec, L"Skin/common/Button/btn_dec1.png", 0);
    m_slider = new CSUISliderCustom2(this);
    if (!m_slider->CreateSlider(QRect(), this, static_cast<unsigned>(GetCtrlId(kSlider)), kChildStyle))
        return false;
    Keep(kSlider, m_slider);
    m_slider->setRange(0, 100);
    // A click beside the thumb moves by one, like the buttons, instead of by a larger page.
    m_slider->setPageStep(1);
    connect(m_slider, &QSlider::valueChanged, this, [this](int) {
        // Only moves made on the slider itself are stored and sent from here. StepSlider raises
        // m_quiet, so the buttons send their value from OnClickId instead.
        if (m_quiet == 0 && Ac()) {
            Ac()->value = m_slider->value();
            SendToPage(WM_CENTRAL_SET_VALUE);
        }
    });
    m_inc = MakePictureButton(kInc, L"Skin/common/Button/btn_inc1.png", 0);
    // The filter lets the tile see press and release on these two buttons, which the clicked
    // signal alone would not tell apart. That is what drives the repeat.
    for (CSUIButton *b : {m_dec, m_inc}) {
        b->SetIsRecordParentBkByState(true);
        b->installEventFilter(this);
    }
    return true;
}

void CCentralDeviceAirConditionerControl::LayoutWidgets(const QRect &c)
{
    const int L = c.left(), T = c.top(), R = c.left() + c.width(), B = c.top() + c.height();
    Place(Child(1), L + 26, T + 12, 24, 24);
    Place(Child(2), L + 58, T + 13, R - L - 92, 22);
    // Children 3 to 10 are four pairs of control and label counted from the left edge, while the
    // slider and its buttons are counted from the right at a fixed width. The last label ends at L
    // + 266 and the minus button starts at R - 388, so the two groups stay clear of each other
    // from a width of 654 up.
    for (int n = 0; n < 4; ++n) {
        Place(Child(3 + 2 * n), L + 26 + 60 * n, B - 76, 40, 40);
        Place(Child(4 + 2 * n), L + 6 + 60 * n, B - 33, 80, 22);
    }
    Place(Child(kDec), R - 388, B - 63, 34, 34);
    Place(Child(kSlider), R - 344, B - 68, 274, 44);
    Place(Child(kInc), R - 60, B - 63, 34, 34);
}

void CCentralDeviceAirConditionerControl::SetItem(std::shared_ptr<CENTRAL_BASE_INFO> item)
{
    CCentralDeviceWidget::SetItem(std::move(item));
    CENTRAL_AC_INFO *ac = Ac();
    if (!ac || !m_slider)
        return;
    // The two radio buttons stand for modes 0 and 1. In any other mode neither is marked.
    if (ac->tmode == 0 || ac->tmode == 1) {
        CSUIButton *pick = ac->tmode == 0 ? m_cool : m_heat;
        if (!pick->GetCheck()) {
            pick->SetCheck(true);
            (ac->tmode == 0 ? m_heat : m_cool)->SetCheck(false);
        }
    } else {
        m_cool->SetCheck(false);
        m_heat->SetCheck(false);
    }
    // Heating has limits of its own. With 16 to 30 for the other modes and 18 to 28 for heating, a
    // value of 16 in mode 1 lies below the range and the slider shows 18.
    const int lo = ac->tmode == 1 ? ac->minHeat : ac->min, hi = ac->tmode == 1 ? ac->maxHeat : ac->max;
    ShowOnSlider(m_slider, lo, hi, ac->value);
    m_heat->setEnabled(ac->heatEnable);
    m_slider->update();
}

void CCentralDeviceAirConditionerControl::OnClickId(int k)
{
    CENTRAL_AC_INFO *ac = Ac();
    switch (k) {
    case kOn:
    case kOff:
        if (ac && parentWidget()) {
            // On and off are separate buttons, so open comes from the one pressed and not from the
            // old state; pressing on twice sends on twice.
            ac->open = k == kOn;
            SendToPage(WM_CENTRAL_SWITCH);
        }
        break;
    case kCool:
    case kHeat:
        if (!ac)
            break;
        // Stored before sending, because the page turns tmode into the command: 0 gives cooling
        // and 1 heating.
        ac->tmode = k == kCool ? 0 : 1;
        // The marks are set by hand only if the click has not already moved them.
        if (CSUIButton *pick = Button(k); !pick->GetCheck()) {
            pick->SetCheck(true);
            Button(k == kCool ? kHeat : kCool)->SetCheck(false);
        }
        SendToPage(WM_CENTRAL_AC_MODE);
        break;
    case kDec:
    case kInc:
        // The step is quiet, so one click sends exactly one value, from the lines below.
        StepSlider(k == kInc ? 1 : -1);
        if (ac) {
            // Read back from the slider, which has applied its limits. At an upper end of 30 the
            // plus button stores and sends 30 again, not 31.
            ac->value = m_slider->value();
            SendToPage(WM_CENTRAL_SET_VALUE);
        }
        break;
    default: break;
    }
}

void CCentralDeviceAirConditionerControl::StepSlider(int step)
{
    if (step == 0 || !m_slider)
        return;
    // Steps made while a button is held send nothing. Held from 24 for three ticks, the slider
    // reaches 27; the click at release steps to 28, and only that value is sent.
    ++m_quiet;
    m_slider->SetPos(m_slider->value() + step); // the slider keeps it in its range
    --m_quiet;
}

void CCentralDeviceAirConditionerControl::StopRepeat()
{
    // Both flags are cleared, whichever button was released, so a late tick would find a step of
    // 0.
    m_incHeld = m_decHeld = false;
    m_repeat->stop();
}

bool CCentralDeviceAirConditionerControl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && (watched == m_inc || watched == m_dec)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only the left button alone repeats: Shift or Ctrl held does not.
        if (mouse->button() == Qt::LeftButton && mouse->buttons() == Qt::LeftButton &&
            mouse->modifiers() == Qt::NoModifier) {
            (watched == m_inc ? m_incHeld : m_decHeld) = true;
            // Holding waits this longer time first, so a short click ends before any repeat and
            // moves by just one step.
            m_repeat->start(kRepeatFirstMs);
        }
    } else if (event->type() == QEvent::MouseButtonRelease && (m_incHeld || m_decHeld)) {
        // The filter runs before the button handles the release, so the timer has stopped by the
        // time the click is reported.
        StopRepeat();
    }
    // The event is passed on and not swallowed here, so the button still shows its pressed state
    // and emits clicked.
    return CCentralDeviceWidget::eventFilter(watched, event);
}

} // namespace centralctl
