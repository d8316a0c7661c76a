// One record class per resource type, the item records they hold (signal-path
// ports, central-control equipment, KVM interfaces and functions, Nerk
// sub-devices) and the user-right records.
//
// Default constructors give an empty id and name, type code 0, kvmID 0 and
// order -1; only groups, modes, split screens, scenes and text styles set
// their own type code. Every other field starts as its declaration says.
// The XML form of each class is in ResourceXml.h.
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <vector>

// ---------------------------------------------------------------------------
// Signal-path ports.

class PLEXA_API SPATH_BASE_CHANNEL {
public:
    virtual ~SPATH_BASE_CHANNEL();
    uint32_t logicno = 0;
    std::set<int32_t> support;
    std::wstring desc;
    std::wstring code;
};

struct SPATH_HEADWATER {
    std::wstring oid;
    int32_t type = 0;
    int32_t channel = -1;
};

class PLEXA_API SPATH_INPUT_DYNAMIC : public SPATH_BASE_CHANNEL {
public:
    int32_t outputCount = 1;
    std::list<SPATH_HEADWATER> headwater;
};

class PLEXA_API SPATH_OUTPUT_STATIC : public SPATH_BASE_CHANNEL {
public:
    std::set<uint32_t> availableinput;
};

// ---------------------------------------------------------------------------
// Groups, users, signals.

class PLEXA_API GROUP_RESOURCE : public TVK_RESOURCE {
public:
    GROUP_RESOURCE();
    int32_t leaf = 0; // resource type the group holds
};

class PLEXA_API BASE_USER_RESOURCE : public TVK_RESOURCE {
public:
    uint32_t priority = 0;
    bool allowrepeat = false;
    std::set<std::wstring> permission;
    StringMap extra;
    int32_t walloption = 0;
    int32_t signaloption = 0;
    int32_t modeoption = 0;
    int32_t planoption = 0;
    int32_t mdeviceoption = 0;
};

class PLEXA_API USER_RESOURCE : public BASE_USER_RESOURCE {
public:
    std::wstring password; // as the resource database holds it
    // The account's current password, typed by its owner to change his own
    // password: only in a client's request, checked by the master against the
    // stored hash and dropped there; never stored, answered or pushed.
    std::wstring oldpassword;
};

class PLEXA_API BASE_SIGNAL_RESOURCE : public TVK_RESOURCE {
public:
    std::wstring model;
    int32_t output = 0;
    bool AttachAudo = false;
    bool fullScreen = false;
    bool allowLabel = false;
    bool online = true;
    uint32_t SoundChannels = 1;
    bool PTZ = false;
    bool supportkvm = false;
    bool bPreview = false;
    std::wstring matrixId;
    uint32_t matrixInport = 0xFFFFFFFFu;
};

class PLEXA_API SIGNAL_RESOURCE : public BASE_SIGNAL_RESOURCE {
public:
    StringMap extra;
};

struct SIGNALPOLL_ITEM {
    std::wstring signalId;
    std::wstring replaceId;
    uint32_t interval = 0;
};

class PLEXA_API SIGNALPOLL_RESOURCE : public TVK_RESOURCE {
public:
    std::wstring label;
    uint32_t interval = 0;
    std::list<SIGNALPOLL_ITEM> items;
};

// ---------------------------------------------------------------------------
// Modes, temporary windows, split screens.

struct MODE_CLEAR_AREA {
    TVK_RECT rect;
    bool closeCrossingWnd = false;
};

struct CUBE_DESKTOP {
    TVK_POINT cell;
    int32_t desktop = 0;
};

struct MODE_WINDOW_SET {
    std::list<MODE_WINDOW> window;
    std::set<int32_t> closedwndtype;
    std::list<MODE_CLEAR_AREA> cleararea;
    bool closeDesktopWnd = false;
    std::list<CUBE_DESKTOP> CubeDesktop;
    std::set<uint32_t> ModeMDeviceVideoClose;
    std::set<uint32_t> ModeMDeviceAudioClose;
};

