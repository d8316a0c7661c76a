-- Schema and seed rows of the resource database.
-- Run once, inside one transaction, when the database file does not exist yet.
-- The administrator's password column is filled with a salted hash by the library
-- right after this script has run; the script never carries a password.

-- Table: RT_USER
CREATE TABLE RT_USER ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE COLLATE 'NOCASE', PASSWORD VARCHAR, PRIORITY INTEGER, ALLOWREPEAT VARCHAR, PERMISSIONS VARCHAR, EXTRA VARCHAR, GROUPID VARCHAR, WALLOPTION INTEGER, SIGNALOPTION INTEGER, MODEOPTION INTEGER, PLANOPTION INTEGER, MDEVICEOPTION INTEGER, UINTID INTEGER UNIQUE ON CONFLICT FAIL );

-- Table: RT_GROUP
CREATE TABLE RT_GROUP ( OID VARCHAR NOT NULL UNIQUE COLLATE 'NOCASE', NAME VARCHAR NOT NULL, LEAF VARCHAR NOT NULL, GROUPID VARCHAR, PRIMARY KEY ( NAME ASC, GROUPID ASC ) ON CONFLICT FAIL );

-- Table: RT_TEXT_STYLE
CREATE TABLE RT_TEXT_STYLE ( OID VARCHAR NOT NULL UNIQUE COLLATE 'NOCASE', NAME VARCHAR NOT NULL COLLATE 'NOCASE', IMAGE VARCHAR, EXTRA VARCHAR, GROUPID VARCHAR DEFAULT ( 'RT_TEXT_STYLE.ROOT.ID' ), PRIMARY KEY ( OID, NAME ) ON CONFLICT REPLACE );

-- Table: RT_MDEVICE
CREATE TABLE RT_MDEVICE ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, MODEL VARCHAR, CTRLSTRING VARCHAR, EXTRA VARCHAR, GROUPID VARCHAR, UINTID INTEGER UNIQUE ON CONFLICT FAIL );

-- Table: RT_MATRIX
CREATE TABLE RT_MATRIX ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, MODEL VARCHAR, CTRLSTRING VARCHAR, EXTRA VARCHAR, GROUPID VARCHAR );

-- Table: RT_PREVIEW
CREATE TABLE RT_PREVIEW ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, MODEL VARCHAR, CTRLSTRING VARCHAR, EXTRA VARCHAR, GROUPID VARCHAR );

-- Table: RT_DVS
CREATE TABLE RT_DVS ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, MODEL VARCHAR, CTRLSTRING VARCHAR, EXTRA VARCHAR, GROUPID VARCHAR, TIME_SET_ON VARCHAR, TIME_SET_OFF VARCHAR );

-- Table: RT_DISTRIBUTOR
CREATE TABLE RT_DISTRIBUTOR ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, MODEL VARCHAR, CTRLSTRING VARCHAR, EXTRA VARCHAR, GROUPID VARCHAR );

-- Table: RT_PLAN
CREATE TABLE RT_PLAN ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, MANUAL VARCHAR, REPEAT VARCHAR, WEEK VARCHAR, SCHEDULE VARCHAR, WALL_ID VARCHAR, GROUPID VARCHAR, USER_ID VARCHAR, LIST_EXTRASCHEDULE VARCHAR, [ORDER] INT DEFAULT ( -1 ) );

-- Table: RT_SIGNALPOLL
CREATE TABLE RT_SIGNALPOLL ( OID VARCHAR COLLATE 'NOCASE' PRIMARY KEY, NAME VARCHAR UNIQUE, DEFAULT_TIME INTEGER, POLLING_LIST VARCHAR, GROUPID VARCHAR );

-- Table: RT_CREATOR
CREATE TABLE RT_CREATOR ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, MODEL VARCHAR, CTRLSTRING VARCHAR, EXTRA VARCHAR );

