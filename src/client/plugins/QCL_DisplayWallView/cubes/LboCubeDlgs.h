// Two small pages of an LBO LCD cube: CDialogSetLBOCubeID writes the cube's
// identity (serial number, row 1 to 8, column 1 to 32) and makes it show its
// serial number; CDialogLboTestPatern switches its built-in test pattern,
// each choice sent at once. A set the cube refuses shows the per-device
// result window.
//
// Requests run on the dialog's worker while its event loop keeps running.
// Modal. GUI thread.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace wallview::cubes {

enum class CubeIdCheck { Send, OutOfRange, Incomplete };
// The identity's value text "sn-row-column" (the texts as typed) when the
// row and column are within their bounds and no text is empty.
CubeIdCheck CheckCubeId(const std::wstring &sn, const std::wstring &row, const std::wstring &column,
                        std::wstring &valueText);
// "row-column" of the cube's grid index (y, then x).
std::wstring ShowSnText(unsigned indexX, unsigned indexY);

// The seven patterns: item text (language text of its key), pattern name.
std::vector<std::pair<std::wstring, std::wstring>> TestPatternItems();
// The value sent for a shown item text: the index of the pattern the text
// names first ("0" to "6"), the pattern name itself when it names none.
std::wstring TestPatternValue(const std::map<std::wstring, std::wstring> &textToPattern, const std::wstring &text);

class CLboCubeIdDlg : public CSUIDialog {
    Q_OBJECT
public:
    CLboCubeIdDlg(unsigned indexX, unsigned indexY, std::wstring cubeId, std::wstring wallId, QWidget *parent = nullptr);
    ~CLboCubeIdDlg() override;
    QLineEdit *SnEdit() const { return m_sn; }
    QLineEdit *RowEdit() const { return m_row; }
    QLineEdit *ColumnEdit() const { return m_column; }
    QPushButton *SetButton() const { return m_set; }
    QPushButton *ShowSnButton() const { return m_showSn; }

private:
    void OnSetCubeId();
    void OnShowSn();

    unsigned m_x, m_y;
    std::wstring m_cubeId, m_wallId;
    QLineEdit *m_sn = nullptr, *m_row = nullptr, *m_column = nullptr;
    QPushButton *m_set = nullptr, *m_showSn = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

class CLboTestPatternDlg : public CSUIDialog {
    Q_OBJECT
public:
    CLboTestPatternDlg(std::wstring cubeId, std::wstring wallId, QWidget *parent = nullptr);
    ~CLboTestPatternDlg() override;
    QComboBox *Patterns() const { return m_list; }

private:
    void OnPatternChanged(int index);

    std::wstring m_cubeId, m_wallId;
    std::map<std::wstring, std::wstring> m_textToPattern;
    QComboBox *m_list = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace wallview::cubes
