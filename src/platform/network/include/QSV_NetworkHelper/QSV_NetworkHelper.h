// Everything the network layer offers, in one include.
#pragma once

#include <QSV_NetworkHelper/IcmpProbe.h>
#include <QSV_NetworkHelper/SocketClient.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_NetworkHelper/VIoRuntime.h>
#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_NetworkHelper/VThreadPool.h>
#include <QSV_NetworkHelper/VTimer.h>
#include <QSV_NetworkHelper/VUdpSocketIO.h>
