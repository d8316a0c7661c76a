// The browser dialogs: CSUICefDialog shows a page in a skinned dialog whose
// caption follows the page title (or keeps a given title), optionally showing
// the control's start page first; CSUICefTestDlg tries the script bridge both
// ways with the test page "cef/html/cef_test.html" of the program folder.
// Modeless dialogs made by the two show functions delete themselves when they
// close. UI thread only (the test dialog's native function runs on a pool
// thread and shows its box through CSUIMsgBox).
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <functional>
#include <string>

class CSUIButton;
class CSUIEdit;
class CSUICefControl;

class PLEXA_API CSUICefDialog : public CSUIDialog {
    Q_OBJECT
public:
    enum { IDD = 7009, kBrowserId = 7010 };

    explicit CSUICefDialog(QWidget *parent = nullptr);
    CSUICefDialog(const std::wstring &address, const std::wstring &title, QWidget *parent, bool startWithStartPage,
                  int width, int height);
    ~CSUICefDialog() override;

    void LoadURL(const std::wstring &address);
    // New width and height (0 keeps one); the window is centred with its new size.
    void RejustWndPos(int width, int height);
    CSUICefControl *BrowserControl() const { return m_browser; }
    // The client size of template 7009.
    static QSize TemplateClientSize();

protected:
    bool OnInitDialog() override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void OnCreate();
    std::intptr_t OnBrowserSetTitle(std::intptr_t lParam);

    int m_width = 0;
    int m_height = 0;
    std::wstring m_title;
    std::wstring m_address;
    bool m_startWithStartPage = false;
    CSUICefControl *m_browser = nullptr;
};

class PLEXA_API CSUICefTestDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum {
        IDD = 7082,
        kForward = 7011,
        kBack = 7012,
        kGo = 7013,
        kRefresh = 7014,
        kAddress = 7015,
        kBrowser = 7016,
        kCallJs = 7017,
    };

    explicit CSUICefTestDlg(QWidget *parent = nullptr);
    ~CSUICefTestDlg() override;

    void LoadURL(const std::wstring &address);
    // The native test function "showCppMessage" (pool thread).
    static void ShowMessage(const std::string &parameters, std::function<void(bool, const std::string &)> reply);
    // The answer ShowMessage gives.
    static const char *SuccessAnswer();

    CSUICefControl *BrowserControl() const { return m_browser; }
    CSUIButton *Button(int id) const;
    CSUIEdit *AddressEdit() const { return m_edit; }
    const std::wstring &TestAddress() const { return m_address; }

protected:
    bool OnInitDialog() override;
    bool event(QEvent *event) override;

private:
    void OnBnClickedCallJSTest();

    std::wstring m_title;
    std::wstring m_address;
    CSUIButton *m_buttons[5] = {};
    CSUIEdit *m_edit = nullptr;
    CSUICefControl *m_browser = nullptr;
};

// modal nonzero: runs the dialog and answers its result; 0: shows it
// modelessly and answers 1 (IDOK), -1 when it has no window. style and
// exStyle are not used.
PLEXA_API int CSUIShowCefDlg(std::wstring address, std::wstring title, QWidget *parent, bool startWithStartPage,
                             int width, int height, int modal, std::uint32_t style = 0, std::uint32_t exStyle = 0);
// modal nonzero: runs the test dialog; 0: shows it modelessly and answers -1.
PLEXA_API int CSUIShowCefTestDlg(QWidget *parent, int modal);