struct SLAVE_MODE {
    MODE_WINDOW_SET windows;
    std::wstring wallid;
};

// A device option or parameter value; "Brightnesspct" carries a colour.
struct DEVICE_OPTION_VALUE {
    std::wstring oid;
    std::wstring value{};
    std::wstring color_r{};
    std::wstring color_g{};
    std::wstring color_b{};
    std::wstring portlink{};
};

// One device's answer to a device-option read: its option values, its
// identifier and its type (the master's 0x4010 answer, the LED library's
// GetDeviceOption list).
struct DEVICE_OPTION_RESULT {
    std::list<DEVICE_OPTION_VALUE> option;
    std::wstring oid;
    int32_t type = 0;
};

struct NERK_CHANNEL_PARAM {
    std::wstring channelDevID;
    std::wstring channel;
    std::wstring channelType;
    bool isInput = false;
    std::list<DEVICE_OPTION_VALUE> value;
};

struct NERK_DEVICE_CHANNEL_PARAM {
    std::wstring deviceid;
    int32_t type = 0;
    std::list<NERK_CHANNEL_PARAM> params;
};

class PLEXA_API BASE_MODE_RESOURCE : public TVK_RESOURCE {
public:
    BASE_MODE_RESOURCE();
    std::wstring wallid;
    bool desktopmode = false;
    uint32_t closeDesktopType = 0;
    bool ReplaceMode = false;
};

class PLEXA_API MODE_RESOURCE : public BASE_MODE_RESOURCE {
public:
    MODE_WINDOW_SET windows;
    std::list<SLAVE_MODE> slaveModes;
    std::list<NERK_DEVICE_CHANNEL_PARAM> DevParam;
    std::set<std::wstring> ReplaceModeId;
    std::map<std::wstring, StringMap> extra;
    // Set by an enumeration that answers headers, base fields and "extra"
    // only; never carried in XML.
    bool contentsOmitted = false;
};

class PLEXA_API SPLIT_SCREEN_RESOURCE : public MODE_RESOURCE {
public:
    SPLIT_SCREEN_RESOURCE();
    uint32_t row = 1;
    uint32_t column = 1;
    uint32_t unitwidth = 1920;
    uint32_t unitheight = 1080;
};

// ---------------------------------------------------------------------------
// Plans.

struct PLAN_EVENT {
    int32_t action = 0; // plan-event code
    uint32_t milliseconds = 0;
    std::wstring targetId; // mode or wall oid
    std::wstring opticsType;
};

class PLEXA_API BASE_PLAN_RESOURCE : public TVK_RESOURCE {
public:
    bool manual = true;
    bool repeat = false;
};

class PLEXA_API PLAN_RESOURCE : public BASE_PLAN_RESOURCE {
public:
    std::set<uint32_t> week;
    std::wstring schedule;
    std::list<PLAN_EVENT> sequence;
    std::wstring wallid;
    std::wstring user;
    std::list<std::wstring> list;
};

// ---------------------------------------------------------------------------
// Walls and wall mirrors.

struct WALL_CELL_ENTRY {
    std::wstring oid;
    TVK_POINT index;
};

struct DISPLAY_OUTPUT {
    std::wstring ip;
    TVK_POINT cube;
    uint32_t slot = 0;
    uint32_t channel = 0;
};

struct WALL_PROCESSOR {
    std::wstring oid;
    TVK_POINT beginindex;
    TVK_POINT endindex;
    std::list<DISPLAY_OUTPUT> display;
    bool master = true;
    std::wstring strsysid;
};

struct WALL_AUDIO {
    std::wstring oid;
    std::wstring extra;
};

struct WALL_MDEVICE_LAYOUT {
    std::wstring oid;
    uint16_t position = 0;
};