-- Table: RT_CREATOR_AC
CREATE TABLE RT_CREATOR_AC ( OID VARCHAR, NAME VARCHAR UNIQUE, CREATOR_ID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', CREATOR_IO_TYPE VARCHAR, CHANNEL_NUM INT, REMARK VARCHAR, bON INT, VALUE INT, TMP_MODE VARCHAR, MAX_VAL INT, MIN_VAL INT, HEAT_ENABLE BOOLEAN, MAX_HEAT INT, MIN_HEAT INT );

-- Table: RT_CREATOR_CURTAIN
CREATE TABLE RT_CREATOR_CURTAIN ( OID VARCHAR, NAME VARCHAR UNIQUE, CREATOR_ID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', CREATOR_IO_TYPE VARCHAR, CHANNEL_NUM INT, REMARK VARCHAR );

-- Table: RT_CREATOR_LIGHT
CREATE TABLE RT_CREATOR_LIGHT ( OID VARCHAR, NAME VARCHAR UNIQUE, CREATOR_ID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', CREATOR_IO_TYPE VARCHAR, CHANNEL_NUM INT, REMARK VARCHAR, bON BOOLEAN, VALUE INT );

-- Table: RT_CREATOR_SCREEN
CREATE TABLE RT_CREATOR_SCREEN ( OID VARCHAR, NAME VARCHAR UNIQUE, CREATOR_ID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', CREATOR_IO_TYPE VARCHAR, CHANNEL_NUM INT, REMARK VARCHAR, bON BOOLEAN, VALUE INT );

-- Table: RT_CREATOR_VOLUM
CREATE TABLE RT_CREATOR_VOLUM ( OID VARCHAR, NAME VARCHAR UNIQUE, CREATOR_ID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', CREATOR_IO_TYPE VARCHAR, CHANNEL_NUM INT, REMARK VARCHAR, bON BOOLEAN, VALUE INT );

-- Table: XML_UI
CREATE TABLE XML_UI ( TYPE VARCHAR COLLATE 'NOCASE', MODEL VARCHAR COLLATE 'NOCASE', XML VARCHAR, PRIMARY KEY ( MODEL, TYPE ) );

-- Table: MATRIX_SCRIPT
CREATE TABLE MATRIX_SCRIPT ( MODEL VARCHAR PRIMARY KEY COLLATE 'NOCASE', SCRIPT VARCHAR );

-- Table: CUSTOM_DATA
CREATE TABLE CUSTOM_DATA ( OID VARCHAR PRIMARY KEY, DATA VARCHAR, OWNER VARCHAR NOT NULL DEFAULT '', BYTES INTEGER );

-- Table: SIGNAL_PARAM_FILE
CREATE TABLE SIGNAL_PARAM_FILE ( SIGNAL_ID VARCHAR PRIMARY KEY COLLATE 'NOCASE', PARAM_FILE VARCHAR COLLATE 'NOCASE' );

-- Table: OUTPORT
CREATE TABLE OUTPORT ( OID VARCHAR COLLATE 'NOCASE', CHANNEL INTEGER, OUTPUT VARCHAR, AVAILABLEINPUT VARCHAR, CHANNEL_TYPE VARCHAR COLLATE 'NOCASE', [DESC] VARCHAR, [CODE] VARCHAR, PRIMARY KEY ( OID, CHANNEL, CHANNEL_TYPE ) ON CONFLICT REPLACE );

-- Table: WALL_PROC_INFO
CREATE TABLE WALL_PROC_INFO ( OID VARCHAR COLLATE 'NOCASE', PROC_ID VARCHAR COLLATE 'NOCASE', BEGIN_X INTEGER DEFAULT ( -1 ), BEGIN_Y INTEGER DEFAULT ( -1 ), END_X INTEGER DEFAULT ( -1 ), END_Y INTEGER DEFAULT ( -1 ), ISMAIN_PROC VARCHAR DEFAULT ( 'true' ), PRIMARY KEY ( OID, PROC_ID, BEGIN_X, BEGIN_Y, END_X, END_Y ) ON CONFLICT REPLACE );

-- Table: WALL_SENDBOX_INFO
CREATE TABLE WALL_SENDBOX_INFO ( OID VARCHAR COLLATE 'NOCASE', CUBE_ID VARCHAR COLLATE 'NOCASE', X INTEGER DEFAULT ( -1 ), Y INTEGER DEFAULT ( -1 ), PRIMARY KEY ( OID, CUBE_ID ) ON CONFLICT REPLACE );

-- Table: RT_SENDBOXCOLORTEMPRATURE
CREATE TABLE RT_SENDBOXCOLORTEMPRATURE ( OID VARCHAR COLLATE 'NOCASE', NAME VARCHAR COLLATE 'NOCASE', R INTEGER DEFAULT ( -1 ), G INTEGER DEFAULT ( -1 ), B INTEGER DEFAULT ( -1 ), PRIMARY KEY ( OID, NAME, R, G, B) ON CONFLICT REPLACE );

-- Table: WALL_BORADS
CREATE TABLE WALL_BORADS ( WALL_ID VARCHAR COLLATE 'NOCASE', PROC_ID VARCHAR COLLATE 'NOCASE', IP VARCHAR, SLOT INTEGER, CHANNEL INTEGER DEFAULT ( -1 ), X INTEGER DEFAULT ( -1 ), Y INTEGER DEFAULT ( -1 ), BORAD_TYPE VARCHAR, SYSID VARCHAR, PRIMARY KEY ( WALL_ID, PROC_ID, IP, SLOT, CHANNEL, X, Y, BORAD_TYPE ) ON CONFLICT REPLACE );

-- Table: SIGNALPOOL
CREATE TABLE SIGNALPOOL ( OID VARCHAR, SIGNAL_ID VARCHAR, PRIMARY KEY ( OID, SIGNAL_ID ) ON CONFLICT REPLACE );

-- Table: PROCESSOR_BORADS
CREATE TABLE PROCESSOR_BORADS ( OID VARCHAR COLLATE 'NOCASE', IP VARCHAR, SLOT INTEGER, CHANNEL INTEGER DEFAULT ( -1 ), X INTEGER DEFAULT ( -1 ), Y INTEGER DEFAULT ( -1 ), BORAD_TYPE VARCHAR, SYSID VARCHAR, PRIMARY KEY ( OID, SYSID, IP, SLOT, CHANNEL, X, Y, BORAD_TYPE ) ON CONFLICT REPLACE );

-- Table: RT_PROCESSOR
CREATE TABLE RT_PROCESSOR ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, MODEL VARCHAR, CTRLSTRING VARCHAR, COMMVERSION VARCHAR, [ROW] INTEGER DEFAULT ( 0 ), [COLUMN] INTEGER DEFAULT ( 0 ), WIDTH INTEGER DEFAULT ( 0 ), HEIGHT INTEGER DEFAULT ( 0 ), BEGIN_X INTEGER DEFAULT ( -1 ), BEGIN_Y INTEGER DEFAULT ( -1 ), END_X INTEGER DEFAULT ( -1 ), END_Y INTEGER DEFAULT ( -1 ), GROUPID VARCHAR, DISMODEL VARCHAR, EXTRA VARCHAR, SYSID VARCHAR, SUBSYSINFO VARCHAR );

-- Table: RT_3RDRESOURCESERVER
CREATE TABLE RT_3RDRESOURCESERVER ( OID VARCHAR NOT NULL UNIQUE COLLATE 'NOCASE', NAME VARCHAR NOT NULL UNIQUE ON CONFLICT FAIL, MODEL VARCHAR, EXTRA VARCHAR, GROUPID VARCHAR DEFAULT ( 'RT_SIGNAL.ROOT.ID' ), PRIMARY KEY ( OID, GROUPID ) );

-- Table: RT_SENDBOX
CREATE TABLE RT_SENDBOX ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR, MODEL VARCHAR, CTRLSTRING VARCHAR, [ROW] INTEGER DEFAULT ( 0 ), [COLUMN] INTEGER DEFAULT ( 0 ), WIDTH INTEGER DEFAULT ( 0 ), HEIGHT INTEGER DEFAULT ( 0 ), X INTEGER DEFAULT ( -1 ), Y INTEGER DEFAULT ( -1 ), EXTRA VARCHAR, GROUPID VARCHAR, ENGINEMODEL VARCHAR, ENGINEMCUVER VARCHAR, ENGINEFPGAVER VARCHAR, ENGINEFLASHVER VARCHAR, STRDISPMODEL VARCHAR );

-- Table: USER_WALL_RES
CREATE TABLE USER_WALL_RES ( USERID VARCHAR REFERENCES RT_USER ( OID ) ON DELETE RESTRICT, WALLID VARCHAR, START_COLUMN VARCHAR, START_ROW INTEGER, END_COLUMN INTEGER, END_ROW INTEGER, PRIMARY KEY ( USERID, WALLID, START_COLUMN, START_ROW, END_COLUMN, END_ROW ) ON CONFLICT REPLACE );

-- Table: RT_MODE_SLAVE
CREATE TABLE RT_MODE_SLAVE ( OID VARCHAR COLLATE 'NOCASE', WALL_ID VARCHAR, CLOSED_WND_TYPE VARCHAR, CLEAR_AREA VARCHAR, CUBE_DESKTOP_MODE VARCHAR, CLOSE_TVK_DESKTOP VARCHAR, MDEVICE_VIDEO_CLOSE VARCHAR, MDEVICE_AUDIO_CLOSE VARCHAR );

-- Table: PARAM_TABLE
CREATE TABLE PARAM_TABLE ( PARAM_FILE VARCHAR COLLATE 'NOCASE', RESOURCE_ID VARCHAR COLLATE 'NOCASE', TVK_DEVICE_TYPE VARCHAR COLLATE 'NOCASE', CHANNEL INTEGER, SIGNAL_OUTPUT VARCHAR COLLATE 'NOCASE', PARAM_XML VARCHAR, MODEL VARCHAR COLLATE 'NOCASE', PRIMARY KEY ( PARAM_FILE, RESOURCE_ID, TVK_DEVICE_TYPE, CHANNEL, SIGNAL_OUTPUT, MODEL ) );

-- Table: RT_WALL
CREATE TABLE RT_WALL ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, [ROW] INTEGER DEFAULT ( 0 ), [COLUMN] INTEGER DEFAULT ( 0 ), WIDTH INTEGER DEFAULT ( 0 ), HEIGHT INTEGER DEFAULT ( 0 ), GROUPID VARCHAR, SYNC_X INTEGER DEFAULT ( -1 ), SYNC_Y INTEGER DEFAULT ( -1 ), WHOLEWIDTH INTEGER, WHOLEHEIGHT INTEGER, MAINMODE_ID VARCHAR, BAKMODE_ID VARCHAR, SUPPORTDOUBLEPRO BOOLEAN, WALLOFFSETX INTEGER DEFAULT ( 0 ), WALLOFFSETY INTEGER DEFAULT ( 0 ), UINTID INTEGER UNIQUE ON CONFLICT FAIL );

-- Table: MODE_WINDOW
CREATE TABLE MODE_WINDOW ( OID VARCHAR COLLATE 'NOCASE', PARAM_FILE VARCHAR, GROUP_ID VARCHAR, WINDOW_TYPE VARCHAR, [LEFT] INTEGER, TOP INTEGER, WIDTH INTEGER, HEIGHT INTEGER, DESKTOP_TYPE INTEGER, Z_ORDER INTEGER, LOOP INTEGER, CUBE INTEGER, SPATH_ROAD VARCHAR, POLLING_ID VARCHAR, WALL_ID VARCHAR, SUBWINDOWTYPE VARCHAR, TRANSPARENT INTEGER DEFAULT ( 0 ), SEQ INTEGER, PRIMARY KEY ( OID, SEQ ) );

-- Table: RT_TEMP_WINDOWS
CREATE TABLE RT_TEMP_WINDOWS ( OID VARCHAR COLLATE 'NOCASE', PARAM_FILE VARCHAR, GROUP_ID VARCHAR, WINDOW_TYPE VARCHAR, [LEFT] INTEGER, TOP INTEGER, WIDTH INTEGER, HEIGHT INTEGER, DESKTOP_TYPE INTEGER, Z_ORDER INTEGER, LOOP INTEGER, CUBE INTEGER, SPATH_ROAD VARCHAR, WIND_ID VARCHAR, WALL_ID VARCHAR, SUBWINDOWTYPE VARCHAR, TRANSPARENT INTEGER DEFAULT ( 0 ), SEQ INTEGER, PRIMARY KEY ( OID, SEQ ) );

-- Table: RT_MARK_BOX
CREATE TABLE RT_MARK_BOX ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, MODEL VARCHAR, CTRLSTRING VARCHAR, EXTRA VARCHAR, GROUPID VARCHAR );

-- Table: MDEVICE_POSITION
CREATE TABLE MDEVICE_POSITION ( OID VARCHAR COLLATE 'NOCASE', DEV_ID VARCHAR COLLATE 'NOCASE', BEGIN_X INTEGER DEFAULT ( -1 ), BEGIN_Y INTEGER DEFAULT ( -1 ), END_X INTEGER DEFAULT ( -1 ), END_Y INTEGER DEFAULT ( -1 ), PRIMARY KEY ( OID, DEV_ID, BEGIN_X, BEGIN_Y, END_X, END_Y ) ON CONFLICT REPLACE );

-- Table: RT_MDEVICE_LAYOUT
CREATE TABLE RT_MDEVICE_LAYOUT ( OID VARCHAR NOT NULL UNIQUE COLLATE 'NOCASE', NAME VARCHAR NOT NULL UNIQUE ON CONFLICT FAIL, [ROW] INTEGER DEFAULT ( 1 ), [COLUMN] INTEGER DEFAULT ( 1 ), GROUPID VARCHAR DEFAULT ( 'RT_MDEVICE_LAYOUT.ROOT.ID' ), PRIMARY KEY ( OID, GROUPID ) );

-- Table: RT_SIGNAL
CREATE TABLE RT_SIGNAL ( OID VARCHAR NOT NULL COLLATE 'NOCASE', NAME VARCHAR NOT NULL, OUTPUT VARCHAR COLLATE 'NOCASE', MODEL VARCHAR, EXTRA VARCHAR, GROUPID VARCHAR DEFAULT ( 'RT_SIGNAL.ROOT.ID' ), ATTACHAUDIO VARCHAR DEFAULT ( 'false' ), SOUNDCHANNELS INTEGER DEFAULT ( 0 ), FULLSCREEN VARCHAR DEFAULT ( 'false' ), ALLOWLABEL VARCHAR DEFAULT ( 'false' ), ONLINE VARCHAR DEFAULT ( 'true' ), PTZ VARCHAR DEFAULT ( 'false' ), SECTION VARCHAR, MATRIXID VARCHAR, MATRIXINPORT INTEGER, KVMSUPPORT VARCHAR DEFAULT ( 'false' ), UINTID INTEGER UNIQUE ON CONFLICT FAIL, [ORDER] INT DEFAULT ( -1 ), PRIMARY KEY ( OID, GROUPID ), UNIQUE ( NAME, GROUPID ) ON CONFLICT FAIL );

-- Table: RT_MODE
CREATE TABLE RT_MODE ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, WALL_ID VARCHAR, DESKTOP_MODE VARCHAR, CLOSED_DESKTOP_MODE INTEGER DEFAULT ( 0 ), CLOSED_WND_TYPE VARCHAR, CLEAR_AREA VARCHAR, CUBE_DESKTOP_MODE VARCHAR, EXTRA VARCHAR, GROUPID VARCHAR, MDEVICE_VIDEO_CLOSE VARCHAR, MDEVICE_AUDIO_CLOSE VARCHAR, CLOSE_TVK_DESKTOP VARCHAR, SECTION VARCHAR, [ORDER] INT DEFAULT ( -1 ), DEV_PARAM VARCHAR, REPLACE_MODE_ID VARCHAR );

