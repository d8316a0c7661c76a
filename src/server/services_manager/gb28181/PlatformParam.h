// The dialog that enters or changes one GB28181 lower platform (template
// 1500): its seven parameters in a property grid built from an "xml_ui"
// description. OK hands back a new record carrying the grid's values; the
// record under edit keeps its oid and every extra key the grid does not show
// (a "Password" the GB28181 service reads, for one). GUI thread only.
#pragma once

#include "gb28181/PlatformFile.h"

#include <QCL_SoftwareUI/SUIDialog.h>

#include <string>

class CSUIButton;
class CXMLPropertyGridCtrl;

namespace svcmgr::gb {

// A new UUID's text form (36 lower-case characters).
bool CreateGuidString(std::wstring &text);

// The "xml_ui" description of the seven items, with the values shown first:
// a new platform's, or the record's (a key missing from its map shows empty).
std::wstring BuildParamXml(const V3RD_RESOURCE_SERVER *record);

class CGB28181PlatformParam : public CSUIDialog {
    Q_OBJECT
public:
    enum Id : unsigned { kOk = 1, kCancel = 2, kFrame = 1411, kGrid = 1501 };
    inline static const std::wstring kOidPrefix = L"GB28181.HostIp.";

    // record: the copy under edit, or null for a new platform.
    CGB28181PlatformParam(PlatformPtr record, QWidget *parent = nullptr);
    ~CGB28181PlatformParam() override;

    // After OK: the new record; before, or after Cancel: what was given.
    PlatformPtr Record() const { return record_; }
    CXMLPropertyGridCtrl *Grid() const { return grid_; }
    CSUIButton *OkButton() const { return ok_; }
    CSUIButton *CancelButton() const { return cancel_; }

    void OnBnClickedOk();

protected:
    bool OnInitDialog() override;

private:
    CSUIButton *ok_ = nullptr;
    CSUIButton *cancel_ = nullptr;
    CXMLPropertyGridCtrl *grid_ = nullptr;
    QRect frame_;
    PlatformPtr record_;
};

} // namespace svcmgr::gb
