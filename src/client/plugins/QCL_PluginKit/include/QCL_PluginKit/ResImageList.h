// The resource picture cache (CTVK_ResImagelstHelper): the pictures of
// resource types and signal kinds for trees and lists, loaded from the skin
// once per key into an image list the owner keeps. A picture that does not
// load gives index 0 and is not read again for that key: a skin without a
// kind's picture would otherwise cost a file search per tree item. A new
// cache (the owner's image-list rebuild) tries every key again. GUI thread.
//
// CMultiSelListCtrl: a list that keeps a multi-row selection when a cell of
// one of its multi-select columns is clicked for editing (a plain click
// elsewhere, or with Shift or Ctrl, records the selection as it is now).
#pragma once

#include <QCL_SoftwareUI/SUIListCtrl.h>

#include <QImage>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pluginkit {

class CTVK_ResImagelstHelper {
public:
    // The picture loaders (the skin's, unless a test gives its own).
    struct Loaders {
        // LoadTVKBmpFromHelper(type, output, type is a signal, withAudio, preview)
        std::function<QImage(int type, int output, bool withAudio, bool preview)> typePicture;
        // LoadBitmapFromHelper(name, state word or null, ...)
        std::function<QImage(const std::wstring &name, const wchar_t *state)> namedPicture;
    };
    explicit CTVK_ResImagelstHelper(std::vector<QImage> *images);
    virtual ~CTVK_ResImagelstHelper() = default;

    virtual int GetImageIndex(int type, int signalOutput, bool withAudio, bool preview);
    virtual int GetSignalImageIndex(int type, int signalOutput, bool isOn, bool withAudio, bool keepOnState,
                                    bool preview);

    Loaders loaders;
    const std::map<std::wstring, int> &Keys() const { return m_keys; }

private:
    int Add(const std::wstring &key, const QImage &picture);
    std::map<std::wstring, int> m_keys;
    std::set<std::wstring> m_missing; // keys whose picture did not load
    // GetImageIndex's answers by its arguments: a tree of thousands of items
    // asks once per item, and the text key costs a formatted print.
    std::map<std::array<int, 4>, int> m_typeIndex;
    std::vector<QImage> *m_images;
};

class CMultiSelListCtrl : public CSUIListCtrl {
public:
    explicit CMultiSelListCtrl(QWidget *parent = nullptr) : CSUIListCtrl(parent) {}
    // The remembered selection (the dialog's) and the multi-select columns.
    void SetRememberedRows(std::set<int> *rows) { m_remembered = rows; }
    std::set<int> &MultiSelectColumns() { return m_columns; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    // The view may settle a press on a selected row at its release: the
    // kept selection is selected again then.
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void SelectRemembered();
    void RecordSelection();
    bool m_keepOnRelease = false;
    bool m_recordOnRelease = false;
    std::set<int> *m_remembered = nullptr;
    std::set<int> m_columns;
};

} // namespace pluginkit