-- Table: INPORT
CREATE TABLE INPORT ( OID VARCHAR COLLATE 'NOCASE', CHANNEL INTEGER, HEADWATER_OID VARCHAR, HEADWATER_TYPE VARCHAR, HEADWATER_CHANNEL INTEGER DEFAULT ( -1 ), OUTPUT VARCHAR, [DESC] VARCHAR, OUTPUTCOUNT INTEGER DEFAULT ( 1 ), [CODE] VARCHAR, PRIMARY KEY ( OID, CHANNEL, HEADWATER_OID, HEADWATER_TYPE, HEADWATER_CHANNEL ) ON CONFLICT REPLACE );

-- Table: WALL_AUDIO_INFO
CREATE TABLE WALL_AUDIO_INFO ( OID VARCHAR, AUDIOID VARCHAR UNIQUE, EXTRADATA VARCHAR, PRIMARY KEY ( OID, AUDIOID ) );

-- Table: WALL_MDEVICELAYOUT_INFO
CREATE TABLE WALL_MDEVICELAYOUT_INFO ( OID VARCHAR NOT NULL, MDEVICELAYOUT_ID VARCHAR NOT NULL, POSITION INTEGER DEFAULT ( 1 ), PRIMARY KEY ( OID, MDEVICELAYOUT_ID ) );

-- Table: RESOURCE_COPY
CREATE TABLE RESOURCE_COPY ( OID VARCHAR NOT NULL, GROUPID VARCHAR DEFAULT ( 'RT_SIGNAL.ROOT.ID' ), TYPE VARCHAR DEFAULT ( 'RT_SIGNAL' ), PRIMARY KEY ( OID, GROUPID ) );

-- Table: RT_WALLMIRROR
CREATE TABLE RT_WALLMIRROR ( OID VARCHAR PRIMARY KEY COLLATE 'NOCASE', NAME VARCHAR UNIQUE COLLATE 'NOCASE', ENABLE VARCHAR DEFAULT ( 'false' ), USEWALLMIRROR VARCHAR DEFAULT ( 'false' ) );

-- Table: WALL_MIRROR_ZONE
CREATE TABLE WALL_MIRROR_ZONE ( OID VARCHAR COLLATE 'NOCASE', WALLID VARCHAR COLLATE 'NOCASE', START_COLUMN VARCHAR, START_ROW INTEGER, END_COLUMN INTEGER, END_ROW INTEGER, MDEVICE_ID VARCHAR );

-- Table: RT_GROUP_GB28181
CREATE TABLE RT_GROUP_GB28181 ( OID VARCHAR NOT NULL UNIQUE COLLATE 'NOCASE', NAME VARCHAR NOT NULL, LEAF VARCHAR NOT NULL, GROUPID VARCHAR, PRIMARY KEY ( NAME ASC, GROUPID ASC ) ON CONFLICT FAIL );

-- Table: PLAN_EVENT
CREATE TABLE PLAN_EVENT ( OID VARCHAR COLLATE 'NOCASE', TYPE VARCHAR, MILLISECONDS INTEGER, RESOURCE_ID VARCHAR, OPTICS_TYPE VARCHAR );

-- Table: RT_CUBE
CREATE TABLE RT_CUBE ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR, MODEL VARCHAR, CTRLSTRING VARCHAR, [ROW] INTEGER DEFAULT ( 0 ), [COLUMN] INTEGER DEFAULT ( 0 ), WIDTH INTEGER DEFAULT ( 0 ), HEIGHT INTEGER DEFAULT ( 0 ), X INTEGER DEFAULT ( -1 ), Y INTEGER DEFAULT ( -1 ), EXTRA VARCHAR, GROUPID VARCHAR, ENGINEMODEL VARCHAR, ENGINEMCUVER VARCHAR, ENGINEFPGAVER VARCHAR, ENGINEFLASHVER VARCHAR, STRDISPMODEL VARCHAR );

