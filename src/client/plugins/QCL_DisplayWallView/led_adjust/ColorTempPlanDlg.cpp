// The colour-temperature plan dialog.
#include "ColorTempPlanDlg.h"

#include "../canvas/CanvasPrompts.h"
#include "../options/AwaitWorker.h"
#include "../options/OptionTexts.h"
#include "AdjustControls.h"
#include "LedAdjustVocabulary.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUISlider.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace wallview {

namespace {
using options::QText;


} // namespace

// Lets the operator set three colour levels and store them under one of three plan names. The
// constructor fills sliders and fields from the opener's levels; after that m_levels changes only
// on a slider's release or on Enter in a field, so it can differ from what the fields show.
// OnSavePlan copies m_levels and the checked plan's name to the worker, waits for the answer and
// shows a refusal. Saving does not close the dialog. Index 0, 1, 2 means red, green, blue in the
// level arrays and selects the matching entry of kPlanNames in the plan array.
CSendBoxWallSaveColorTempraturepalnDlg::CSendBoxWallSaveColorTempraturepalnDlg(const std::wstring &wallId, int red,
                                                                               int green, int blue, QWidget *parent)
    : QDialog(parent), m_wallId(wallId), m_levels{red, green, blue},
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"ColorTempPlan"))
{
    setWindowTitle(QText(L"IDD_DLG_SENDBOX_SAVE_COLORTEMPRATURELPAN", L"Colour-temperature plan"));
    ledadj::ApplyDarkLook(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QText(L"IDC_STATIC_SENDBOX_SAVE_TEMP_CUSTOM_PLAN", L"自定义色温预案"), this);
    auto *g = new QVBoxLayout(group);
    const wchar_t *planKeys[3] = {L"IDC_RADIO_SENDBOX_SAVE_TEMP_WARM_PLAN", L"IDC_RADIO_SENDBOX_SAVE_TEMP_NEUTRAL_PLAN",
                                  L"IDC_RADIO_SENDBOX_SAVE_TEMP_COOL_PLAN"};
    const wchar_t *planTexts[3] = {L"  预案一", L"  预案二", L"  预案三"};
    // The buttons share the group box as parent, which makes Qt treat them as mutually exclusive.
    // Their order must match kPlanNames, because OnSavePlan uses the same index for both.
    for (int i = 0; i < 3; ++i) {
        m_plans[i] = new QRadioButton(QText(planKeys[i], planTexts[i]), group);
        g->addWidget(m_plans[i]);
    }
    layout->addWidget(group);
    auto *grid = new QGridLayout;
    const wchar_t *labelKeys[3] = {L"IDC_STATIC_SENDBOX_SAVE_RED", L"IDC_STATIC_SENDBOX_SAVE_GREEN",
                                   L"IDC_STATIC_SENDBOX_SAVE_BLUE"};
    const wchar_t *labelTexts[3] = {L"红", L"绿", L"蓝"};
    for (int c = 0; c < 3; ++c) {
        grid->addWidget(new QLabel(QText(labelKeys[c], labelTexts[c]), this), c, 0);
        m_sliders[c] = new CSUISlider(this);
        m_sliders[c]->setOrientation(Qt::Horizontal);
        m_sliders[c]->setRange(0, 255);
        grid->addWidget(m_sliders[c], c, 1);
        m_fields[c] = new QLineEdit(this);
        m_fields[c]->setValidator(new QIntValidator(0, 99999999, m_fields[c])); // digits only
        grid->addWidget(m_fields[c], c, 2);
        QLineEdit *field = m_fields[c];
        // While the slider is dragged only the field follows; m_levels waits for the release
        // handled by OnReleased.
        connect(m_sliders[c], &QSlider::valueChanged, field, [field](int v) { field->setText(QString::number(v)); });
        connect(m_sliders[c], &QSlider::sliderReleased, this, [this, c] { OnReleased(c); });
    }
    layout->addLayout(grid);
    auto *save = new QPushButton(QText(L"IDC_BTN_SENDBOX_SAVE_TEMP_PLAN", L"保存"), this);
    auto *cancel = new QPushButton(QText(L"IDC_BTN_SENDBOX_SAVE_CANCEL", L"取消"), this);
    // An auto-default button with the focus would be clicked by Enter, which in this dialog is
    // reserved for taking over a typed level.
    for (QPushButton *b : {save, cancel})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] { OnSavePlan(); });
    // The cancel button closes the dialog as the window's close command does.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The text is set first and the slider then moved quietly, so the field keeps the opener's
    // number even where the slider stops at its limit of 255.
    for (int c = 0; c < 3; ++c) {
        m_fields[c]->setText(QString::number(m_levels[c]));
        ledadj::SetSliderQuietly(m_sliders[c], m_levels[c]);
    }
    // One plan is checked from the start, so OnSavePlan finds a name without the operator choosing
    // one.
    m_plans[0]->setChecked(true);
}