class PLEXA_API BASE_WALL_RESOURCE : public TVK_RESOURCE {
public:
    uint32_t row = 0;
    uint32_t column = 0;
    uint32_t unitwidth = 0;
    uint32_t unitheight = 0;
    uint32_t wallwidth = 0;
    uint32_t wallheight = 0;
    uint32_t offset_x = 0;
    uint32_t offset_y = 0;
    WALL_AREA zone;
};

class PLEXA_API WALL_RESOURCE : public BASE_WALL_RESOURCE {
public:
    WALL_RESOURCE();
    std::list<WALL_CELL_ENTRY> lsp;
    std::list<WALL_PROCESSOR> pro;
    std::list<WALL_CELL_ENTRY> sendbox;
    std::list<std::wstring> further; // not carried in XML
    TVK_POINT syncStartIndex;        // 255, 255
    std::list<WALL_AUDIO> WallAudio;
    std::list<WALL_MDEVICE_LAYOUT> mdevicelayout;
    bool supportDoublePro = false;
    std::wstring wallMainMode;
    std::wstring wallBakMode;
};

struct MIRROR_TARGET {
    WALL_AREA MirrorZone;
    std::list<std::wstring> device;
};

class PLEXA_API BASE_WALL_MIRROR_RESOURCE : public TVK_RESOURCE {
public:
    bool enable = false;
    std::set<std::wstring> walls; // element "oid"
    bool UseWallMirror = false;
};

class PLEXA_API WALL_MIRROR_RESOURCE : public BASE_WALL_MIRROR_RESOURCE {
public:
    std::list<MIRROR_TARGET> targets; // element "list"
};

// ---------------------------------------------------------------------------
// Scenes, text styles, outside resource servers.

class PLEXA_API BASE_SCENE_RESOURCE : public TVK_RESOURCE {
public:
    BASE_SCENE_RESOURCE();
    std::wstring image;
};

class PLEXA_API SCENE_RESOURCE : public BASE_SCENE_RESOURCE {
public:
    TVK_RESOURCE_LIST resources; // headers only
    bool king = false;
};

class PLEXA_API BASE_TEXT_STYLE_RESOURCE : public TVK_RESOURCE {
public:
    BASE_TEXT_STYLE_RESOURCE();
    std::wstring style; // element "image"
};

class PLEXA_API TEXT_STYLE_RESOURCE : public BASE_TEXT_STYLE_RESOURCE {
public:
    StringMap extra;
};

class PLEXA_API BASE_3RD_RESOURCE_SERVER : public TVK_RESOURCE {
public:
    std::wstring model;
};

class PLEXA_API V3RD_RESOURCE_SERVER : public BASE_3RD_RESOURCE_SERVER {
public:
    StringMap extra;
};

// ---------------------------------------------------------------------------
// Devices.

class PLEXA_API BASE_DEVICE_RESOURCE : public TVK_RESOURCE {
public:
    std::wstring model;
    std::wstring dispModel; // "disp-model"
    std::wstring ctrlstring;
    int32_t state = -2; // not carried in XML
};

class PLEXA_API TVK_DEVICE_RESOURCE : public BASE_DEVICE_RESOURCE {
public:
    int32_t output = 0;
    uint32_t inportcount = 0;
    uint32_t outportcount = 0;
    StringMap extra;
};

class PLEXA_API MDEVICE_RESOURCE : public TVK_DEVICE_RESOURCE {
public:
    std::vector<SPATH_INPUT_DYNAMIC> inport;
};

class PLEXA_API MATRIX_RESOURCE : public MDEVICE_RESOURCE {
public:
    std::vector<SPATH_OUTPUT_STATIC> outport;
};

class PLEXA_API DISTRIBUTOR_RESOURCE : public MATRIX_RESOURCE {};
class PLEXA_API MARK_BOX_RESOURCE : public MATRIX_RESOURCE {};

struct TIMED_POWER {
    bool enable = false;
    int32_t iExeType = 0;
    int64_t time = 0;
    int32_t week = 0;
};