-- Table: WALL_CUBE_INFO
CREATE TABLE WALL_CUBE_INFO ( OID VARCHAR COLLATE 'NOCASE', CUBE_ID VARCHAR COLLATE 'NOCASE', X INTEGER DEFAULT ( -1 ), Y INTEGER DEFAULT ( -1 ), PRIMARY KEY ( OID, CUBE_ID ) ON CONFLICT REPLACE );

-- Table: RT_NDECOLLATOR
CREATE TABLE RT_NDECOLLATOR ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, MODEL VARCHAR, CTRLSTRING VARCHAR, EXTRA VARCHAR, GROUPID VARCHAR, UINTID INTEGER UNIQUE ON CONFLICT FAIL );

-- Table: RT_DVR
CREATE TABLE RT_DVR ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, MODEL VARCHAR, CTRLSTRING VARCHAR, EXTRA VARCHAR, GROUPID VARCHAR );

-- Table: RT_LEDCELL
-- LED cells are listed by type like every device kind (the device lists ask
-- for them) but never stored: the table stays empty.
CREATE TABLE RT_LEDCELL ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR, GROUPID VARCHAR DEFAULT ( 'RT_LEDCELL.ROOT.ID' ) );

-- Table: NDECOLLATOR
CREATE TABLE NDECOLLATOR ( OID VARCHAR COLLATE 'NOCASE', [ROW] INTEGER, [COLUMN] INTEGER, OUTPORT INTEGER, PRIMARY KEY ( OID, [ROW], [COLUMN] ) ON CONFLICT REPLACE );

-- Table: NDECOLLATOR_WINDOW
CREATE TABLE NDECOLLATOR_WINDOW ( OID VARCHAR COLLATE 'NOCASE', OUTPORT INTEGER, INPORT INTEGER, [LEFT] INTEGER, TOP INTEGER, WIDTH INTEGER, HEIGHT INTEGER );

-- Table: RT_KVMBOX
CREATE TABLE RT_KVMBOX ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, KVMID INTEGER UNIQUE ON CONFLICT FAIL, MODEL VARCHAR, INTERFACEDATA VARCHAR, GROUPID VARCHAR, EXTRADATA VARCHAR );

-- Table: RT_KVMBOX_EXTERNALDEVICE
CREATE TABLE RT_KVMBOX_EXTERNALDEVICE ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, DEVICEID VARCHAR, DEVICEPORT INTEGER, EXTRADATA VARCHAR, GROUPID VARCHAR, DEVICETYPE INTEGER, DEVICEDESC VARCHAR, PTZSIGNALID INTEGER, FUNCDATA VARCHAR, DEVIDBIND INTEGER, INTERFACETYPEBIND INTEGER, INTERFACEINDEXBIND INTEGER, KVMRESIDBIND VARCHAR, MANUFACTURE VARCHAR, SERIAL VARCHAR, UINTID INTEGER UNIQUE ON CONFLICT FAIL );

-- Table: KVM_FUNCCODEINFO
CREATE TABLE KVM_FUNCCODEINFO ( FUNCID VARCHAR COLLATE 'NOCASE', DEVTYPE VARCHAR COLLATE 'NOCASE', MANUFACTURE VARCHAR COLLATE 'NOCASE', DEVSERIAL VARCHAR COLLATE 'NOCASE', CODE VARCHAR, PRIMARY KEY ( FUNCID, DEVTYPE, MANUFACTURE, DEVSERIAL ) ON CONFLICT REPLACE );

-- Table: RT_SCENE
CREATE TABLE RT_SCENE ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, IMAGE VARCHAR, GROUPID VARCHAR, KING VARCHAR );

-- Table: RT_SCENE_WITH_RESOURCE
CREATE TABLE RT_SCENE_WITH_RESOURCE ( OID VARCHAR COLLATE 'NOCASE', RES_ID VARCHAR COLLATE 'NOCASE', RES_TYPE VARCHAR COLLATE 'NOCASE', PRIMARY KEY ( OID, RES_ID ) ON CONFLICT REPLACE );

-- Table: RT_SPLIT_SCREEN
CREATE TABLE RT_SPLIT_SCREEN ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, WALL_ID VARCHAR, DESKTOP_MODE VARCHAR, CLOSED_DESKTOP_MODE INTEGER DEFAULT ( 0 ), CLOSED_WND_TYPE VARCHAR, CLEAR_AREA VARCHAR, CUBE_DESKTOP_MODE VARCHAR, EXTRA VARCHAR, GROUPID VARCHAR, MDEVICE_VIDEO_CLOSE VARCHAR, MDEVICE_AUDIO_CLOSE VARCHAR, CLOSE_TVK_DESKTOP VARCHAR, SECTION VARCHAR, [ROW] INTEGER DEFAULT ( 0 ), [COLUMN] INTEGER DEFAULT ( 0 ), WIDTH INTEGER DEFAULT ( 0 ), HEIGHT INTEGER DEFAULT ( 0 ) );

-- Table: RT_NERK
CREATE TABLE RT_NERK ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR UNIQUE, MODEL VARCHAR, CTRLSTRING VARCHAR, EXTRA VARCHAR, GROUPID VARCHAR );

-- Table: RT_NERK_IN_CHANNEL_INFO
CREATE TABLE RT_NERK_IN_CHANNEL_INFO ( OID VARCHAR COLLATE 'NOCASE', DEVNAME VARCHAR, DEVID VARCHAR, TYPE VARCHAR, CHANNEL INTEGER, NAME VARCHAR, FAMILY VARCHAR, FAMILYTYPE VARCHAR, FAMILYNAME VARCHAR, SCENEID VARCHAR );

-- Table: RT_NERK_OUT_CHANNEL_INFO
CREATE TABLE RT_NERK_OUT_CHANNEL_INFO ( OID VARCHAR COLLATE 'NOCASE', DEVNAME VARCHAR, DEVID VARCHAR, TYPE VARCHAR, CHANNEL INTEGER, NAME VARCHAR, FAMILY VARCHAR, FAMILYTYPE VARCHAR, FAMILYNAME VARCHAR, SCENEID VARCHAR );

-- Table: RT_NERK_IN_CHANNEL_FUNC_INFO
CREATE TABLE RT_NERK_IN_CHANNEL_FUNC_INFO ( OID VARCHAR COLLATE 'NOCASE', CTRLDEVID VARCHAR, TYPE VARCHAR, CHANNEL INTEGER, FUNCID VARCHAR, NAME VARCHAR, DEVID VARCHAR, DEVTYPE VARCHAR, JSON VARCHAR );

-- Table: RT_NERK_OUT_CHANNEL_FUNC_INFO
CREATE TABLE RT_NERK_OUT_CHANNEL_FUNC_INFO ( OID VARCHAR COLLATE 'NOCASE', CTRLDEVID VARCHAR, TYPE VARCHAR, CHANNEL INTEGER, FUNCID VARCHAR, NAME VARCHAR, DEVID VARCHAR, DEVTYPE VARCHAR, JSON VARCHAR );

-- Table: USER_OPERABLE_GROUP
CREATE TABLE USER_OPERABLE_GROUP ( USERID VARCHAR NOT NULL COLLATE 'NOCASE', GROUPID VARCHAR NOT NULL COLLATE 'NOCASE', PRIMARY KEY ( USERID, GROUPID ) ON CONFLICT REPLACE );

