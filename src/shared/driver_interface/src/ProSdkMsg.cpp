// Out-of-line destructors: they anchor the type information of the report
// classes and the option records in this library, so a driver and the master
// see one type.
#include <QSV_DriverInterface/ProSdkMsg.h>
#include <QSV_DriverInterface/PropertyRecords.h>

// Defaulted bodies are enough here because the members free themselves. Deleting a report through
// a CProSdkMsg pointer runs the whole chain, for example CProOpenDVPWndMsg, CProOpenDAPWndMsg,
// CProOpenWndMsg, CProWndMsg, CProSdkMsg.
CProSdkMsg::~CProSdkMsg() = default;
CProWndMsg::~CProWndMsg() = default;
CProOpenWndMsg::~CProOpenWndMsg() = default;
CProOpenDSPWndMsg::~CProOpenDSPWndMsg() = default;
CProOpenDNPWndMsg::~CProOpenDNPWndMsg() = default;
CProOpenDAPWndMsg::~CProOpenDAPWndMsg() = default;
CProOpenDVPWndMsg::~CProOpenDVPWndMsg() = default;
CProCloseWndMsg::~CProCloseWndMsg() = default;
CProChangeStyleMsg::~CProChangeStyleMsg() = default;
CProAduioVolumeChangeMsg::~CProAduioVolumeChangeMsg() = default;
// Drops only this message's references; a window also held elsewhere through a shared_ptr outlives
// it.
CProOpenWndSeqMsg::~CProOpenWndSeqMsg() = default;
CProMoveWndSeqMsg::~CProMoveWndSeqMsg() = default;
CProChangeWndStyleSeqMsg::~CProChangeWndStyleSeqMsg() = default;
CProCloseWndSeqMsg::~CProCloseWndSeqMsg() = default;
CProModePreviewMsg::~CProModePreviewMsg() = default;
CProEventMsg::~CProEventMsg() = default;
CProWarnMsg::~CProWarnMsg() = default;

BASE_PROPERTY_ITEM::~BASE_PROPERTY_ITEM() = default;
BASE_PROPERTY_ITEM_EX::~BASE_PROPERTY_ITEM_EX() = default;
PROPERTY_ITEM::~PROPERTY_ITEM() = default;
PROPERTY_GROUP::~PROPERTY_GROUP() = default;
PROPERTY_RADIOGROUP::~PROPERTY_RADIOGROUP() = default;

// All eight parameters are wide strings, so swapped arguments still compile; type and ui come last
// here although their members are declared first.
PROPERTY_ITEM::PROPERTY_ITEM(std::wstring oid_, std::wstring name_, std::wstring value_, std::wstring defaultValue_,
                             std::wstring min_, std::wstring max_, std::wstring type_, std::wstring ui_)
    : type(std::move(type_)), ui(std::move(ui_)), value(std::move(value_)), defaultValue(std::move(defaultValue_)),
      min(std::move(min_)), max(std::move(max_))
{
    // oid and name belong to BASE_PROPERTY_ITEM, so this class's initializer list cannot name
    // them; they are assigned once the base exists.
    oid = std::move(oid_);
    name = std::move(name_);
}