class PLEXA_API DVS_RESOURCE : public MATRIX_RESOURCE {
public:
    TIMED_POWER timedOn;
    TIMED_POWER timeOff;
};

struct DECODER_WINDOW {
    uint32_t inport = 0xFFFFFFFFu;
    TVK_RECT wndrect;
};

struct DECODER_OUTPUT {
    uint32_t row = 0xFFFFFFFFu;
    uint32_t column = 0xFFFFFFFFu;
    uint32_t outport = 0xFFFFFFFFu;
    std::list<DECODER_WINDOW> window;
};

class PLEXA_API NDECOLLATOR_RESOURCE : public MATRIX_RESOURCE {
public:
    std::list<DECODER_OUTPUT> decollator;
};

struct DISPLAY_DEVICE {
    uint32_t row = 0;
    uint32_t column = 0;
    uint32_t unitwidth = 0;
    uint32_t unitheight = 0;
    TVK_POINT beginindex;
    TVK_POINT endindex;
    std::wstring strsysid;
    std::wstring ctrlstring;
    std::list<DISPLAY_OUTPUT> display;
};

class PLEXA_API BASE_PROCESSOR_RESOURCE : public BASE_DEVICE_RESOURCE {
public:
    uint32_t row = 0;
    uint32_t column = 0;
    uint32_t unitwidth = 0;
    uint32_t unitheight = 0;
    TVK_POINT beginindex;
    TVK_POINT endindex;
    std::wstring softversion;
    std::wstring commversion;
    std::list<DISPLAY_OUTPUT> display;
    std::list<DISPLAY_OUTPUT> displaybackup;
    std::list<std::wstring> collect;
    StringMap extra;
    std::wstring strsysid;
    std::list<DISPLAY_DEVICE> lstdisplaydev;
};

class PLEXA_API PROCESSOR_RESOURCE : public BASE_PROCESSOR_RESOURCE {
public:
    std::vector<SPATH_INPUT_DYNAMIC> inport;
    std::vector<SPATH_OUTPUT_STATIC> outport;
};

class PLEXA_API BASE_CUBE_RESOURCE : public BASE_DEVICE_RESOURCE {
public:
    uint32_t row = 0;
    uint32_t column = 0;
    uint32_t unitwidth = 0;
    uint32_t unitheight = 0;
    TVK_POINT index;
    std::wstring engine;
    std::wstring mcu;
    std::wstring fpga;
    std::wstring flash;
    StringMap extra;
};

class PLEXA_API CUBE_RESOURCE : public BASE_CUBE_RESOURCE {
public:
    std::vector<SPATH_INPUT_DYNAMIC> inport;
    std::vector<SPATH_OUTPUT_STATIC> signalchannel;
    std::vector<SPATH_OUTPUT_STATIC> outport;
    std::vector<SPATH_OUTPUT_STATIC> wndchannel;
};

struct MDEVICE_CELL {
    std::wstring oid;
    TVK_POINT beginindex;
    TVK_POINT endindex;
};

class PLEXA_API MDEVICE_LAYOUT_RESOURCE : public TVK_RESOURCE {
public:
    uint32_t row = 0;
    uint32_t column = 0;
    std::list<MDEVICE_CELL> device;
};

// ---------------------------------------------------------------------------
// KVM boxes and their external devices.

struct KVMBOX_INTERFACE {
    int32_t interfaceType = 0;
    uint8_t interfaceIndex = 0;
    uint8_t interfaceEnable = 1;
    std::wstring interfacecode;
    StringMap extradata;
};

struct DEVICE_FUNC_INFO {
    std::wstring funcid;
    std::wstring funcname;
    std::wstring deviceid;
    int32_t type = 0;
    std::wstring jsonvalue;
};

class PLEXA_API KVMBOX_DEVICE : public TVK_RESOURCE {
public:
    std::wstring model;
    std::list<KVMBOX_INTERFACE> interfaces; // element "interface"
    StringMap extradata;
};

