// CXmlConfigDlg: a modal dialog that shows an option description (xml_ui)
// in the XML property grid and hands the edited values back into the
// caller's map at OK. A window caption's two colour settings
// ("DOVAWND.FontColor", "DOVAWND.FontBackgroundColor", colour references
// with red in the lowest byte) are also split into their red, green and
// blue parts ("Font.Red" ... "Background.Blue"); the colour keys stay.
// Cancel leaves the map as it was. UI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <map>
#include <string>

class CSUIButton;
class CXMLPropertyGridCtrl;

class CXmlConfigDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum { kTemplateId = 154, kFrameId = 1076, kGridId = 1077 };
    // values: read to fill the grid, written at OK; the caller's, it must outlive the dialog.
    CXmlConfigDlg(std::wstring title, std::wstring xml, std::map<std::wstring, std::wstring> &values,
                  QWidget *parent = nullptr);
    ~CXmlConfigDlg() override;

    CXMLPropertyGridCtrl *Grid() const { return m_grid; }
    CSUIButton *OkButton() const { return m_ok; }
    CSUIButton *CancelButton() const { return m_cancel; }
    // Adds the red, green and blue parts of the two colour settings present.
    static void SplitColours(std::map<std::wstring, std::wstring> &values);

    void OnBnClickedOk();

protected:
    bool OnInitDialog() override;

private:
    std::wstring m_title, m_xml;
    std::map<std::wstring, std::wstring> &m_values;
    QWidget *m_frame = nullptr;
    CXMLPropertyGridCtrl *m_grid = nullptr;
    CSUIButton *m_ok = nullptr;
    CSUIButton *m_cancel = nullptr;
};
