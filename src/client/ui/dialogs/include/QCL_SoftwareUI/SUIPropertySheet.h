// CSUIPropertySheet: the skinned tabbed dialog of the client's configuration
// dialogs. A CSUIDialog (caption, borders, caption buttons, own maximise and
// drag-restore) holding its pages in a QTabWidget (a stacked form with the
// tab bar hidden for wizard sheets) and the OK, Cancel and Apply buttons
// (Back, Next and Finish for wizards). The sheet can be resized: the buttons
// move with the bottom-right corner, the tabs and the pages stretch from
// their top-left corners; it never gets smaller than when it was first shown.
//
// CSUIPropertyPage: a page, its background in the skin's body colour; when
// it becomes active its title becomes the sheet's caption. UI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <vector>

class CSUIButton;
class CSUIPropertySheet;
class QTabWidget;

class PLEXA_API CSUIPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit CSUIPropertyPage(const QString &title = {}, QWidget *parent = nullptr);
    ~CSUIPropertyPage() override;

    CSUIPropertySheet *Sheet() const { return m_sheet; }
    void SetFixedInitRect(const QRect &rect) { m_fixedInit = rect; }

    // The page became active: its title goes into the sheet's caption.
    virtual bool OnSetActive();
    virtual bool OnKillActive() { return true; }
    virtual bool OnApply() { return true; }
    virtual void OnCancel() {}
    virtual long OnWizardBack() { return 0; }
    virtual long OnWizardNext() { return 0; }
    virtual bool OnWizardFinish() { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class CSUIPropertySheet;
    CSUIPropertySheet *m_sheet = nullptr;
    QRect m_fixedInit;
};

class PLEXA_API CSUIPropertySheet : public CSUIDialog {
    Q_OBJECT
public:
    enum ButtonId { kOk = 1, kCancel = 2, kApply = 0x3021, kBack = 0x3023, kNext = 0x3024, kFinish = 0x3025 };

    explicit CSUIPropertySheet(const QString &caption = {}, QWidget *parent = nullptr, int selectPage = 0);
    ~CSUIPropertySheet() override;

    void AddPage(CSUIPropertyPage *page);
    void RemovePage(int index);
    int GetPageCount() const;
    CSUIPropertyPage *GetPage(int index) const;
    CSUIPropertyPage *GetActivePage() const;
    int GetActiveIndex() const;
    bool SetActivePage(int index);
    // Before the first show: pages in a stacked form, Back/Next/Finish.
    void SetWizardMode();
    bool IsWizard() const { return m_wizard; }

    // Apply reaches every page (false when a page refuses); Cancel too.
    bool Apply();
    void Cancel();

    QTabWidget *TabControl() const { return m_tabs; }
    CSUIButton *Button(int id) const;

protected:
    bool OnInitDialog() override;
    void __ES__RepositionControls(bool init) override;
    virtual void OnDraw(QPainter *, const ui::CRect &) {}

private:
    void OnCurrentChanged(int index);
    void PlaceInitially();

    QTabWidget *m_tabs = nullptr;
    std::vector<CSUIButton *> m_buttons;
    bool m_wizard = false;
    bool m_initialised = false;
    int m_selectPage = 0;
    int m_lastActive = -1;
    QSize m_lastClient;
};
