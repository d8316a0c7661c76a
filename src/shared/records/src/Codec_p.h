// Per-type record codecs used by the frame's type dispatch and by the
// records that embed other records. Internal to the library.
#pragma once

#include "XmlValue_p.h"

#include <QSV_ResourceRecords/ResourceXml.h>

namespace rr {

// Item records (central control, KVM, Nerk).
void WriteCentralBase(Out item, const CENTRAL_BASE_INFO &info);
void ReadCentralBase(Node item, CENTRAL_BASE_INFO &info);
void WriteCentralValue(Out item, const CENTRAL_BASE_VALUE_INFO &info);
void ReadCentralValue(Node item, CENTRAL_BASE_VALUE_INFO &info);
void WriteCentralVolume(Out item, const CENTRAL_VOLUME_INFO &info);
void ReadCentralVolume(Node item, CENTRAL_VOLUME_INFO &info);
void WriteCentralAc(Out item, const CENTRAL_AC_INFO &info);
void ReadCentralAc(Node item, CENTRAL_AC_INFO &info);
void WriteKvmInterface(Out item, const KVMBOX_INTERFACE &i);
void ReadKvmInterface(Node item, KVMBOX_INTERFACE &i);
void WriteKvmFuncInfo(Out item, const DEVICE_FUNC_INFO &f);
void ReadKvmFuncInfo(Node item, DEVICE_FUNC_INFO &f);
void ReadUInt8(Node n, const char *name, uint8_t &out);
void WriteNerkDevice(Out item, const NERK_DEVICE_INFO &d);
void ReadNerkDevice(Node item, NERK_DEVICE_INFO &d);

// Wall areas (walls, mirrors, rights).
void WriteWallArea(Out element, const WALL_AREA &area);
void ReadWallArea(Node element, WALL_AREA &area);

// Device header.
void WriteDeviceHeader(Out element, const BASE_DEVICE_RESOURCE &device);
void ReadDeviceHeader(Node element, BASE_DEVICE_RESOURCE &device);

// Device option values and device channel parameters (modes, messages,
// parameter records).
void WriteOptionValue(Out item, const DEVICE_OPTION_VALUE &v);
void ReadOptionValue(Node item, DEVICE_OPTION_VALUE &v);
void WriteDeviceChannelParam(Out item, const NERK_DEVICE_CHANNEL_PARAM &p);
void ReadDeviceChannelParam(Node item, NERK_DEVICE_CHANNEL_PARAM &p);

// Typed lists in two parts, for records that add attributes of their own
// between them: "type" and "detail", then the entries and groups.
void WriteTypedListAttributes(Out node, const TYPED_RESOURCE_LIST &list);
void WriteTypedListContent(Out node, const TYPED_RESOURCE_LIST &list);

// Per-type bodies: the fields after the resource header.
void WriteBody(Out element, bool detail, int type, const TVK_RESOURCE &record);
void ReadBody(Node element, bool detail, int type, TVK_RESOURCE &record);
TVK_RESOURCE_PTR CreateRecord(int type, bool detail);

} // namespace rr