-- Table: USER_OPERABLE_RES
CREATE TABLE USER_OPERABLE_RES ( USERID VARCHAR NOT NULL COLLATE 'NOCASE', RESOURCEID VARCHAR NOT NULL COLLATE 'NOCASE', RESOURCETYPE VARCHAR COLLATE 'NOCASE', PRIMARY KEY ( USERID, RESOURCEID ) ON CONFLICT REPLACE );

-- Table: WALL_MIRROR_MDEVICE_ID
CREATE TABLE WALL_MIRROR_MDEVICE_ID ( OID VARCHAR COLLATE 'NOCASE', MDEVICE_ID VARCHAR COLLATE 'NOCASE' );

-- Index: idx_RT_GROUP
CREATE INDEX idx_RT_GROUP ON RT_GROUP ( OID );

-- Index: idx_XML_UI
CREATE INDEX idx_XML_UI ON XML_UI ( MODEL, TYPE );

-- Index: idx_MATRIX_SCRIPT
CREATE INDEX idx_MATRIX_SCRIPT ON MATRIX_SCRIPT ( MODEL );

-- Index: idx_CUSTOM_DATA
CREATE INDEX idx_CUSTOM_DATA ON CUSTOM_DATA ( OID );

-- Index: idx_SIGNAL_PARAM_FILE
CREATE INDEX idx_SIGNAL_PARAM_FILE ON SIGNAL_PARAM_FILE ( SIGNAL_ID );

-- Index: idx_RT_PROCESSOR
CREATE INDEX idx_RT_PROCESSOR ON RT_PROCESSOR ( OID );

-- Index: idx_PARAM_TABLE
CREATE INDEX idx_PARAM_TABLE ON PARAM_TABLE ( PARAM_FILE, RESOURCE_ID, TVK_DEVICE_TYPE, CHANNEL, SIGNAL_OUTPUT );

-- Index: idx_INPORT
CREATE INDEX idx_INPORT ON INPORT ( OID );

-- Index: idx_OUTPORT
CREATE INDEX idx_OUTPORT ON OUTPORT ( OID );

-- Index: idx_MODE_WINDOW
CREATE INDEX idx_MODE_WINDOW ON MODE_WINDOW ( OID );

-- Index: idx_RT_SCENE_WITH_RESOURCE_RES
CREATE INDEX idx_RT_SCENE_WITH_RESOURCE_RES ON RT_SCENE_WITH_RESOURCE ( RES_ID );

-- Index: idx_USER_OPERABLE_RES_RES
CREATE INDEX idx_USER_OPERABLE_RES_RES ON USER_OPERABLE_RES ( RESOURCEID );

-- Index: idx_RESOURCE_COPY_GROUP
CREATE INDEX idx_RESOURCE_COPY_GROUP ON RESOURCE_COPY ( GROUPID );

-- Index: idx_PLAN_EVENT
CREATE INDEX idx_PLAN_EVENT ON PLAN_EVENT ( OID );

-- The natural name order of RT_SIGNAL, RT_GROUP, RT_MODE, RT_PLAN, RT_USER,
-- RT_WALL, RT_MDEVICE, RT_SCENE, RT_SPLIT_SCREEN and RT_SIGNALPOLL is a
-- sort-key column NAME_KEY with its index and triggers, added by the program
-- at every start (paging walks that index).

-- Index: idx_RT_TEMP_WINDOWS
CREATE INDEX idx_RT_TEMP_WINDOWS ON RT_TEMP_WINDOWS ( OID );

-- Seed: the administrator (the password hash is written at first start)
INSERT INTO RT_USER (OID, NAME, PASSWORD, PRIORITY, ALLOWREPEAT, PERMISSIONS, UINTID) VALUES ( 'RT_USER.admin', 'admin', '', -1, 'true', '', 65537 );

-- Seed: root groups and the two default groups
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_USER.ROOT.ID', 'RT_USER', 'RT_USER', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_SIGNAL.ROOT.ID', 'RT_SIGNAL', 'RT_SIGNAL', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'TVK_DEFAULT.RT_SIGNAL.ROOT.ID', 'TVK_DEFAULT.RT_SIGNAL.ROOT.ID', 'RT_SIGNAL', 'RT_SIGNAL.ROOT.ID' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_MODE.ROOT.ID', 'RT_MODE', 'RT_MODE', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'TVK_DEFAULT.RT_MODE.ROOT.ID', 'TVK_DEFAULT.RT_MODE.ROOT.ID', 'RT_MODE', 'RT_MODE.ROOT.ID' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_PLAN.ROOT.ID', 'RT_PLAN', 'RT_PLAN', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_SIGNALPOLL.ROOT.ID', 'RT_SIGNALPOLL', 'RT_SIGNALPOLL', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_WALL.ROOT.ID', 'RT_WALL', 'RT_WALL', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_WALLMIRROR.ROOT.ID', 'RT_WALLMIRROR', 'RT_WALLMIRROR', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_MATRIX.ROOT.ID', 'RT_MATRIX', 'RT_MATRIX', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_MDEVICE.ROOT.ID', 'RT_MDEVICE', 'RT_MDEVICE', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_DVS.ROOT.ID', 'RT_DVS', 'RT_DVS', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_DISTRIBUTOR.ROOT.ID', 'RT_DISTRIBUTOR', 'RT_DISTRIBUTOR', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_PROCESSOR.ROOT.ID', 'RT_PROCESSOR', 'RT_PROCESSOR', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_PREVIEW.ROOT.ID', 'RT_PREVIEW', 'RT_PREVIEW', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_LEDCELL.ROOT.ID', 'RT_LEDCELL', 'RT_LEDCELL', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_MARK_BOX.ROOT.ID', 'RT_MARK_BOX', 'RT_MARK_BOX', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_MDEVICE_LAYOUT.ROOT.ID', 'RT_MDEVICE_LAYOUT', 'RT_MDEVICE_LAYOUT', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_3RDRESOURCESERVER.ROOT.ID', 'RT_3RDRESOURCESERVER', 'RT_3RDRESOURCESERVER', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_PROCDISTRIBUTOR.ROOT.ID', 'RT_PROCDISTRIBUTOR', 'RT_PROCDISTRIBUTOR', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_PROCDISPLAY.ROOT.ID', 'RT_PROCDISPLAY', 'RT_PROCDISPLAY', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_TEXT_STYLE.ROOT.ID', 'RT_TEXT_STYLE', 'RT_TEXT_STYLE', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_TEMP_WINDOWS.ROOT.ID', 'RT_TEMP_WINDOWS', 'RT_TEMP_WINDOWS', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_SENDBOX.ROOT.ID', 'RT_SENDBOX', 'RT_SENDBOX', '' );
INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ( 'RT_SENDBOXCOLORTEMPRATURE.ROOT.ID', 'RT_SENDBOXCOLORTEMPRATURE', 'RT_SENDBOXCOLORTEMPRATURE', '' );

-- Seed: built-in application signals
INSERT INTO RT_SIGNAL (OID, NAME, OUTPUT, MODEL, EXTRA, GROUPID) VALUES ( 'TVK_DEFAULT_SHUTDOWN', 'TVK_DEFAULT_SHUTDOWN', 'APP', '@APP', '<VResource version="1"><VData><item><first>command</first><second>shutdown -s</second></item></VData></VResource>', 'TVK_DEFAULT.RT_SIGNAL.ROOT.ID' );
INSERT INTO RT_SIGNAL (OID, NAME, OUTPUT, MODEL, EXTRA, GROUPID) VALUES ( 'TVK_DEFAULT_RESTART', 'TVK_DEFAULT_RESTART', 'APP', '@APP', '<VResource version="1"><VData><item><first>command</first><second>shutdown -r</second></item></VData></VResource>', 'TVK_DEFAULT.RT_SIGNAL.ROOT.ID' );

