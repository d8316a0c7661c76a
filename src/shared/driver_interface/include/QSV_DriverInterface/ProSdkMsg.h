// The reports a processor driver hands to the master through the message
// callback it got in DllProcessorSDKInit. The driver makes, owns and frees
// the object; the master reads it during the call and keeps no pointer.
// The master recognises the kind by dynamic_cast from CProSdkMsg, so every
// class here is defined once, in this shared library, with default
// visibility: its type information is one across dlopen.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

// Message codes. 3005 to 3009 are decimal: the sequence forms and the mode
// preview have codes of their own outside the 0x3000 block.
enum PRO_SDK_MSG_CODE : uint32_t {
    PRO_MSG_WARN = 0x1000,
    PRO_MSG_EVENT = 0x2000,
    PRO_MSG_SCREEN_BOARD_ONLINE = 0x2001,
    PRO_MSG_SCREEN_BOARD_OFFLINE = 0x2002,
    PRO_MSG_INPUT_BOARD_ONLINE = 0x2003,
    PRO_MSG_INPUT_BOARD_OFFLINE = 0x2004,
    PRO_MSG_PROCESSOR_ONLINE = 0x2005,
    PRO_MSG_PROCESSOR_OFFLINE = 0x2006,
    PRO_MSG_PROCESSOR_RELINK = 0x2007,
    PRO_MSG_WND_OPENED = 0x3000,
    PRO_MSG_WND_CHANGED = 0x3001,
    PRO_MSG_WND_STYLE = 0x3002,
    PRO_MSG_WND_CLOSED = 0x3003,
    PRO_MSG_WND_AUDIO_VOLUME = 0x3004,
    PRO_MSG_WND_OPENED_SEQ = 3005,
    PRO_MSG_WND_MOVED_SEQ = 3006,
    PRO_MSG_WND_STYLE_SEQ = 3007,
    PRO_MSG_WND_CLOSED_SEQ = 3008,
    PRO_MSG_MODE_PREVIEW = 3009,
};

class PLEXA_API CProSdkMsg {
public:
    explicit CProSdkMsg(uint32_t code = 0) : msgCode(code) {}
    virtual ~CProSdkMsg();
    uint32_t msgCode = 0;
};

// ---- window messages --------------------------------------------------------

class PLEXA_API CProWndMsg : public CProSdkMsg {
public:
    using CProSdkMsg::CProSdkMsg;
    ~CProWndMsg() override;
    int32_t wndId = -1; // the processor's window id; -1 none
};

// 0x3000 (full open; subclasses by window kind) and 0x3001 (short open:
// a known window moved or resized).
class PLEXA_API CProOpenWndMsg : public CProWndMsg {
public:
    using CProWndMsg::CProWndMsg;
    ~CProOpenWndMsg() override;
    std::wstring name;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t wndType = 0; // WT_* code
    uint32_t attributes = 0;
    uint32_t reserved = 0;
};

// Kind 2: processor id -> channel numbers of that processor.
class PLEXA_API CProOpenDSPWndMsg : public CProOpenWndMsg {
public:
    using CProOpenWndMsg::CProOpenWndMsg;
    ~CProOpenDSPWndMsg() override;
    std::map<std::wstring, std::set<uint16_t>> channels;
};

// Kind 3: a network source. Present when `host` is not empty.
class PLEXA_API CProOpenDNPWndMsg : public CProOpenWndMsg {
public:
    using CProOpenWndMsg::CProOpenWndMsg;
    ~CProOpenDNPWndMsg() override;
    std::wstring host;
    int32_t port = 0;
    uint16_t channel = 0;
};

// Kind 4 (application) and, through CProOpenDVPWndMsg, kind 6. Present when
// `command` is not empty.
class PLEXA_API CProOpenDAPWndMsg : public CProOpenWndMsg {
public:
    using CProOpenWndMsg::CProOpenWndMsg;
    ~CProOpenDAPWndMsg() override;
    std::wstring command;
};

class PLEXA_API CProOpenDVPWndMsg : public CProOpenDAPWndMsg {
public:
    using CProOpenDAPWndMsg::CProOpenDAPWndMsg;
    ~CProOpenDVPWndMsg() override;
};

