// The typed table classes by resource type code. The core's table factory asks
// CreateTypedTable first and falls back to the generic table.
#include "GroupTable_p.h"
#include "ModeTable_p.h"
#include "PlanTable_p.h"
#include "NerkTable_p.h"
#include "CentralTable_p.h"
#include "KvmTables_p.h"
#include "DeviceTables_p.h"
#include "ProcessorTable_p.h"
#include "CubeTable_p.h"
#include "SplitScreenTable_p.h"
#include "MDeviceLayoutTable_p.h"
#include "TempWindowsTable_p.h"
#include "ColorTemperaturePlanTable_p.h"
#include "ResourceServerTable_p.h"
#include "WallMirrorTable_p.h"
#include "SceneTable_p.h"
#include "SignalPollTable_p.h"
#include "TextStyleTable_p.h"
#include "SignalTable_p.h"
#include "UserTable_p.h"
#include "WallTable_p.h"

namespace resdb {

std::unique_ptr<CTVKResourceTable> CreateTypedTable(int typeCode)
{
    switch (typeCode) {
    case RT_GROUP: return std::make_unique<CGroupResourceTable>();
    case RT_USER: return std::make_unique<CUserResourceTable>();
    case RT_SIGNAL: return std::make_unique<CSignalResourceTable>();
    case RT_MODE: return std::make_unique<CModeResourceTable>();
    case RT_WALL: return std::make_unique<CWallResourceTable>();
    case RT_PLAN: return std::make_unique<CPlanResourceTable>();
    case RT_WALLMIRROR: return std::make_unique<CWallMirrorResourceTable>();
    case RT_3RDRESOURCESERVER: return std::make_unique<C3RdResourceServerTable>();
    case RT_TEMP_WINDOWS: return std::make_unique<CTempWindowsResourceTable>();
    case RT_SENDBOXCOLORTEMPRATURE: return std::make_unique<CSendBoxColorTempraturePlanTable>();
    case RT_MDEVICE_LAYOUT: return std::make_unique<CMDeviceLayoutTable>();
    case RT_SPLIT_SCREEN: return std::make_unique<CSplitScreenResourceTable>();
    case RT_CUBE: return std::make_unique<CCubeResourceTable>(RT_CUBE);
    case RT_SENDBOX: return std::make_unique<CSendBoxResourceTable>();
    case RT_PROCESSOR: return std::make_unique<CProcessorResourceTable>();
    case RT_MDEVICE: return std::make_unique<CMDeviceResourceTable>();
    case RT_PREVIEW: return std::make_unique<CMDeviceResourceTable>(RT_PREVIEW);
    case RT_MATRIX: return std::make_unique<CMatrixResourceTable>();
    case RT_DISTRIBUTOR: return std::make_unique<CMatrixResourceTable>(RT_DISTRIBUTOR);
    case RT_MARK_BOX: return std::make_unique<CMatrixResourceTable>(RT_MARK_BOX);
    case RT_DVS: return std::make_unique<CDvsResourceTable>();
    case RT_DVR: return std::make_unique<CDVRResourceTable>();
    case RT_NDECOLLATOR: return std::make_unique<CNDecollatorResourceTable>();
    case RT_KVMBOX: return std::make_unique<CKVMBoxDeviceTable>();
    case RT_KVMBOX_EXTERNALDEVICE: return std::make_unique<CKVMBoxExternalDeviceTable>();
    case RT_CREATOR: return std::make_unique<CCentralResourceTable>();
    case RT_NERK: return std::make_unique<CNERKResourceTable>();
    case RT_SIGNALPOLL: return std::make_unique<CSignalPoolResourceTable>();
    case RT_SCENE: return std::make_unique<CSceneResourceTable>();
    case RT_TEXT_STYLE: return std::make_unique<CSceneTextStyleTable>();
    default: return nullptr;
    }
}

} // namespace resdb