-- Seed: built-in modes
INSERT INTO RT_MODE (OID, NAME, WALL_ID, GROUPID) VALUES ( 'TVK_DEFAULT_POWERON', 'TVK_DEFAULT_POWERON', 'TVK_DEFAULT_ALL', 'TVK_DEFAULT.RT_MODE.ROOT.ID' );
INSERT INTO RT_MODE (OID, NAME, WALL_ID, GROUPID) VALUES ( 'TVK_DEFAULT_POWEROFF', 'TVK_DEFAULT_POWEROFF', 'TVK_DEFAULT_ALL', 'TVK_DEFAULT.RT_MODE.ROOT.ID' );
INSERT INTO RT_MODE (OID, NAME, WALL_ID, GROUPID) VALUES ( 'TVK_DEFAULT_CLEARWALL', 'TVK_DEFAULT_CLEARWALL', 'TVK_DEFAULT_ALL', 'TVK_DEFAULT.RT_MODE.ROOT.ID' );

-- Seed: model descriptions
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_USER', 'common', '<xml_ui version="1"><param><item oid="M.Tel" name="Phone" type="wstring" value="" ui="edit"></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MDEVICE', 'common', '<xml_ui version="1"><param><item oid="M.IPAddr" name="IP" type="wstring" value="" ui="ipedit"><min>1</min></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MDEVICE', 'LCD', '' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_SIGNAL', '@DRGB', '<xml_ui><param><item oid="M.IPAddr" name="IP" type="wstring" value="" ui="ipedit"><min>1</min></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_SIGNAL', '@ARGB', '<xml_ui version="1"><param><item oid="M.IPAddr" name="IP" type="wstring" value="" ui="ipedit"><min>1</min></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_SIGNAL', 'HDMI', '<xml_ui version="1"><param><item oid="M.IPAddr" name="IP" type="wstring" value="" ui="ipedit"><min>1</min></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_SIGNAL', '@DP', '<xml_ui version="1"><param><item oid="M.IPAddr" name="IP" type="wstring" value="" ui="ipedit"><min>1</min></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_PREVIEW', 'TavekRGBBoardPreview', '<xml_ui version="1"><param><item oid="M.PreviewIPAddr" name="Preview IP" type="wstring" value="0.0.0.0" ui="ipedit"></item><item oid="M.PreviewPort" name="Preview Port" type="int" value="9030" ui="edit"><min>1</min><max>65535</max></item><item oid="M.KopaPort" name="Kopa Port" type="int" value="9062" ui="edit"><min>1</min><max>65535</max></item><item oid="FrameRate" name="Frame Rate" type="int" value="24" ui="edit"></item><item oid="PixelWidth" name="Pixel Width" type="int" value="480" ui="edit"></item><item oid="PixelHeight" name="Pixel Height" type="int" value="320" ui="edit"></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_PREVIEW', 'TavekVideoBoardPreview', '<xml_ui version="1"><param><item oid="M.PreviewIPAddr" name="Preview IP" type="wstring" value="0.0.0.0" ui="ipedit"></item><item oid="M.PreviewPort" name="Preview Port" type="int" value="9030" ui="edit"><min>1</min><max>65535</max></item><item oid="M.KopaPort" name="Kopa Port" type="int" value="9062" ui="edit"><min>1</min><max>65535</max></item><item oid="FrameRate" name="Frame Rate" type="int" value="24" ui="edit"></item><item oid="PixelWidth" name="Pixel Width" type="int" value="480" ui="edit"></item><item oid="PixelHeight" name="Pixel Height" type="int" value="320" ui="edit"></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_PREVIEW', 'HikVideoBoardPreview', '<xml_ui version="1"><param><item oid="M.PreviewIPAddr" name="Preview IP" type="wstring" value="0.0.0.0" ui="ipedit"></item><item oid="M.PreviewPort" name="Preview Port" type="int" value="9030" ui="edit"><min>1</min><max>65535</max></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'common', '<xml_ui version="1"><param><item oid="Inputs" name="Inputs" type="int" value="32" ui="edit"><min>0</min><max>2048</max><default>32</default></item><item oid="Outputs" name="Outputs" type="int" value="32" ui="edit"><min>1</min><max>1024</max><default>32</default></item><item oid="M.SerialPort" name="Serial Port" type="wstring" value="" ui="comlist"></item><item oid="M.BauRate" name="Baud Rate" type="int" value="9600" ui="baudrate"></item><item oid="M.IPAddr" name="IP" type="wstring" value="127.0.0.1" ui="ipedit"><default>127.0.0.1</default></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param><group><item name="channel"><list><item oid="Inputs"/><item oid="Outputs"/></list></item><item name="control"><list><item oid="M.SerialPort"/><item oid="M.BauRate"/><item oid="M.IPAddr"/><item oid="M.NetPort"/></list></item></group></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'Creator AV', '<xml_ui version="1"><param><item oid="Inputs" name="Inputs" type="int" value="32" ui="edit"><min>0</min><max>2048</max><default>32</default></item><item oid="Outputs" name="Outputs" type="int" value="32" ui="edit"><min>1</min><max>1024</max><default>32</default></item><item oid="M.SerialPort" name="Serial Port" type="wstring" value="" ui="comlist"></item><item oid="M.BauRate" name="Baud Rate" type="int" value="9600" ui="baudrate"></item><item oid="M.IPAddr" name="IP" type="wstring" value="127.0.0.1" ui="ipedit"><default>127.0.0.1</default></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param><group><item name="channel"><list><item oid="Inputs"/><item oid="Outputs"/></list></item><item name="control"><list><item oid="M.SerialPort"/><item oid="M.BauRate"/><item oid="M.IPAddr"/><item oid="M.NetPort"/></list></item></group></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'Digitool MX*', '<xml_ui version="1"><param><item oid="Inputs" name="Inputs" type="int" value="32" ui="edit"><min>0</min><max>2048</max><default>32</default></item><item oid="Outputs" name="Outputs" type="int" value="32" ui="edit"><min>1</min><max>1024</max><default>32</default></item><item oid="M.SerialPort" name="Serial Port" type="wstring" value="" ui="comlist"></item><item oid="M.BauRate" name="Baud Rate" type="int" value="9600" ui="baudrate"></item><item oid="M.IPAddr" name="IP" type="wstring" value="127.0.0.1" ui="ipedit"><default>127.0.0.1</default></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param><group><item name="channel"><list><item oid="Inputs"/><item oid="Outputs"/></list></item><item name="control"><list><item oid="M.SerialPort"/><item oid="M.BauRate"/><item oid="M.IPAddr"/><item oid="M.NetPort"/></list></item></group></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'HATONVISION', '<xml_ui version="1"><param><item oid="Inputs" name="Inputs" type="int" value="32" ui="edit"><min>0</min><max>2048</max><default>32</default></item><item oid="Outputs" name="Outputs" type="int" value="32" ui="edit"><min>1</min><max>1024</max><default>32</default></item><item oid="M.SerialPort" name="Serial Port" type="wstring" value="" ui="comlist"></item><item oid="M.BauRate" name="Baud Rate" type="int" value="9600" ui="baudrate"></item><item oid="M.IPAddr" name="IP" type="wstring" value="127.0.0.1" ui="ipedit"><default>127.0.0.1</default></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param><group><item name="channel"><list><item oid="Inputs"/><item oid="Outputs"/></list></item><item name="control"><list><item oid="M.SerialPort"/><item oid="M.BauRate"/><item oid="M.IPAddr"/><item oid="M.NetPort"/></list></item></group></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'SISO', '<xml_ui version="1"><param><item oid="Inputs" name="Inputs" type="int" value="32" ui="edit"><min>0</min><max>2048</max><default>32</default></item><item oid="Outputs" name="Outputs" type="int" value="32" ui="edit"><min>1</min><max>1024</max><default>32</default></item><item oid="M.SerialPort" name="Serial Port" type="wstring" value="" ui="comlist"></item><item oid="M.BauRate" name="Baud Rate" type="int" value="9600" ui="baudrate"></item><item oid="M.IPAddr" name="IP" type="wstring" value="127.0.0.1" ui="ipedit"><default>127.0.0.1</default></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param><group><item name="channel"><list><item oid="Inputs"/><item oid="Outputs"/></list></item><item name="control"><list><item oid="M.SerialPort"/><item oid="M.BauRate"/><item oid="M.IPAddr"/><item oid="M.NetPort"/></list></item></group></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'DIGIBIRD(ipvideo)*', '<xml_ui><param><item oid="M.IPAddr" name="IP" type="wstring" value="" ui="ipedit"><min>1</min></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'VC-MATRIX(ipvideo)*', '<xml_ui><param><item oid="M.IPAddr" name="IP" type="wstring" value="" ui="ipedit"><min>1</min></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'Moravik Noxa3300BILX', '<xml_ui version="1"><param><item oid="Inputs" name="Inputs" type="int" value="32" ui="edit"><min>0</min><max>2048</max><default>32</default></item><item oid="Outputs" name="Outputs" type="int" value="32" ui="edit"><min>1</min><max>1024</max><default>32</default></item><item oid="M.SerialPort" name="Serial Port" type="wstring" value="" ui="comlist"></item><item oid="M.BauRate" name="Baud Rate" type="int" value="9600" ui="baudrate"></item><item oid="M.IPAddr" name="IP" type="wstring" value="127.0.0.1" ui="ipedit"><default>127.0.0.1</default></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param><group><item name="channel"><list><item oid="Inputs"/><item oid="Outputs"/></list></item><item name="control"><list><item oid="M.SerialPort"/><item oid="M.BauRate"/><item oid="M.IPAddr"/><item oid="M.NetPort"/></list></item></group></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'Moravik BILX1000', '<xml_ui version="1"><param><item oid="Inputs" name="Inputs" type="int" value="32" ui="edit"><min>0</min><max>2048</max><default>32</default></item><item oid="Outputs" name="Outputs" type="int" value="32" ui="edit"><min>1</min><max>1024</max><default>32</default></item><item oid="M.SerialPort" name="Serial Port" type="wstring" value="" ui="comlist"></item><item oid="M.BauRate" name="Baud Rate" type="int" value="9600" ui="baudrate"></item><item oid="M.IPAddr" name="IP" type="wstring" value="127.0.0.1" ui="ipedit"><default>127.0.0.1</default></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param><group><item name="channel"><list><item oid="Inputs"/><item oid="Outputs"/></list></item><item name="control"><list><item oid="M.SerialPort"/><item oid="M.BauRate"/><item oid="M.IPAddr"/><item oid="M.NetPort"/></list></item></group></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'Moravik BILX1000F', '<xml_ui version="1"><param><item oid="Inputs" name="Inputs" type="int" value="32" ui="edit"><min>0</min><max>2048</max><default>32</default></item><item oid="Outputs" name="Outputs" type="int" value="32" ui="edit"><min>1</min><max>1024</max><default>32</default></item><item oid="M.SerialPort" name="Serial Port" type="wstring" value="" ui="comlist"></item><item oid="M.BauRate" name="Baud Rate" type="int" value="9600" ui="baudrate"></item><item oid="M.IPAddr" name="IP" type="wstring" value="127.0.0.1" ui="ipedit"><default>127.0.0.1</default></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param><group><item name="channel"><list><item oid="Inputs"/><item oid="Outputs"/></list></item><item name="control"><list><item oid="M.SerialPort"/><item oid="M.BauRate"/><item oid="M.IPAddr"/><item oid="M.NetPort"/></list></item></group></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'VETHI3000(ipvideo-out)', '<xml_ui version="1"><param><item oid="M.IPAddr" name="IP" type="wstring" value="" ui="ipedit"><min>1</min></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item><item oid="M.UserName" name="User" type="wstring" value="" ui="edit"></item><item oid="M.Password" name="Password" type="wstring" value="" ui="password"></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'HDMS7000_N', '<xml_ui version="1"><param><item oid="Inputs" name="Inputs" type="int" value="32" ui="edit"><min>0</min><max>2048</max><default>32</default></item><item oid="Outputs" name="Outputs" type="int" value="32" ui="edit"><min>1</min><max>1024</max><default>32</default></item><item oid="M.SerialPort" name="Serial Port" type="wstring" value="" ui="comlist"></item><item oid="M.BauRate" name="Baud Rate" type="int" value="9600" ui="baudrate"></item><item oid="M.IPAddr" name="IP" type="wstring" value="127.0.0.1" ui="ipedit"><default>127.0.0.1</default></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param><group><item name="channel"><list><item oid="Inputs"/><item oid="Outputs"/></list></item><item name="control"><list><item oid="M.SerialPort"/><item oid="M.BauRate"/><item oid="M.IPAddr"/><item oid="M.NetPort"/></list></item></group></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'HDMS7000_S', '<xml_ui version="1"><param><item oid="Inputs" name="Inputs" type="int" value="32" ui="edit"><min>0</min><max>2048</max><default>32</default></item><item oid="Outputs" name="Outputs" type="int" value="32" ui="edit"><min>1</min><max>1024</max><default>32</default></item><item oid="M.SerialPort" name="Serial Port" type="wstring" value="" ui="comlist"></item><item oid="M.BauRate" name="Baud Rate" type="int" value="9600" ui="baudrate"></item><item oid="M.IPAddr" name="IP" type="wstring" value="127.0.0.1" ui="ipedit"><default>127.0.0.1</default></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param><group><item name="channel"><list><item oid="Inputs"/><item oid="Outputs"/></list></item><item name="control"><list><item oid="M.SerialPort"/><item oid="M.BauRate"/><item oid="M.IPAddr"/><item oid="M.NetPort"/></list></item></group></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_SIGNAL', '@DP@3D_SideBSideHalf', '<xml_ui><param><item oid="M.3DMode" name="3D" type="wstring" value="SideBSideHalf" ui="readonly"></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_SIGNAL', '@DP@3D_FramePacking', '<xml_ui><param><item oid="M.3DMode" name="3D" type="wstring" value="FramePacking" ui="readonly"></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_SIGNAL', '@DP@3D_SideBSideFull', '<xml_ui><param><item oid="M.3DMode" name="3D" type="wstring" value="SideBSideFull" ui="readonly"></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_SIGNAL', '@DP@3D_TopABtmHalf', '<xml_ui><param><item oid="M.3DMode" name="3D" type="wstring" value="TopABtmHalf" ui="readonly"></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_PREVIEW', 'IpVideoPreview', '<xml_ui version="1"><param><item oid="M.PreviewIPAddr" name="Preview IP" type="wstring" value="0.0.0.0" ui="ipedit"></item><item oid="M.PreviewPort" name="Preview Port" type="int" value="9030" ui="edit"><min>1</min><max>65535</max></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_SIGNAL', 'GB28181', '<xml_ui version="1"><param><item oid="M.IPAddr" name="IP" type="wstring" value="" ui="ipedit"><min>1</min></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item><item oid="M.UserName" name="User" type="wstring" value="" ui="edit"></item><item oid="M.Password" name="Password" type="wstring" value="" ui="password"></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'Moravik RASK-01', '<xml_ui version="1"><param><item oid="Inputs" name="Inputs" type="int" value="32" ui="edit"><min>0</min><max>2048</max><default>32</default></item><item oid="Outputs" name="Outputs" type="int" value="32" ui="edit"><min>1</min><max>1024</max><default>32</default></item><item oid="M.SerialPort" name="Serial Port" type="wstring" value="" ui="comlist"></item><item oid="M.BauRate" name="Baud Rate" type="int" value="9600" ui="baudrate"></item><item oid="M.IPAddr" name="IP" type="wstring" value="127.0.0.1" ui="ipedit"><default>127.0.0.1</default></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param><group><item name="channel"><list><item oid="Inputs"/><item oid="Outputs"/></list></item><item name="control"><list><item oid="M.SerialPort"/><item oid="M.BauRate"/><item oid="M.IPAddr"/><item oid="M.NetPort"/></list></item></group></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'Moravik PLOV-01', '<xml_ui version="1"><param><item oid="Inputs" name="Inputs" type="int" value="32" ui="edit"><min>0</min><max>2048</max><default>32</default></item><item oid="Outputs" name="Outputs" type="int" value="32" ui="edit"><min>1</min><max>1024</max><default>32</default></item><item oid="M.SerialPort" name="Serial Port" type="wstring" value="" ui="comlist"></item><item oid="M.BauRate" name="Baud Rate" type="int" value="9600" ui="baudrate"></item><item oid="M.IPAddr" name="IP" type="wstring" value="127.0.0.1" ui="ipedit"><default>127.0.0.1</default></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param><group><item name="channel"><list><item oid="Inputs"/><item oid="Outputs"/></list></item><item name="control"><list><item oid="M.SerialPort"/><item oid="M.BauRate"/><item oid="M.IPAddr"/><item oid="M.NetPort"/></list></item></group></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MDEVICE', 'NOXA-WIRT3000', '<xml_ui version="1"><param><item oid="M.IPAddr" name="IP" type="wstring" value="" ui="ipedit"><min>1</min></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_CREATOR', 'CR-PGM3', '<xml_ui version="1"><param><item oid="M.IPAddr" name="IP" type="wstring" value="" ui="ipedit"><min>1</min></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item><item oid="M.UserName" name="User" type="wstring" value="" ui="edit"></item><item oid="M.Password" name="Password" type="wstring" value="" ui="password"></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_CREATOR', 'ORV 630V', '<xml_ui version="1"><param><item oid="M.IPAddr" name="IP" type="wstring" value="" ui="ipedit"><min>1</min></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item><item oid="M.UserName" name="User" type="wstring" value="" ui="edit"></item><item oid="M.Password" name="Password" type="wstring" value="" ui="password"></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'XOMF-01', '<xml_ui version="1"><param><item oid="Inputs" name="Inputs" type="int" value="32" ui="edit"><min>0</min><max>2048</max><default>32</default></item><item oid="Outputs" name="Outputs" type="int" value="32" ui="edit"><min>1</min><max>1024</max><default>32</default></item><item oid="M.SerialPort" name="Serial Port" type="wstring" value="" ui="comlist"></item><item oid="M.BauRate" name="Baud Rate" type="int" value="9600" ui="baudrate"></item><item oid="M.IPAddr" name="IP" type="wstring" value="127.0.0.1" ui="ipedit"><default>127.0.0.1</default></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param><group><item name="channel"><list><item oid="Inputs"/><item oid="Outputs"/></list></item><item name="control"><list><item oid="M.SerialPort"/><item oid="M.BauRate"/><item oid="M.IPAddr"/><item oid="M.NetPort"/></list></item></group></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'XOMD-01', '<xml_ui version="1"><param><item oid="Inputs" name="Inputs" type="int" value="32" ui="edit"><min>0</min><max>2048</max><default>32</default></item><item oid="Outputs" name="Outputs" type="int" value="32" ui="edit"><min>1</min><max>1024</max><default>32</default></item><item oid="M.SerialPort" name="Serial Port" type="wstring" value="" ui="comlist"></item><item oid="M.BauRate" name="Baud Rate" type="int" value="9600" ui="baudrate"></item><item oid="M.IPAddr" name="IP" type="wstring" value="127.0.0.1" ui="ipedit"><default>127.0.0.1</default></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param><group><item name="channel"><list><item oid="Inputs"/><item oid="Outputs"/></list></item><item name="control"><list><item oid="M.SerialPort"/><item oid="M.BauRate"/><item oid="M.IPAddr"/><item oid="M.NetPort"/></list></item></group></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'GB28181DecodeMatrix(ipvideo)*', '<xml_ui><param><item oid="M.IPAddr" name="IP" type="wstring" value="" ui="ipedit"><min>1</min></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item></param></xml_ui>' );
INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ( 'RT_MATRIX', 'MultiScreenConference', '<xml_ui version="1"><param><item oid="M.IPAddr" name="IP" type="wstring" value="" ui="ipedit"><min>1</min></item><item oid="M.NetPort" name="Net Port" type="int" value="" ui="edit"><min>1</min><max>65535</max></item><item oid="M.UserName" name="User" type="wstring" value="" ui="edit"></item><item oid="M.Password" name="Password" type="wstring" value="" ui="password"></item></param></xml_ui>' );