class PLEXA_API CProCloseWndMsg : public CProWndMsg {
public:
    explicit CProCloseWndMsg(uint32_t code = PRO_MSG_WND_CLOSED) : CProWndMsg(code) {}
    ~CProCloseWndMsg() override;
};

// Style bits; the top bit set means "no bit read". `mask` names the bits
// the message carries.
class PLEXA_API CProChangeStyleMsg : public CProWndMsg {
public:
    explicit CProChangeStyleMsg(uint32_t code = PRO_MSG_WND_STYLE) : CProWndMsg(code) {}
    ~CProChangeStyleMsg() override;
    uint32_t style = 0x80000000u;
    uint32_t mask = 0;
};

class PLEXA_API CProAduioVolumeChangeMsg : public CProWndMsg {
public:
    explicit CProAduioVolumeChangeMsg(uint32_t code = PRO_MSG_WND_AUDIO_VOLUME) : CProWndMsg(code) {}
    ~CProAduioVolumeChangeMsg() override;
    int32_t volume = 0;
};

// ---- sequence forms (a list per message; no driver sends them yet) --------

class PLEXA_API CProOpenWndSeqMsg : public CProSdkMsg {
public:
    explicit CProOpenWndSeqMsg(uint32_t code = PRO_MSG_WND_OPENED_SEQ) : CProSdkMsg(code) {}
    ~CProOpenWndSeqMsg() override;
    std::list<std::shared_ptr<CProOpenWndMsg>> windows; // each as 0x3000
};

class PLEXA_API CProMoveWndSeqMsg : public CProSdkMsg {
public:
    explicit CProMoveWndSeqMsg(uint32_t code = PRO_MSG_WND_MOVED_SEQ) : CProSdkMsg(code) {}
    ~CProMoveWndSeqMsg() override;
    std::list<std::shared_ptr<CProOpenWndMsg>> windows; // each as 0x3001
};

class PLEXA_API CProChangeWndStyleSeqMsg : public CProSdkMsg {
public:
    explicit CProChangeWndStyleSeqMsg(uint32_t code = PRO_MSG_WND_STYLE_SEQ) : CProSdkMsg(code) {}
    ~CProChangeWndStyleSeqMsg() override;
    struct Entry {
        int32_t wndId = -1;
        uint32_t style = 0x80000000u;
        uint32_t mask = 0;
    };
    std::list<Entry> windows;
};

class PLEXA_API CProCloseWndSeqMsg : public CProSdkMsg {
public:
    explicit CProCloseWndSeqMsg(uint32_t code = PRO_MSG_WND_CLOSED_SEQ) : CProSdkMsg(code) {}
    ~CProCloseWndSeqMsg() override;
    std::list<int32_t> wndIds;
};

class PLEXA_API CProModePreviewMsg : public CProSdkMsg {
public:
    explicit CProModePreviewMsg(uint32_t code = PRO_MSG_MODE_PREVIEW) : CProSdkMsg(code) {}
    ~CProModePreviewMsg() override;
    std::map<std::wstring, bool> states;
};

// ---- device state -----------------------------------------------------------

// 0x2000 to 0x2007.
class PLEXA_API CProEventMsg : public CProSdkMsg {
public:
    explicit CProEventMsg(uint32_t code = PRO_MSG_EVENT) : CProSdkMsg(code) {}
    ~CProEventMsg() override;
    std::wstring source;
    std::wstring secondText;
    int32_t deviceType = 4102;
    int32_t slotId = 0;
    int32_t eventCode = 0;
    int32_t eventId = 0;
    int32_t reserved = 0;
    std::wstring description;
    std::wstring time;
    std::wstring eventParam;
};

// 0x1000.
class PLEXA_API CProWarnMsg : public CProSdkMsg {
public:
    explicit CProWarnMsg(uint32_t code = PRO_MSG_WARN) : CProSdkMsg(code) {}
    ~CProWarnMsg() override;
    int32_t deviceType = 4102;
    std::wstring source;
    std::wstring time;
    int32_t alarmLevel = 0;
    int32_t alarmCode = 0;
    std::wstring description;
};
