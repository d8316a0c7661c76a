// The resource picture cache and the multi-selection list (see ResImageList.h).
#include <QCL_PluginKit/ResImageList.h>

#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QMouseEvent>

namespace pluginkit {

namespace {

// The first is a resource type; the rest are signal output kinds, compared with signalOutput or
// turned into text by SignalOutput2Str.
constexpr int kSignalType = 3, kBrelo = 17, kIpVideo = 3, kIpVideo4K = 129, kAudioOutput = 19;

// Building a std::wstring from a null pointer is undefined, so a value without a text in the enum
// tables becomes empty here.
std::wstring Name(const wchar_t *text) { return text ? text : L""; }

// Joins the arguments with dashes: type 3, output 17, no audio, preview and state OFF give
// "3-17-OFF-0-1"; without a state the same call gives "3-17-0-1".
std::wstring Key(int type, int output, bool audio, bool preview, const wchar_t *state = nullptr)
{
    std::wstring k = std::to_wstring(type) + L"-" + std::to_wstring(output) + L"-";
    if (state)
        k += std::wstring(state) + L"-";
    return k + std::to_wstring(audio ? 1 : 0) + L"-" + std::to_wstring(preview ? 1 : 0);
}

} // namespace

// The picture list is only pointed to: Add appends to it, so it has to outlive this helper.
CTVK_ResImagelstHelper::CTVK_ResImagelstHelper(std::vector<QImage> *images) : m_images(images)
{
    loaders.typePicture = [](int type, int output, bool withAudio, bool preview) {
        return LoadTVKBmpFromHelper(type, output, type == kSignalType, withAudio, preview);
    };
    loaders.namedPicture = [](const std::wstring &name, const wchar_t *state) {
        return LoadBitmapFromHelper(name.c_str(), state, nullptr, false);
    };
}

// Returns the position of the appended picture, so a list of 5 gives index 5. The cached numbers
// hold only while nobody removes or reorders entries in the list.
int CTVK_ResImagelstHelper::Add(const std::wstring &key, const QImage &picture)
{
    if (picture.isNull() || !m_images) {
        // A failed key is remembered too, so the lookups answer 0 for it without calling the
        // loader again.
        m_missing.insert(key);
        return 0;
    }
    m_images->push_back(picture);
    const int index = static_cast<int>(m_images->size()) - 1;
    m_keys[key] = index;
    return index;
}

// Looks up the four numbers first, which avoids building a string, then the text key, and loads
// only when neither knows the picture.
int CTVK_ResImagelstHelper::GetImageIndex(int type, int signalOutput, bool withAudio, bool preview)
{
    const std::array<int, 4> args{type, signalOutput, withAudio ? 1 : 0, preview ? 1 : 0};
    if (const auto it = m_typeIndex.find(args); it != m_typeIndex.end())
        return it->second;
    // This is the same key that GetSignalImageIndex builds without a state, so a picture loaded by
    // one method is found by the other.
    const std::wstring key = Key(type, signalOutput, withAudio, preview);
    int index = 0;
    if (const auto it = m_keys.find(key); it != m_keys.end())
        index = it->second;
    else if (!m_missing.count(key))
        index = Add(key, loaders.typePicture(type, signalOutput, withAudio, preview));
    // Stored even when the index is 0, so a missing picture also takes the short path next time.
    m_typeIndex[args] = index;
    return index;
}

int CTVK_ResImagelstHelper::GetSignalImageIndex(int type, int signalOutput, bool isOn, bool withAudio,
                                                bool keepOnState, bool preview)
{
    std::wstring name = Name(ResourceType2Str(type)) + L"_" + Name(SignalOutput2Str(signalOutput));
    if (withAudio)
        name += L"_" + Name(SignalOutput2Str(kAudioOutput));
    if (preview)
        name += L"_PRE";
    std::wstring key;
    const wchar_t *state = nullptr;
    const bool stateful = type == kSignalType && (signalOutput == kBrelo || signalOutput == kIpVideo ||
                                                  signalOutput == kIpVideo4K);
    if (stateful || keepOnState) {
        if (!isOn) {
            // An off picture has its own key: output 17 without audio or preview is kept as
            // "3-17-OFF-0-0", apart from "3-17-ON-0-0".
            key = Key(kSignalType, signalOutput, withAudio, preview, L"OFF");
            state = L"OFF";
        } else if (signalOutput == kBrelo) {
            key = Key(kSignalType, signalOutput, withAudio, preview, L"ON");
            state = keepOnState ? nullptr : L"ON";
        } else {
            key = Key(kSignalType, signalOutput, withAudio, preview);
        }
    } else {
        key = Key(type, signalOutput, withAudio, preview);
    }
    if (const auto it = m_keys.find(key); it != m_keys.end())
        return it->second;
    if (m_missing.count(key))
        return 0;
    return Add(key, loaders.namedPicture(name, state));
}

// Only adds selection; rows outside the set keep the state they have in the view.
void CMultiSelListCtrl::SelectRemembered()
{
    if (m_remembered)
        for (int r : *m_remembered)
            SetItemState(r, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
}

void CMultiSelListCtrl::RecordSelection()
{
    if (!m_remembered)
        return;
    m_remembered->clear();
    for (int r = 0; r < GetItemCount(); ++r)
        if (GetItemState(r, ui::LVIS_SELECTED) & ui::LVIS_SELECTED)
            m_remembered->insert(r);
}

void CMultiSelListCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class may still change the selection on release, so it runs before the set is
    // restored or recorded.
    CSUIListCtrl::mouseReleaseEvent(event);
    if (m_keepOnRelease)
        SelectRemembered();
    // A press on a selected row leaves the view's selection change to the
    // release: the set follows what the list then shows.
    if (m_recordOnRelease)
        RecordSelection();
    m_keepOnRelease = m_recordOnRelease = false;
}

void CMultiSelListCtrl::mousePressEvent(QMouseEvent *event)
{
    // Cleared before any early return, so a release never acts on flags from an earlier press.
    m_keepOnRelease = m_recordOnRelease = false;
    CSUIListCtrl::mousePressEvent(event);
    if (!m_remembered || event->button() != Qt::LeftButton)
        return;
    int row = -1, column = -1;
    HitTestEx(event->position().toPoint(), &row, &column);
    const bool modifier = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    // Outside the listed columns, or with Shift or Ctrl held, the view decides the selection and
    // the set follows it.
    if (!m_columns.count(column) || modifier) {
        RecordSelection();
        m_recordOnRelease = true;
        return;
    }
    // With rows 1, 2 and 4 remembered, a press on row 2 keeps all three, while a press on row 3
    // leaves only row 3. A press that hits no row empties the set.
    if (!m_remembered->count(row)) {
        m_remembered->clear();
        if (row >= 0)
            m_remembered->insert(row);
    }
    SelectRemembered();
    m_keepOnRelease = true;
}

} // namespace pluginkit
