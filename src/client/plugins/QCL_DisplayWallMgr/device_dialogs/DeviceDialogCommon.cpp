// What the device configuration dialogs share (see DeviceDialogCommon.h).
#include "DeviceDialogCommon.h"

#include "core/WallMgrModule.h"

#include "wall_config/CubeConfig.h"

#include <QCL_CommonHelper/SerialLine.h>
#include <QCL_PlexaExplorerHelper/HostApi.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <plexa_os/Library.h>
#include <plexa_os/Paths.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QGroupBox>
#include <QRegularExpressionValidator>

namespace wallmgr::devdlg {

QLabel *Layout::Label(int id, const wchar_t *text)
{
    auto *l = Put(new QLabel(QString::fromWCharArray(text), m_client), id);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

CSUIButton *Layout::Button(int id, const wchar_t *text)
{
    auto *b = Put(new CSUIButton(m_client), id);
    b->setText(QString::fromWCharArray(text));
    return b;
}

void Layout::ResizeDialog(QWidget *dialog, int widthDu, int heightDu) const
{
    const QSize size = ui::DialogUnitsToPixels(widthDu, heightDu);
    dialog->resize(size.width(), size.height() + 30);
}

QLineEdit *NumberEdit(QWidget *parent, int maxChars) { return NumberEdit(new QLineEdit(parent), maxChars); }

QLineEdit *NumberEdit(QLineEdit *edit, int maxChars)
{
    edit->setMaxLength(maxChars);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

void ApplyTexts(QWidget *dialog, const wchar_t *captionKey, std::initializer_list<std::pair<int, const wchar_t *>> keys)
{
    if (const std::wstring &t = Text(captionKey); !t.empty())
        dialog->setWindowTitle(QString::fromStdWString(t));
    for (auto [id, key] : keys) {
        const std::wstring &text = Text(key);
        if (text.empty())
            continue;
        const QString q = QString::fromStdWString(text);
        for (QWidget *w : dialog->findChildren<QWidget *>()) {
            if (ui::GetCtrlId(w) != id)
                continue;
            if (auto *l = qobject_cast<QLabel *>(w))
                l->setText(q);
            else if (auto *b = qobject_cast<QAbstractButton *>(w))
                b->setText(q);
            else if (auto *g = qobject_cast<QGroupBox *>(w))
                g->setTitle(q);
        }
    }
}

int FindStringNoCase(const QComboBox *combo, const std::wstring &text)
{
    return combo->findText(QString::fromStdWString(text), Qt::MatchStartsWith);
}

bool ParseIPv4(const std::wstring &text, std::uint8_t out[4])
{
    unsigned v[4] = {0, 0, 0, 0};
    wchar_t tail = 0;
    if (swscanf(text.c_str(), L"%u.%u.%u.%u%lc", &v[0], &v[1], &v[2], &v[3], &tail) != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (v[i] > 255)
            return false;
        out[i] = std::uint8_t(v[i]);
    }
    return true;
}

HostSymbolFn DefaultHostSymbol()
{
    return [](const char *name) { return plexa::os::FindHostSymbol(name); };
}

void FillLineSettings(QComboBox *combo, const HostSymbolFn &hostSymbol)
{
    combo->clear();
    auto fn = reinterpret_cast<GetBaudRateFn>(hostSymbol ? hostSymbol("GetBaudRate") : nullptr);
    if (!fn)
        return;
    std::shared_ptr<std::list<std::wstring>> rates;
    fn(&rates);
    if (rates)
        for (const auto &r : *rates)
            combo->addItem(QString::fromStdWString(r));
}

const wchar_t *SerialLineRefusal(const std::wstring &comPort, const std::wstring &setting)
{
    CUBE_CONFIG probe;
    probe.comPort = comPort;
    std::int32_t number = -1;
    probe.GetComNumber(number);
    if (comPort.empty() || number <= 0)
        return L"IDS_STR_SELECTCOMPORT";
    if (setting.empty())
        return L"IDS_STR_SELECTBAUDRATE";
    if (!shared::ParseSerialLineMode(QString::fromStdWString(setting).toStdString()))
        return L"IDS_ERROR_SELECTBAUDRATE";
    return nullptr;
}

bool AskSerialPorts(pluginkit::RequestWorker &worker, const HostSymbolFn &hostSymbol, const std::wstring &address,
                    std::function<void(std::shared_ptr<std::list<std::wstring>>)> apply)
{
    auto fn = reinterpret_cast<GetSeriPortFn>(hostSymbol ? hostSymbol("GetSeriPort") : nullptr);
    if (!fn)
        return false;
    using Answer = std::shared_ptr<std::list<std::wstring>>;
    return worker.Post<Answer>(
        [fn, address] {
            std::shared_ptr<std::list<std::wstring>> ports;
            fn(&ports, address);
            return ports ? ports : std::make_shared<std::list<std::wstring>>();
        },
        std::move(apply));
}

void ShowMessage(QWidget *dialog, const std::function<void(const std::wstring &)> &hook, const wchar_t *key,
                 QWidget *focus)
{
    if (focus)
        focus->setFocus();
    if (hook) {
        hook(key);
        return;
    }
    const std::wstring &text = Text(key);
    const bool sysId = std::wstring(key) == L"IDS_ERROR_SYSID_EMPTY";
    CSUIMsgBox(sysId ? nullptr : dialog, (text.empty() ? std::wstring(key) : text).c_str(),
               Text(sysId ? L"IDS_ERROR_TIPS" : L"IDS_INFORMATION").c_str(), ui::MB_OK);
}

bool CheckUnderWaitCursor(const std::function<bool()> &check)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = check();
    QGuiApplication::restoreOverrideCursor();
    return ok;
}

int LeadingNumber(const QString &text)
{
    long long v = 0;
    for (QChar c : text) {
        if (!c.isDigit())
            break;
        v = std::min<long long>(v * 10 + c.digitValue(), 0x7FFFFFFF);
    }
    return int(v);
}

bool TypedResolution(const std::wstring &model) { return model == L"Custom(S)" || model == L"Custom(N)"; }

std::wstring ModelInfoText(const std::wstring &model, int width, int height, const std::wstring &controlType)
{
    return ui::FormatLangText(Text(L"IDS_STR_CUBETYPE"), {model}) + L"\r\n" +
           ui::FormatLangText(Text(L"IDS_STR_CUBERESOLUTION"), {(long long)width, (long long)height}) + L"\r\n" +
           ui::FormatLangText(Text(L"IDS_STR_CONTROLTYPE"), {controlType});
}

std::filesystem::path ClientKeyFile()
{
    return plexa::os::LocalAppDataDir() / "TVK_Plexa" / "TVK_PlexaClient" / "secret.key";
}

const SUPPORTED_MODEL *ModelAt(const QComboBox *models)
{
    if (models->currentIndex() < 0)
        return nullptr;
    return reinterpret_cast<const SUPPORTED_MODEL *>(models->currentData().value<quintptr>());
}

void ShowModel(const SUPPORTED_MODEL *m, QLineEdit *width, QLineEdit *height, QPlainTextEdit *info)
{
    if (!m) {
        info->clear();
        return;
    }
    const bool typed = TypedResolution(m->model);
    width->setEnabled(typed);
    height->setEnabled(typed);
    width->setText(QString::number(m->width));
    height->setText(QString::number(m->height));
    info->setPlainText(QString::fromStdWString(ModelInfoText(m->model, int(m->width), int(m->height), m->controlmode)));
}

} // namespace wallmgr::devdlg