-- Seed: matrix control scripts
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@AiWeiSheng', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''\rG%02d<%02d\r'' % (outport, inport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@AV  SuQianRenFang', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@BoXinZhiYuan RGB1608', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@ChunZhongKeJi', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@Close Audio', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@Creator AV', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@Creator', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@Creator RGB1616', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@EXTRON', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@HaoDe', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@JiaHe', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@JieCheng', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@KARMER VP-82ETH', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@KARMER VP-88ETH', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@KD2800', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@KeDi 96x96--', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@KeDi 96x96++', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@redApple', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@ShiTiao', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@ShiTiao VGA16x8', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@V-TECH', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@Tavek', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@YHT-RGB', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@ZhaoKe', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@ZhaoKe', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'DRGB@Digibird', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'HDMI@Cuanbo', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@AiWeiSheng', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@AV  SuQianRenFang', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@ChangShuAnJian', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@Close Audio', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@Creator AVM1616', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@Creator RGB1616', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@DPTECH', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@EXTRON', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@FL', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@HangZhou RedApple PE160', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@HaoDe', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@HuaTong', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@ITAV', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@JA8800', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@JiaHe', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@KeDi 96x96--', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@KeDi 96x96++', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@KunShan', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@LiGuo Video64x64', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@Max1000', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@PEARMAIN', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@PELCO', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@redApple', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@ShiTiao', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@SVS XunKong', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@TEND', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@V-TECH', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@ZhuoYue', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@ZhaoKe', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@Tavek', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@AD', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@ADT', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@Creator', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'DRGB@PYLK*', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'DRGB@Creator', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@HDMS7000_S', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'DRGB@IVMS8200(ipvideo-in)*', '<custom>0</custom><script><![CDATA[
m_msg = ''''
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@SilMicro', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@IHSE', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@CKDZ', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@HDMS7000_N', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@HATONVISION', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@SISO', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@KENSENCE', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@Bellnex', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@Bocom', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@chunzhong', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@FLTCH', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@TriColorMuse', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@TriColorTitans', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'MIX@ZhaoKe288144', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'VIDEO@ZhaoKe288144', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'ARGB@ZhaoKe288144', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'HDMI@Digibird', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );
INSERT INTO MATRIX_SCRIPT (MODEL, SCRIPT) VALUES ( 'Mix@Digibird', '<custom>0</custom><script><![CDATA[
def oneToOne(inport, outport):
#1start
    return ''%d*%d!'' % (inport, outport)
#1end

def oneToMore(inport, outport):
#2start
    return ''''
#2end

m_time = 100
m_total = 0
m_More = False
m_msg = ''''
m_sep = chr(0xFF) + ''{[`~]}'' + chr(0xFF)
for i in range(len(m_inList)):
    inport = m_inList[i]
    outs = m_outList[i]
    if m_More:
        m_msg += oneToMore(inport, outs) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
    else:
        for outport in outs:
            m_msg += oneToOne(inport, outport) + m_sep + chr((m_time >> 8) & 0xFF) + chr(m_time & 0xFF)
]]></script>' );

