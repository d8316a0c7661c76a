// The readers that turn a Q Series reply body into its record. A reader
// never fails: a missing key, or a key of another JSON type than the field
// asks for, leaves the field at its construction value; "data" is read only
// when the envelope's "status" is 0. Built with _TURN_OFF_PLATFORM_STRING:
// cpprestsdk's text here is UTF-8.
#pragma once

#include <QSV_QSeries/QProRecords.h>

#include <cpprest/json.h>

#include <memory>

namespace qseries {

std::shared_ptr<HttpReply> ParseHttpReply(const web::json::value &body);
std::shared_ptr<QProcessor::QProLoginInfo> ParseLoginInfo(const web::json::value &body);
std::shared_ptr<QProcessor::QProScreenInfoList> ParseScreenInfoList(const web::json::value &body);
std::shared_ptr<QProcessor::QProScreenInfo> ParseScreenInfo(const web::json::value &body);
std::shared_ptr<QProcessor::QProCreateLayer> ParseCreateLayer(const web::json::value &body);
std::shared_ptr<QProcessor::QProSetLayerZOrder> ParseSetLayerZOrder(const web::json::value &body);
std::shared_ptr<QProcessor::QPorInputInfoList> ParseInputInfoList(const web::json::value &body);
std::shared_ptr<QProcessor::QProIPCSourceListInfo> ParseIPCSourceList(const web::json::value &body);
std::shared_ptr<QProcessor::QProIPCChannelListInfo> ParseIPCChannelList(const web::json::value &body);
std::shared_ptr<QProcessor::QProInitStatusInfo> ParseInitStatus(const web::json::value &body);
std::shared_ptr<QProcessor::QProGeneralIntOneInfo> ParseLanguageMode(const web::json::value &body);
std::shared_ptr<QProcessor::QProDevDetailInfo> ParseDeviceDetail(const web::json::value &body);
std::shared_ptr<QProcessor::QProVideoServerInfo> ParseVideoServerInfo(const web::json::value &body);
std::shared_ptr<QProcessor::QPorOutputInfoList> ParseOutputInfoList(const web::json::value &body);
std::shared_ptr<QProcessor::QProIPCSoltListInfo> ParseIPCSlotList(const web::json::value &body);

void ReadScreenInfo(const web::json::value &screen, QProcessor::QProScreenInfo &out);
void ReadScreenLayer(const web::json::value &layer, QProcessor::QPorScreenLayer &out);
void ReadInputInfo(const web::json::value &input, QProcessor::QProInputInfo &out);
void ReadOutputInfo(const web::json::value &output, QProcessor::QProOutputInfo &out);

} // namespace qseries
