// CExternToolDlg: the list of external tools (outside programs the
// applications plug-in shows and starts) kept in "PlexaExplorer.xml" under
// App / item "AppList" / AppList. Add, Modify and Delete write the file at
// once through the client core's configuration functions; OK after a change
// asks to restart the client, ends the running copies of the changed tools
// (processes of this user whose program is the tool's program file, one per
// tool) and asks the frame to restart.
//
// A Modify writes the new entry first and deletes the old one only once the
// new one is in the file, so a failed write loses nothing. Modeless, without
// owner, one at a time (the frame keeps it). UI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

class CSUIButton;
class QCheckBox;
class QLineEdit;
class QListWidget;

struct EXTERN_TOOL_ITEM {
    std::wstring value;     // the name shown; the key
    std::wstring DirPath;   // the program
    std::wstring IconPath;
    std::wstring bValid;    // "true": shown in the tool bar
    std::wstring ExtraData; // the program's arguments
};

class CExternToolDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum ControlId {
        kTemplateId = 372, kList = 1066, kName = 1105, kPath = 1032, kIcon = 1108, kArgs = 1034, kYes = 1063,
        kNo = 1064, kAdd = 1093, kModify = 1012, kDelete = 1010, kBrowsePath = 1067, kBrowseIcon = 1069,
    };
    // configFile: the file the list is read from (the client core's file);
    // restart: asked after Yes to the restart question.
    CExternToolDlg(std::wstring configFile, std::function<void()> restart, QWidget *parent = nullptr);
    ~CExternToolDlg() override;

    // The tool list of a configuration file in file order (empty when the
    // file or the holder is missing).
    static std::list<EXTERN_TOOL_ITEM> ReadToolList(const std::wstring &configFile);
    // The default entry of the LED configuration program when it is installed
    // under the local application-data folder.
    static bool DefaultVaziRovEntry(EXTERN_TOOL_ITEM &out);

    QListWidget *List() const { return m_list; }
    QLineEdit *NameEdit() const { return m_name; }
    QLineEdit *PathEdit() const { return m_path; }
    QLineEdit *IconEdit() const { return m_icon; }
    QLineEdit *ArgsEdit() const { return m_args; }
    QCheckBox *YesCheck() const { return m_yes; }
    QCheckBox *NoCheck() const { return m_no; }
    CSUIButton *Button(int id) const;
    bool IsChanged() const { return m_changed; }
    const std::map<std::wstring, EXTERN_TOOL_ITEM> &Tools() const { return m_tools; }
    // The programs whose running copies OK ends.
    const std::vector<std::wstring> &ProgramsToEnd() const { return m_toEnd; }

    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnOK();

protected:
    bool OnInitDialog() override;

private:
    void Message(const wchar_t *key);
    void ShowFirst();
    void ShowTool(const std::wstring &name);
    void SetShownInToolBar(bool shown);
    EXTERN_TOOL_ITEM FromFields() const;
    const EXTERN_TOOL_ITEM *FindByPath(const std::wstring &path, const std::wstring &except) const;
    const EXTERN_TOOL_ITEM *FindByName(const std::wstring &name, const std::wstring &except) const;
    bool WriteTool(const EXTERN_TOOL_ITEM &tool);
    void RememberToEnd(const std::wstring &path);
    void UpdateOk();

    std::wstring m_configFile;
    std::function<void()> m_restart;
    std::map<std::wstring, EXTERN_TOOL_ITEM> m_tools;
    std::vector<std::wstring> m_toEnd;
    bool m_changed = false;
    bool m_shown = true;
    std::wstring m_caption;
    QListWidget *m_list = nullptr;
    QLineEdit *m_name = nullptr, *m_path = nullptr, *m_icon = nullptr, *m_args = nullptr;
    QCheckBox *m_yes = nullptr, *m_no = nullptr;
    std::map<int, CSUIButton *> m_buttons;
    CSUIButton *m_ok = nullptr;
};