class PLEXA_API BASE_KVMBOX_EXTERNAL_DEVICE : public TVK_RESOURCE {
public:
    int32_t deviceid = 0;
    int32_t devType = 0;
    std::wstring devDesc;
    uint8_t outport = 0;
    std::wstring groupid;
    std::wstring manufacture;
    std::wstring serial;
    std::wstring kvmResIdBind;
    int32_t devIdBind = -1;
    int32_t interfaceBind = -1;
    uint8_t interfaceIndexBind = 0;
    std::list<DEVICE_FUNC_INFO> funcInfo;
};

class PLEXA_API KVMBOX_EXTERNAL_DEVICE : public BASE_KVMBOX_EXTERNAL_DEVICE {
public:
    StringMap extra;
    int32_t ptzSignalId = 0;
};

// ---------------------------------------------------------------------------
// Central control.

// Equipment kinds (never written; the list a record sits in tells it).
enum : int32_t {
    CENTRAL_KIND_SCREEN = 0,
    CENTRAL_KIND_LIGHT = 1,
    CENTRAL_KIND_VOLUME = 2,
    CENTRAL_KIND_AC = 3,
    CENTRAL_KIND_CURTAIN = 4,
    CENTRAL_KIND_VALUE = 5,
};

class PLEXA_API CENTRAL_BASE_INFO {
public:
    explicit CENTRAL_BASE_INFO(int32_t kind = CENTRAL_KIND_CURTAIN, int32_t type = 0);
    virtual ~CENTRAL_BASE_INFO();
    std::wstring oid;
    std::wstring name;
    int32_t type = 0;
    int32_t kind = CENTRAL_KIND_CURTAIN;
    int32_t channel = -1;
    std::wstring desc;
};

class PLEXA_API CENTRAL_CURTAIN_INFO : public CENTRAL_BASE_INFO {
public:
    CENTRAL_CURTAIN_INFO();
};

class PLEXA_API CENTRAL_BASE_VALUE_INFO : public CENTRAL_BASE_INFO {
public:
    CENTRAL_BASE_VALUE_INFO();
    bool open = false;
    int32_t min = 0;
    int32_t max = 0;
    int32_t value = 0;

protected:
    CENTRAL_BASE_VALUE_INFO(int32_t kind, int32_t min, int32_t max, int32_t value);
};

class PLEXA_API CENTRAL_SCREEN_INFO : public CENTRAL_BASE_VALUE_INFO {
public:
    CENTRAL_SCREEN_INFO();
};

class PLEXA_API CENTRAL_LIGHIT_INFO : public CENTRAL_BASE_VALUE_INFO {
public:
    CENTRAL_LIGHIT_INFO();
};

class PLEXA_API CENTRAL_VOLUME_INFO : public CENTRAL_BASE_VALUE_INFO {
public:
    CENTRAL_VOLUME_INFO();
    bool mute = false;
};

class PLEXA_API CENTRAL_AC_INFO : public CENTRAL_BASE_VALUE_INFO {
public:
    CENTRAL_AC_INFO();
    int32_t tmode = 0;
    int32_t sDirect = 0;
    int32_t windLevel = 1;
    bool sleepMode = false;
    bool heatEnable = true;
    int32_t minHeat = 18;
    int32_t maxHeat = 22;
};

class PLEXA_API CENTRAL_RESOURCE : public BASE_DEVICE_RESOURCE {
public:
    StringMap extra;
    std::vector<CENTRAL_SCREEN_INFO> screen;
    std::vector<CENTRAL_LIGHIT_INFO> light;
    std::vector<CENTRAL_VOLUME_INFO> volume;
    std::vector<CENTRAL_AC_INFO> AC;
    std::vector<CENTRAL_CURTAIN_INFO> curtain;
};

// ---------------------------------------------------------------------------
// Nerk devices and LED colour-temperature plans.

