// What the device configuration dialogs share: their templates' control
// rectangles in dialog units, the labels, buttons and digits-only edits made
// from them, their language texts, the combo search by text, and the
// request-status and address helpers. GUI thread only.
#pragma once

#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/Types.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <map>
#include <span>
#include <string>
#include <utility>

namespace wallmgr::devdlg {

struct CtrlRect {
    int id;
    int x, y, w, h;
};

// Places controls on a dialog's client by their template rectangles.
class Layout {
public:
    Layout(QWidget *client, std::span<const CtrlRect> rects) : m_client(client), m_rects(rects) {}
    template <class W> W *Put(W *w, int id)
    {
        ui::SetCtrlId(w, id);
        for (const CtrlRect &r : m_rects)
            if (r.id == id) {
                const QSize pos = ui::DialogUnitsToPixels(r.x, r.y), size = ui::DialogUnitsToPixels(r.w, r.h);
                w->setGeometry(pos.width(), pos.height(), size.width(), size.height());
            }
        return w;
    }
    QLabel *Label(int id, const wchar_t *text);
    CSUIButton *Button(int id, const wchar_t *text);
    void ResizeDialog(QWidget *dialog, int widthDu, int heightDu) const;

private:
    QWidget *m_client;
    std::span<const CtrlRect> m_rects;
};

// An edit that takes digits only, at most maxChars of them.
QLineEdit *NumberEdit(QWidget *parent, int maxChars);
// The same rule on a given edit (a skinned one, say); returns it.
QLineEdit *NumberEdit(QLineEdit *edit, int maxChars);

// The caption and the control texts by key; a key whose text is empty
// leaves the control's own text.
void ApplyTexts(QWidget *dialog, const wchar_t *captionKey, std::initializer_list<std::pair<int, const wchar_t *>> keys);

// The first line beginning with text, without regard to case; -1 for none.
int FindStringNoCase(const QComboBox *combo, const std::wstring &text);

// A status of the request API that means failure (0 and 1 are success).
inline bool RequestFailed(std::uint64_t code)
{
    const auto low = static_cast<std::uint32_t>(code);
    return low != 0 && low != 1;
}

// A dotted IPv4 text into four bytes; false when it is not one.
bool ParseIPv4(const std::wstring &text, std::uint8_t out[4]);

// A host export by name (null when the host has none).
using HostSymbolFn = std::function<void *(const char *name)>;
HostSymbolFn DefaultHostSymbol();
// The host's line settings (GetBaudRate) into a combo; nothing without it.
void FillLineSettings(QComboBox *combo, const HostSymbolFn &hostSymbol);
// The key of the message that refuses a serial line's port name and line
// setting, or null when both are sound: an empty name, or one without a
// port number (which would give "COM=-1"), is refused like a missing one; a
// setting the line-setting parser refuses too.
const wchar_t *SerialLineRefusal(const std::wstring &comPort, const std::wstring &setting);

// Asks the host's GetSeriPort for the serial ports at an address on the
// worker; `apply` gets them (never null) on the worker's GUI context. False,
// and nothing asked, when the host has no such export.
bool AskSerialPorts(pluginkit::RequestWorker &worker, const HostSymbolFn &hostSymbol, const std::wstring &address,
                    std::function<void(std::shared_ptr<std::list<std::wstring>>)> apply);
// Runs a save's input check under the wait cursor.
bool CheckUnderWaitCursor(const std::function<bool()> &check);
// A device dialog's message by its language key: the focus moved first,
// then the test hook when one is set, else the skinned box over the
// dialog (an empty SysID as an error window of its own).
void ShowMessage(QWidget *dialog, const std::function<void(const std::wstring &)> &hook, const wchar_t *key,
                 QWidget *focus);

// Leading-digit conversion: "12ab" is 12, "" and "ab" are 0.
int LeadingNumber(const QString &text);
// The LED models whose unit resolution the operator types.
bool TypedResolution(const std::wstring &model);
// The model information text: model, resolution and control type lines
// (the language's checked formats), joined by CR LF.
std::wstring ModelInfoText(const std::wstring &model, int width, int height, const std::wstring &controlType);

// The model a model list's current row carries (its data is the record's
// address); null with no row chosen.
const SUPPORTED_MODEL *ModelAt(const QComboBox *models);
// A chosen model's resolution into the two edits (editable only for the
// models whose resolution is typed) and its information text; no model
// clears the text.
void ShowModel(const SUPPORTED_MODEL *model, QLineEdit *width, QLineEdit *height, QPlainTextEdit *info);

// The client's per-user key of saved secrets.
std::filesystem::path ClientKeyFile();

} // namespace wallmgr::devdlg