// Stopped here explicitly, while the dialog's members still exist.
CSendBoxWallSaveColorTempraturepalnDlg::~CSendBoxWallSaveColorTempraturepalnDlg()
{
    m_worker->Stop(std::chrono::milliseconds(3000));
}

// An index outside 0 to 2 is ignored. The field needs no update, since valueChanged has already
// written the number there.
void CSendBoxWallSaveColorTempraturepalnDlg::OnReleased(int colour)
{
    if (colour >= 0 && colour < 3)
        m_levels[colour] = m_sliders[colour]->value();
}

// Takes the typed level of the field that holds the focus. Returns false only without a focus
// widget; with the focus elsewhere it changes nothing and still returns true.
bool CSendBoxWallSaveColorTempraturepalnDlg::OnEnter(QWidget *focus)
{
    if (!focus)
        return false;
    for (int c = 0; c < 3; ++c)
        if (focus == m_fields[c]) {
            // With red stored as 200 and 90 typed over it, Enter in the green field stores green
            // and sets the red field back to 200.
            m_levels[c] = ledadj::WholeNumber(m_fields[c]->text().toStdWString());
            // Green and blue put the stored red back: red typed without Enter is not taken.
            if (c > 0)
                m_fields[0]->setText(QString::number(m_levels[0]));
            // Quiet, so the slider's signal does not rewrite the text just typed.
            ledadj::SetSliderQuietly(m_sliders[c], m_levels[c]);
        }
    return true;
}

// Handles Return and the keypad's Enter before QDialog sees them, as its own handling could press
// a default button. Other keys, Escape among them, keep QDialog's behaviour.
void CSendBoxWallSaveColorTempraturepalnDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnEnter(focusWidget());
        event->accept();
        return; // Enter never ends the dialog
    }
    QDialog::keyPressEvent(event);
}

// Stores the levels in m_levels, not the text in the fields: a number typed without Enter is not
// saved.
std::uint64_t CSendBoxWallSaveColorTempraturepalnDlg::OnSavePlan()
{
    std::wstring name;
    for (int i = 0; i < 3 && name.empty(); ++i)
        if (m_plans[i]->isChecked())
            name = ledadj::kPlanNames[i];
    // The lambda runs on the worker thread, so it gets copies of the wall, name and levels and
    // does not reach into the dialog.
    const std::wstring wall = m_wallId;
    const std::array<int, 3> levels = m_levels;
    const auto result = options::AwaitOnWorker<std::uint64_t>(*m_worker, this, this, [wall, name, levels] {
        LED_COLORTEMPERATUE_PLAN plan;
        plan.targetOid = name;
        plan.Section = L"";
        plan.order = 0;
        plan.kvmID = static_cast<std::uint32_t>(-1);
        plan.color_r = static_cast<std::uint32_t>(levels[0]);
        plan.color_g = static_cast<std::uint32_t>(levels[1]);
        plan.color_b = static_cast<std::uint32_t>(levels[2]);
        std::wstring end;
        return SetLedColorTempraturePlan(wall, name, &plan, &end, 3000);
    });
    // No answer came back from the worker. The caller gets 1, and no message is shown.
    if (!result)
        return 1;
    // Only the status part decides whether the error window appears; the caller gets the full
    // result in either case.
    if (options::StatusOf(*result) != 0)
        CanvasPrompts::Instance().ShowError(*result);
    return *result;
}

} // namespace wallview