struct NERK_DEVICE_INFO {
    std::wstring devName;
    std::wstring deviceid;
    std::wstring channel;
    std::wstring type;
    std::wstring name;
    std::wstring family;
    std::wstring familyType;
    std::wstring familyName;
    std::wstring sceneId;
    std::list<DEVICE_FUNC_INFO> func;
};

class PLEXA_API BASE_NERK_RESOURCE : public BASE_DEVICE_RESOURCE {};

class PLEXA_API NERK_RESOURCE : public BASE_NERK_RESOURCE {
public:
    StringMap extraData;
    std::list<NERK_DEVICE_INFO> input;
    std::list<NERK_DEVICE_INFO> output;
};

class PLEXA_API LED_COLORTEMPERATUE_PLAN : public TVK_RESOURCE {
public:
    std::wstring targetOid; // element "oid", apart from the header's oid
    uint32_t color_r = 0;
    uint32_t color_g = 0;
    uint32_t color_b = 0;
};

// ---------------------------------------------------------------------------
// User rights (not resources).

class PLEXA_API USER_RIGHT {
public:
    virtual ~USER_RIGHT();
    int32_t type = 0; // RT_WALL for a wall right, another type for a resource right
};

class PLEXA_API WALL_RIGHT : public USER_RIGHT {
public:
    std::list<WALL_AREA> areas;
};

class PLEXA_API RESOURCE_RIGHT : public USER_RIGHT {
public:
    std::set<std::wstring> oids;
};

using USER_RIGHT_PTR = std::shared_ptr<USER_RIGHT>;

// One entry of a COMMAND_SET_USER_RIGHT request.
struct USER_RIGHT_CHANGE {
    std::wstring user;
    int32_t type = 0;
    std::list<USER_RIGHT_PTR> add;
    std::list<USER_RIGHT_PTR> del;
};

// True when the area covers the cell (column, row), both corners included.
PLEXA_API bool WallAreaContains(const WALL_AREA &area, uint32_t column, uint32_t row);

// ---------------------------------------------------------------------------
// Device credentials
// ---------------------------------------------------------------------------
// A device's password lives among its extra values under "Password" (the
// processors' key), "passwd" or "password" (IP cameras), letter case ignored
// (the secrets of the table of ConnectValues.h).
// The database keeps such values encrypted; the master's answers and pushed
// messages carry the mask instead, and a change that carries the mask keeps
// the stored password.
PLEXA_API bool IsDeviceSecretKey(const std::wstring &key);
// "******"; any non-empty run of '*' counts as the mask.
PLEXA_API const std::wstring &SecretMask();
PLEXA_API bool IsSecretMask(const std::wstring &value);
// The extra values of a record that has them (devices, signals, users, a
// KVM box's "extradata" ...), else null.
PLEXA_API StringMap *ExtraValuesOf(TVK_RESOURCE &record);
PLEXA_API const StringMap *ExtraValuesOf(const TVK_RESOURCE &record);

