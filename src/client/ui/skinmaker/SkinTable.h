// Every picture the skin maker draws: skin files of the runtime tree
// (relative to the program folder) and resources compiled into the library
// ("<type>/<number>"), with their size and cell layout. The skin maker and
// the tests that check its output read this one table.
#pragma once

namespace skinmaker {

enum class Art {
    FrameActive, FrameInactive, FrameMain, CaptionClose, CaptionMax, CaptionMin, ButtonBack, Logo, Lock, Unlock,
    Settings, ShowTool, HideTool, PushStrip, CheckStrip, RadioStrip, ToggleStrip, SegmentStrip, DropButton,
    IconDialog, IconError, IconQuestion, IconInformation, IconWarning, IconGroup, LoadingGif, ScrollBarSkin, ScrollPart, MenuStrip,
    ListBox, ComboDelete, Combo, ComboDisabled, CalendarButton, SliderThumb, SliderChannel, SliderChannelLight,
    SliderBack, ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
    Splash, TabButtons, MenuArrow, MenuCheck, DeskTopState, SignalPicture, SignalPictureOffline, SignalPictureAudio,
    SignalPicturePreview, SignalPictureAudioPreview,
    PageRefresh, PageFirst, PagePrevious, PageNext, PageLast, ToolbarWarning, ToolbarLog, LoadingSpinner,
    ModeGroup, ModePlain, ModeDesktop, ModeReplace, ModeDesktopReplace, ToolbarMode,
    PlanGroup, PlanManual, PlanAutomatic, ToolbarPlan,
    ToolbarUser, UserAdd, UserDelete, UserModify,
    ToolbarSignal, ToolbarSignalPreview, SearchButton, PlatformHost, BoxTicked, BoxUnavailable, BoxUnticked,
    ToolbarCentral, CentralHost, ToolbarDvs, DvsBox, ToolbarMatrix, MatrixDevice, BilxIdle, BilxBusy, SwitchStrip, PowerOnIcon, PowerOffIcon,
    CentralButton, CentralRadio, CentralKindIcon, CentralSliderEnd, ToolbarApplication, ToolbarRunInfo,
    ToolbarSignalPoll, PollingList,
};

struct Picture {
    const char *path;  // runtime file ("Skin/common/...") or resource ("PNG/7030")
    bool resource;
    int width, height; // whole picture
    int cells;         // cells of a strip (1: a single picture; frames of a GIF)
    bool vertical;     // cells stacked from the top
    Art art;
};

inline constexpr Picture kPictures[] = {
    // Caption and frame of the dialog and main frame painters.
    {"PNG/7030", true, 373, 80, 1, true, Art::FrameActive},
    {"PNG/7042", true, 373, 80, 1, true, Art::FrameInactive},
    {"PNG/7045", true, 373, 80, 1, true, Art::FrameMain},
    {"PNG/7031", true, 26, 78, 3, true, Art::CaptionMin},
    {"PNG/7032", true, 26, 156, 6, true, Art::CaptionMax},
    {"PNG/7033", true, 26, 78, 3, true, Art::CaptionClose},
    {"PNG/7043", true, 26, 78, 3, true, Art::CaptionMin},
    {"PNG/7044", true, 26, 78, 3, true, Art::CaptionClose},
    {"PNG/7047", true, 26, 156, 6, true, Art::CaptionMax},
    {"PNG/7034", true, 86, 82, 1, true, Art::ButtonBack},
    {"PNG/7046", true, 16, 16, 1, true, Art::Logo},
    {"PNG/7058", true, 26, 78, 3, true, Art::Lock},
    {"PNG/7059", true, 26, 78, 3, true, Art::Unlock},
    {"PNG/7061", true, 26, 78, 3, true, Art::Settings},
    {"PNG/7062", true, 26, 78, 3, true, Art::ShowTool},
    {"PNG/7063", true, 26, 78, 3, true, Art::HideTool},
    // Button strips of the library.
    {"PNG/7048", true, 80, 112, 4, true, Art::PushStrip},
    {"PNG/7038", true, 16, 96, 6, true, Art::CheckStrip},
    {"PNG/7039", true, 16, 96, 6, true, Art::RadioStrip},
    // Loading strip, icon group, scroll-bar skin.
    {"GIF/7060", true, 396, 6, 8, true, Art::LoadingGif},
    {"ICON/6997", true, 32, 32, 1, true, Art::IconGroup},
    {"BMP/7080", true, 256, 48, 1, true, Art::ScrollBarSkin},
    {"BMP/7064", true, 16, 16, 1, true, Art::ScrollPart},
    {"BMP/7065", true, 16, 16, 1, true, Art::ScrollPart},
    {"BMP/7066", true, 16, 16, 1, true, Art::ScrollPart},
    {"BMP/7067", true, 16, 16, 1, true, Art::ScrollPart},
    {"BMP/7068", true, 16, 16, 1, true, Art::ScrollPart},
    {"BMP/7069", true, 16, 16, 1, true, Art::ScrollPart},
    {"BMP/7070", true, 16, 16, 1, true, Art::ScrollPart},
    // Skin files of the runtime tree.
    {"Skin/common/icon/ico_dlg.png", false, 16, 16, 1, true, Art::IconDialog},
    {"Skin/common/icon/ico_remind.png", false, 34, 34, 1, true, Art::IconError},
    {"Skin/common/icon/ico_question.png", false, 34, 34, 1, true, Art::IconQuestion},
    {"Skin/common/icon/ico_info.png", false, 34, 34, 1, true, Art::IconInformation},
    {"Skin/common/icon/ico_warn.png", false, 34, 34, 1, true, Art::IconWarning},
    {"Skin/common/Button/btn_1.png", false, 80, 112, 4, true, Art::PushStrip},
    {"Skin/common/Button/btn_2.png", false, 80, 112, 4, true, Art::PushStrip},
    {"Skin/common/Button/checkbox1.png", false, 16, 96, 6, true, Art::CheckStrip},
    {"Skin/common/Button/radiobutton_1.png", false, 16, 96, 6, true, Art::RadioStrip},
    {"Skin/common/Button/btn_switch.png", false, 80, 56, 2, true, Art::ToggleStrip},
    {"Skin/common/Button/btn_kvm1.png", false, 16, 64, 4, true, Art::SegmentStrip},
    // The seat sheet: the seat column's radio strip and the close button of
    // a screen on the seat grid (normal, hot, pressed).
    {"Skin/common/Button/btn_screen1.png", false, 16, 64, 4, true, Art::SegmentStrip},
    {"Skin/common/Button/sys_close.png", false, 26, 78, 3, true, Art::CaptionClose},
    {"Skin/common/Button/drop_btn_1.png", false, 20, 60, 3, true, Art::DropButton},
    {"Skin/common/menuSub.png", false, 8, 16, 2, true, Art::MenuArrow},
    {"Skin/common/menuCheck.png", false, 16, 32, 2, true, Art::MenuCheck},
    {"Skin/common/listbox.png", false, 16, 72, 1, true, Art::ListBox}, // two 36-pixel halves: selected, normal
    {"Skin/common/comboxDelete.png", false, 12, 12, 1, true, Art::ComboDelete},
    {"Skin/common/combo.png", false, 80, 24, 1, true, Art::Combo},
    {"Skin/common/combo_disable.png", false, 80, 24, 1, true, Art::ComboDisabled},
    {"Skin/common/calBtn.png", false, 20, 20, 1, true, Art::CalendarButton},
    {"Skin/common/sliderThumb.png", false, 22, 14, 2, false, Art::SliderThumb}, // normal, pressed side by side
    {"Skin/common/sliderChannel.png", false, 12, 4, 1, true, Art::SliderChannel},
    {"Skin/common/sliderChannelLight.png", false, 12, 4, 1, true, Art::SliderChannelLight},
    {"Skin/common/sliderBk.png", false, 12, 12, 1, true, Art::SliderBack},
    {"Skin/common/btn_up.bmp", false, 16, 16, 1, true, Art::ArrowUp},
    // The client core's pictures ("skin/bmp/" beside its library): the wall
    // view's window-count badge.
    {"skin/bmp/DeskTopState.bmp", false, 16, 16, 1, true, Art::DeskTopState},
    // The signal pictures of window captions, by signal output.
    {"skin/bmp/RT_SIGNAL_UNKNOWN.bmp", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/bmp/RT_SIGNAL_VIDEO.bmp", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/bmp/RT_SIGNAL_IPVIDEO.bmp", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/bmp/RT_SIGNAL_VGA.bmp", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/bmp/RT_SIGNAL_DRGB.bmp", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/bmp/RT_SIGNAL_HDMI.bmp", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/bmp/RT_SIGNAL_DP.bmp", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/bmp/RT_SIGNAL_SDI.bmp", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/bmp/RT_SIGNAL_APP.bmp", false, 16, 16, 1, true, Art::SignalPicture},
    // The signal list's status pictures of network cameras: offline, and
    // with audio.
    {"skin/bmp/RT_SIGNAL_IPVIDEO_OFF.bmp", false, 16, 16, 1, true, Art::SignalPictureOffline},
    {"skin/bmp/RT_SIGNAL_IPVIDEO_AUDIO.bmp", false, 16, 16, 1, true, Art::SignalPictureAudio},
    {"skin/bmp/RT_SIGNAL_IPVIDEO_AUDIO_OFF.bmp", false, 16, 16, 1, true, Art::SignalPictureOffline},
    // The signal tree's pictures of a signal the master marks as previewed
    // (fed through a matrix into a processor, or a camera on a processor
    // input: "_PRE"), and of a signal with audio ("_AUDIO"), by output.
    {"skin/bmp/RT_SIGNAL_UNKNOWN_PRE.bmp", false, 16, 16, 1, true, Art::SignalPicturePreview},
    {"skin/bmp/RT_SIGNAL_VIDEO_PRE.bmp", false, 16, 16, 1, true, Art::SignalPicturePreview},
    {"skin/bmp/RT_SIGNAL_IPVIDEO_PRE.bmp", false, 16, 16, 1, true, Art::SignalPicturePreview},
    {"skin/bmp/RT_SIGNAL_VGA_PRE.bmp", false, 16, 16, 1, true, Art::SignalPicturePreview},
    {"skin/bmp/RT_SIGNAL_DRGB_PRE.bmp", false, 16, 16, 1, true, Art::SignalPicturePreview},
    {"skin/bmp/RT_SIGNAL_HDMI_PRE.bmp", false, 16, 16, 1, true, Art::SignalPicturePreview},
    {"skin/bmp/RT_SIGNAL_DP_PRE.bmp", false, 16, 16, 1, true, Art::SignalPicturePreview},
    {"skin/bmp/RT_SIGNAL_SDI_PRE.bmp", false, 16, 16, 1, true, Art::SignalPicturePreview},
    {"skin/bmp/RT_SIGNAL_APP_PRE.bmp", false, 16, 16, 1, true, Art::SignalPicturePreview},
    {"skin/bmp/RT_SIGNAL_UNKNOWN_AUDIO.bmp", false, 16, 16, 1, true, Art::SignalPictureAudio},
    {"skin/bmp/RT_SIGNAL_VIDEO_AUDIO.bmp", false, 16, 16, 1, true, Art::SignalPictureAudio},
    {"skin/bmp/RT_SIGNAL_VGA_AUDIO.bmp", false, 16, 16, 1, true, Art::SignalPictureAudio},
    {"skin/bmp/RT_SIGNAL_DRGB_AUDIO.bmp", false, 16, 16, 1, true, Art::SignalPictureAudio},
    {"skin/bmp/RT_SIGNAL_HDMI_AUDIO.bmp", false, 16, 16, 1, true, Art::SignalPictureAudio},
    {"skin/bmp/RT_SIGNAL_DP_AUDIO.bmp", false, 16, 16, 1, true, Art::SignalPictureAudio},
    {"skin/bmp/RT_SIGNAL_SDI_AUDIO.bmp", false, 16, 16, 1, true, Art::SignalPictureAudio},
    {"skin/bmp/RT_SIGNAL_APP_AUDIO.bmp", false, 16, 16, 1, true, Art::SignalPictureAudio},
    {"skin/bmp/RT_SIGNAL_UNKNOWN_AUDIO_PRE.bmp", false, 16, 16, 1, true, Art::SignalPictureAudioPreview},
    {"skin/bmp/RT_SIGNAL_VIDEO_AUDIO_PRE.bmp", false, 16, 16, 1, true, Art::SignalPictureAudioPreview},
    {"skin/bmp/RT_SIGNAL_IPVIDEO_AUDIO_PRE.bmp", false, 16, 16, 1, true, Art::SignalPictureAudioPreview},
    {"skin/bmp/RT_SIGNAL_VGA_AUDIO_PRE.bmp", false, 16, 16, 1, true, Art::SignalPictureAudioPreview},
    {"skin/bmp/RT_SIGNAL_DRGB_AUDIO_PRE.bmp", false, 16, 16, 1, true, Art::SignalPictureAudioPreview},
    {"skin/bmp/RT_SIGNAL_HDMI_AUDIO_PRE.bmp", false, 16, 16, 1, true, Art::SignalPictureAudioPreview},
    {"skin/bmp/RT_SIGNAL_DP_AUDIO_PRE.bmp", false, 16, 16, 1, true, Art::SignalPictureAudioPreview},
    {"skin/bmp/RT_SIGNAL_SDI_AUDIO_PRE.bmp", false, 16, 16, 1, true, Art::SignalPictureAudioPreview},
    {"skin/bmp/RT_SIGNAL_APP_AUDIO_PRE.bmp", false, 16, 16, 1, true, Art::SignalPictureAudioPreview},
    // The same as icons, for the icon mode of the resource pictures.
    {"skin/icon/RT_SIGNAL_UNKNOWN.ico", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/icon/RT_SIGNAL_VIDEO.ico", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/icon/RT_SIGNAL_IPVIDEO.ico", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/icon/RT_SIGNAL_VGA.ico", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/icon/RT_SIGNAL_DRGB.ico", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/icon/RT_SIGNAL_HDMI.ico", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/icon/RT_SIGNAL_DP.ico", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/icon/RT_SIGNAL_SDI.ico", false, 16, 16, 1, true, Art::SignalPicture},
    {"skin/icon/RT_SIGNAL_APP.ico", false, 16, 16, 1, true, Art::SignalPicture},
    {"Skin/common/btn_down.bmp", false, 16, 16, 1, true, Art::ArrowDown},
    {"Skin/common/btn_left.bmp", false, 16, 16, 1, true, Art::ArrowLeft},
    {"Skin/common/btn_right.bmp", false, 16, 16, 1, true, Art::ArrowRight},
    // The client program's start-up splash and the tab control's seven button glyphs
    // (close, menu, menu with hidden tabs, scroll left on/off, scroll right on/off;
    // black on the magenta key colour, tinted when drawn).
    {"Skin/common/splash.png", false, 528, 336, 1, true, Art::Splash},
    {"Skin/common/tabButtons.png", false, 98, 14, 7, false, Art::TabButtons},
    // The log windows' page buttons (cells normal, hot, pressed, disabled,
    // stacked), their tool-bar tiles and the browser dialog's loading picture.
    {"Skin/common/Button/refresh_30x30.png", false, 30, 120, 4, true, Art::PageRefresh},
    {"Skin/common/Button/left2_30x30.png", false, 30, 120, 4, true, Art::PageFirst},
    {"Skin/common/Button/left1_30x30.png", false, 30, 120, 4, true, Art::PagePrevious},
    {"Skin/common/Button/right1_30x30.png", false, 30, 120, 4, true, Art::PageNext},
    {"Skin/common/Button/right2_30x30.png", false, 30, 120, 4, true, Art::PageLast},
    {"Skin/toolbar/warning_msg.png", false, 32, 32, 1, true, Art::ToolbarWarning},
    {"Skin/toolbar/log.png", false, 32, 32, 1, true, Art::ToolbarLog},
    {"Skin/toolbar/mode.png", false, 32, 32, 1, true, Art::ToolbarMode},
    // The central-control plug-in's tile: a room's switch panel.
    {"Skin/toolbar/centralcontrol.png", false, 32, 32, 1, true, Art::ToolbarCentral},
    {"Skin/toolbar/dvs.png", false, 32, 32, 1, true, Art::ToolbarDvs},
    // The application plug-in's button of a program without its own picture.
    {"Skin/toolbar/Application.png", false, 32, 32, 1, true, Art::ToolbarApplication},
    // The run-information tile: a monitor with a list of rows and a status lamp.
    {"Skin/toolbar/running_info.png", false, 32, 32, 1, true, Art::ToolbarRunInfo},
    // A central-control host in lists: the tile's switch panel, small.
    {"skin/bmp/RT_CREATOR.bmp", false, 16, 16, 1, true, Art::CentralHost},
    {"skin/bmp/RT_DVS.bmp", false, 16, 16, 1, true, Art::DvsBox},
    // The matrix pane's tile and list picture (a crossbar), and the channel
    // view's idle (green) and busy (red) channel cells.
    {"Skin/toolbar/matrix.png", false, 32, 32, 1, true, Art::ToolbarMatrix},
    {"skin/bmp/RT_MATRIX.bmp", false, 16, 16, 1, true, Art::MatrixDevice},
    {"Skin/res/bilxidle.bmp", false, 20, 20, 1, true, Art::BilxIdle},
    {"Skin/res/bilxnoidle.bmp", false, 20, 20, 1, true, Art::BilxBusy},
    // The switching dialog of a power-distribution box: the output switch
    // (six cells: off, off hot, on, on hot, off disabled, on disabled) and
    // the all-on and all-off pictures.
    {"Skin/common/Button/checkbox_switch2.png", false, 76, 168, 6, true, Art::SwitchStrip},
    {"Skin/common/Button/icon_on1.png", false, 20, 20, 1, true, Art::PowerOnIcon},
    {"Skin/common/Button/icon_off1.png", false, 20, 20, 1, true, Art::PowerOffIcon},
    // The central-control switching view: the tiles' round buttons (cells
    // normal, hot, pressed, disabled), the air conditioner's cooling and
    // heating radio strips and the switch box (six cells as the check
    // strips), the five kind icons and the light slider's ends.
    {"Skin/common/Button/btn_on1.png", false, 40, 160, 4, true, Art::CentralButton},
    {"Skin/common/Button/btn_off1.png", false, 40, 160, 4, true, Art::CentralButton},
    {"Skin/common/Button/btn_dec1.png", false, 34, 136, 4, true, Art::CentralButton},
    {"Skin/common/Button/btn_inc1.png", false, 34, 136, 4, true, Art::CentralButton},
    {"Skin/common/Button/btn_dec2.png", false, 40, 160, 4, true, Art::CentralButton},
    {"Skin/common/Button/btn_inc2.png", false, 40, 160, 4, true, Art::CentralButton},
    {"Skin/common/Button/btn_mute1.png", false, 40, 160, 4, true, Art::CentralButton},
    {"Skin/common/Button/btn_unmute1.png", false, 40, 160, 4, true, Art::CentralButton},
    {"Skin/common/Button/btn_curtain_open.png", false, 40, 160, 4, true, Art::CentralButton},
    {"Skin/common/Button/btn_curtain_pause.png", false, 40, 160, 4, true, Art::CentralButton},
    {"Skin/common/Button/btn_curtain_close.png", false, 40, 160, 4, true, Art::CentralButton},
    {"Skin/common/Button/radiobutton_cold1.png", false, 40, 240, 6, true, Art::CentralRadio},
    {"Skin/common/Button/radiobutton_heat1.png", false, 40, 240, 6, true, Art::CentralRadio},
    {"Skin/common/Button/checkbox_switch1.png", false, 58, 156, 6, true, Art::SwitchStrip},
    {"Skin/common/bk/central_wall_ico.png", false, 24, 24, 1, true, Art::CentralKindIcon},
    {"Skin/common/bk/central_volume_ico.png", false, 24, 24, 1, true, Art::CentralKindIcon},
    {"Skin/common/bk/central_light_ico.png", false, 24, 24, 1, true, Art::CentralKindIcon},
    {"Skin/common/bk/air_conditioner_ico.png", false, 24, 24, 1, true, Art::CentralKindIcon},
    {"Skin/common/bk/central_window_ico.png", false, 24, 24, 1, true, Art::CentralKindIcon},
    {"Skin/common/bk/slider_min_1.png", false, 18, 18, 1, true, Art::CentralSliderEnd},
    {"Skin/common/bk/slider_max_1.png", false, 18, 18, 1, true, Art::CentralSliderEnd},
    // The mode tree's pictures: a mode group, a plain, desktop, replace and
    // desktop-and-replace mode.
    {"skin/bmp/RT_MODE_GROUP.bmp", false, 16, 16, 1, true, Art::ModeGroup},
    {"skin/bmp/RT_MODE.bmp", false, 16, 16, 1, true, Art::ModePlain},
    {"skin/bmp/RT_DESKTOP_MODE.bmp", false, 16, 16, 1, true, Art::ModeDesktop},
    {"skin/bmp/RT_MODE_RECYCLE.bmp", false, 16, 16, 1, true, Art::ModeReplace},
    {"skin/bmp/RT_DESKTOP_MODE_RECYCLE.bmp", false, 16, 16, 1, true, Art::ModeDesktopReplace},
    // The plan plug-in's tile and its tree's pictures: a plan group, a plan
    // run by hand and a plan the master runs at its times.
    {"Skin/toolbar/plan.png", false, 32, 32, 1, true, Art::ToolbarPlan},
    {"skin/bmp/RT_PLAN_GROUP.bmp", false, 16, 16, 1, true, Art::PlanGroup},
    {"skin/bmp/RT_PLAN_MANUAL.bmp", false, 16, 16, 1, true, Art::PlanManual},
    {"skin/bmp/RT_PLAN_AUTO.bmp", false, 16, 16, 1, true, Art::PlanAutomatic},
    {"Skin/common/Gif/loading1.gif", false, 128, 128, 12, true, Art::LoadingSpinner},
    // The user plug-in's tile and the account column's radio strip; the add,
    // delete and modify buttons of the account manager and of the wall
    // configuration's walls list (cells normal, hot, pressed, disabled).
    {"Skin/toolbar/user.png", false, 32, 32, 1, true, Art::ToolbarUser},
    {"Skin/common/Button/radiobutton_2.png", false, 16, 96, 6, true, Art::RadioStrip},
    {"Skin/res/Png/user_add.png", false, 24, 96, 4, true, Art::UserAdd},
    {"Skin/res/Png/user_del.png", false, 24, 96, 4, true, Art::UserDelete},
    {"Skin/res/Png/user_rev.png", false, 24, 96, 4, true, Art::UserModify},
    // The signal pane's tool-bar tiles, its search button (3026) and the
    // GB28181 platform host of its group tree (3035).
    {"Skin/toolbar/signal.png", false, 32, 32, 1, true, Art::ToolbarSignal},
    {"Skin/toolbar/signalpreview.png", false, 32, 32, 1, true, Art::ToolbarSignalPreview},
    {"Skin/signal/3026.png", false, 16, 16, 1, true, Art::SearchButton},
    {"Skin/signal/3035.png", false, 16, 16, 1, true, Art::PlatformHost},
    // The signal-polling plug-in's tile: the stack of source tiles with a
    // circling arrow.
    {"Skin/toolbar/signalpoll.png", false, 32, 32, 1, true, Art::ToolbarSignalPoll},
    // A polling list in lists: two source tiles and the circling arrow, small.
    {"skin/bmp/RT_SIGNALPOLL.bmp", false, 16, 16, 1, true, Art::PollingList},
    // The boxes of the group choice's tree: ticked, unavailable, unticked.
    {"Skin/signal/3030.png", false, 16, 16, 1, true, Art::BoxTicked},
    {"Skin/signal/3031.png", false, 16, 16, 1, true, Art::BoxUnavailable},
    {"Skin/signal/3032.png", false, 16, 16, 1, true, Art::BoxUnticked},
};

} // namespace skinmaker
