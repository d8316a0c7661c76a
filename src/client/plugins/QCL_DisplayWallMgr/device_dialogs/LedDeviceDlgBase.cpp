// The shared part of the LED unit and sending-box dialogs (see
// LedDeviceDlgBase.h).
#include "LedDeviceDlgBase.h"

#include "core/WallMgrModule.h"
#include "wall_config/WallConfigDlg.h"

#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInputs.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace wallmgr {

// Carries an LED device entry from the stored configuration through the shared fields and back
// into m_config. The Take methods check a group of fields and write to m_config only when the
// whole group passes. SaveAndExit and SaveAndContinue run the derived class's CheckInput, then
// HandOver, and act on the dialog only when the answer says the entry was stored. Port requests
// run through m_worker, with m_requests counting those still open for the wait cursor. The derived
// class must create the controls before any of these methods uses them.
CLedDeviceDlgBase::CLedDeviceDlgBase(CWallConfigDlg &wall, std::list<SUPPORTED_MODEL> models, CUBE_CONFIG config,
                                     QWidget *parent, const wchar_t *workerName)
    : CSUIDialog(parent ? parent : &wall), m_wall(wall), m_models(std::move(models)), m_config(std::move(config)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, workerName))
{
    EnsureTexts();
    hostSymbol = devdlg::DefaultHostSymbol();
    setModal(true);
}

CLedDeviceDlgBase::~CLedDeviceDlgBase()
{
    // The worker is stopped first, while the members its answers use still exist. A request whose
    // answer did not arrive leaves m_requests above 0; the cursor was set once for all of them, so
    // one restore is enough.
    m_worker->Stop(std::chrono::milliseconds(4000));
    if (m_requests > 0)
        QGuiApplication::restoreOverrideCursor();
}

bool CLedDeviceDlgBase::Busy() const { return m_requests > 0 || m_worker->Busy(); }

const SUPPORTED_MODEL *CLedDeviceDlgBase::SelectedModel() const { return devdlg::ModelAt(m_model); }

void CLedDeviceDlgBase::OnModelChanged() { devdlg::ShowModel(SelectedModel(), m_width, m_height, m_info); }

void CLedDeviceDlgBase::FollowTypedResolution()
{
    // textEdited reports only what the user types, not setText from code, so filling in a
    // resolution by program does not come through here.
    for (QLineEdit *e : {m_width, m_height})
        connect(e, &QLineEdit::textEdited, this, [this] {
            // The model is looked up at each edit, because the selection may have changed since
            // the connection was made.
            const SUPPORTED_MODEL *m = SelectedModel();
            if (m && devdlg::TypedResolution(m->model))
                m_info->setPlainText(QString::fromStdWString(devdlg::ModelInfoText(
                    m->model, devdlg::LeadingNumber(m_width->text()), devdlg::LeadingNumber(m_height->text()),
                    m->controlmode)));
        });
}

void CLedDeviceDlgBase::Message(const wchar_t *key, QWidget *focus)
{
    devdlg::ShowMessage(this, message, key, focus);
}

void CLedDeviceDlgBase::RefreshSerialPorts()
{
    // The old list goes first, so ports of a former address cannot be chosen while the new request
    // runs.
    m_comPort->clear();
    const std::wstring address = m_ip->Text();
    const bool asked = devdlg::AskSerialPorts(*m_worker, hostSymbol, address,
                                              [this](std::shared_ptr<std::list<std::wstring>> ports) {
                                                  // The count drops before AfterPortsListed, so
                                                  // control states that depend on Busy or m_requests
                                                  // see this request as finished.
                                                  if (--m_requests == 0)
                                                      QGuiApplication::restoreOverrideCursor();
                                                  AfterPortsListed();
                                                  for (const auto &p : *ports)
                                                      m_comPort->addItem(QString::fromStdWString(p));
                                                  // Qt makes the first item added to an empty combo
                                                  // box current. Resetting to -1 makes the user choose
                                                  // a port on purpose.
                                                  m_comPort->setCurrentIndex(-1);
                                              });
    if (!asked)
        return;
    // Only the step from 0 to 1 sets the cursor, matching the single restore when the count
    // returns to 0.
    if (m_requests++ == 0)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_refresh->setEnabled(false);
}

bool CLedDeviceDlgBase::TakeSerialLine()
{
    const std::wstring port = m_comPort->currentText().toStdWString();
    const std::wstring setting = m_setting->currentText().toStdWString();
    if (const wchar_t *refusal = devdlg::SerialLineRefusal(port, setting)) {
        // The refusal key tells which list to focus. It is compared as text, since comparing two
        // wchar_t pointers would compare addresses.
        Message(refusal,
                std::wstring(refusal) == L"IDS_STR_SELECTCOMPORT" ? static_cast<QWidget *>(m_comPort) : m_setting);
        return false;
    }
    m_config.comPort = port;
    m_config.serialSetting = setting;
    return true;
}

bool CLedDeviceDlgBase::TakeModelAndResolution()
{
    const SUPPORTED_MODEL *m = SelectedModel();
    if (!m) {
        Message(L"IDS_ERROR_SELECTCUBETYPE", m_model);
        return false;
    }
    const int width = devdlg::LeadingNumber(m_width->text()), height = devdlg::LeadingNumber(m_height->text());
    if (width < 1 || height < 1) {
        Message(L"IDS_ERROR_RESOLUTIONZERO");
        return false;
    }
    // Nothing is written to the entry until both checks have passed, so a refusal leaves its
    // former model and resolution together.
    m_config.host = m_ip->Text();
    m_config.model = m->model;
    m_config.modelAlias = m->modeltype;
    m_config.modelExtra = m->controlflag;
    m_config.dispModel = m->modeltype;
    m_config.unitWidth = width;
    m_config.unitHeight = height;
    return true;
}

void CLedDeviceDlgBase::ShowSerialLine()
{
    // An entry without a port shows no choice, while one without a line setting leaves that list's
    // current choice alone.
    m_comPort->setCurrentIndex(m_config.comPort.empty() ? -1 : devdlg::FindStringNoCase(m_comPort, m_config.comPort));
    if (!m_config.serialSetting.empty())
        m_setting->setCurrentIndex(devdlg::FindStringNoCase(m_setting, m_config.serialSetting));
}

// The dialog closes, or takes the next entry, only once the master stored
// this one: a refusal (shown by the wall dialog with the master's answer)
// leaves the entry in the dialog to be mended.
bool CLedDeviceDlgBase::SaveAndExit()
{
    if (!devdlg::CheckUnderWaitCursor([this] { return CheckInput(); }))
        return false;
    // The answer may come after the dialog is gone, so the callback holds a QPointer, which turns
    // null then, instead of this. The true returned below means that the entry was handed over,
    // not that it was stored.
    QPointer<CLedDeviceDlgBase> self(this);
    HandOver([self](bool stored) {
        if (self && stored)
            self->accept();
    });
    return true;
}

bool CLedDeviceDlgBase::SaveAndContinue()
{
    if (!devdlg::CheckUnderWaitCursor([this] { return CheckInput(); }))
        return false;
    QPointer<CLedDeviceDlgBase> self(this);
    HandOver([self](bool stored) {
        // After a refusal the fields are not reset, so the user can correct the entry and save
        // again.
        if (self && stored)
            self->ResetForNext();
    });
    return true;
}

} // namespace wallmgr