// Credentials inside a text: the user-information part of a URL
// ("rtsp://user:password@host/...": the whole "user:password") and the
// values of the settings "Username", "User", "Password", "Passwd" and "Pwd"
// (letter case ignored) that follow "/", "&" or "?" (a control string's
// "MODEL://host:port/Username=ops/Password=...", its
// "MODEL://host:port&Username=ops&Password=..." or a URL's query).
// MaskTextSecrets puts the mask in place of each non-empty one;
// TextHoldsSecret says whether the text carries one in the clear (not the
// mask); KeepStoredTextSecrets puts, in place of each masked one of `sent`,
// the value of the same credential in `stored`, so that a client that sends
// a masked text back keeps the stored credentials while it changes the
// record's other values. A stored credential goes back only to the place
// it was stored for: when anything but the credentials differs from
// `stored` (scheme, host, port, path, the other settings), or `stored` has
// none, a masked one becomes empty. MaskedSecretsStayPut says whether
// `sent` keeps its masked credentials so: false when one would take a
// stored value while the rest of the text is not the stored one.
PLEXA_API std::wstring MaskTextSecrets(const std::wstring &text);
PLEXA_API bool TextHoldsSecret(const std::wstring &text);
PLEXA_API bool TextHoldsMaskedSecret(const std::wstring &text);
PLEXA_API std::wstring KeepStoredTextSecrets(const std::wstring &sent, const std::wstring &stored);
PLEXA_API bool MaskedSecretsStayPut(const std::wstring &sent, const std::wstring &stored);
// A record about to be stored over `stored` (null: a new record) whose
// masked credential would take a stored one to another place: a control
// string (its own or a processor sub-system's) or a text among the extra
// values that is not the stored one but for its credentials, or a masked
// device password beside an address or user-name value of the record's
// type that changed (ConnectValues.h: a host, port, "ProcSlaveIP", a stream
// address ("url"), a KVM parent address, a signal's GB28181 service, a
// camera's or an outside server's user name, compared as stored, letter
// case included) or a control string that changed; a KVM box's interfaces' extra values likewise, beside
// their own addresses and the box's. Names the first such value
// ("ctrlstring", "ctrlstring of sub-system <id>", the key of the extra
// value, "<key> of interface <type>/<index>"); empty when there is none.
// Such a change needs the credential typed anew.
PLEXA_API std::wstring MovedMaskedSecret(const TVK_RESOURCE &sent, const TVK_RESOURCE *stored);
// The stored control string whose credentials a sent one with masked
// credentials takes: `same` (the one stored in its place: the device's own,
// or the sub-system's of the same id) when it sends them to the same place,
// else the control string of `stored` (the device's own or one of a
// processor's sub-systems) that sends them where the sent one does, so that
// a system's control string moved to another place of the record (the
// device's own system row deleted, the next one taking its place) keeps its
// credentials; else `same`.
PLEXA_API std::wstring StoredControlStringFor(const std::wstring &sent, const TVK_RESOURCE *stored,
                                             const std::wstring &same);
// The control string of the sub-system of that id of a stored processor;
// empty when there is none.
PLEXA_API std::wstring StoredSystemControlString(const TVK_RESOURCE *stored, const std::wstring &systemId);
// The interface of a stored KVM box that a sent one stands for (the same
// type and index), else null.
PLEXA_API const KVMBOX_INTERFACE *StoredInterface(const KVMBOX_DEVICE &stored, const KVMBOX_INTERFACE &sent);
// An extra value as answers carry it: the mask for a device password, the
// text with its credentials masked for any other key.
PLEXA_API std::wstring MaskedExtraValue(const std::wstring &key, const std::wstring &value);
// The same without a copy of a value that holds nothing to mask: `value`
// itself, the mask, or `masked` filled with the masked text.
PLEXA_API const std::wstring &MaskedExtraValue(const std::wstring &key, const std::wstring &value,
                                               std::wstring &masked);

// While one lives on a thread, the XML writers of this library write the
// mask for every non-empty device credential (passwords among the extra
// values, credentials inside control strings and URLs): the master sets it
// around what it sends to clients. The client library never does, so what
// an operator types goes to the master as typed.
class PLEXA_API ScopedSecretMask {
public:
    ScopedSecretMask();
    ~ScopedSecretMask();
    ScopedSecretMask(const ScopedSecretMask &) = delete;
    ScopedSecretMask &operator=(const ScopedSecretMask &) = delete;
    // True while a mask lives on this thread and no reveal does.
    static bool Active();
};

// Suspends the mask of the thread while it lives: the master opens one
// around what a session entitled to device credentials receives.
class PLEXA_API ScopedSecretReveal {
public:
    ScopedSecretReveal();
    ~ScopedSecretReveal();
    ScopedSecretReveal(const ScopedSecretReveal &) = delete;
    ScopedSecretReveal &operator=(const ScopedSecretReveal &) = delete;
};
