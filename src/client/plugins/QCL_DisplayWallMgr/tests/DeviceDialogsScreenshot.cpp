// Screenshots of the device dialogs under Xvfb, kept in
// build/artifacts/wall_mgr/: the display-unit dialog in its serial layout
// with a model chosen, the LED unit dialog of a RivuVeze 660 block with its
// model chosen, the display-device list of a processor, and the processor
// dialog with a system listed. Checked by regions: the serial rows drawn
// where the network rows are hidden, the model information text drawn, the
// list's header and rows drawn, the processor dialog's buttons drawn.
#include "UiTestSupport.h"
#include "WallConfigSupport.h"

#include "device_dialogs/CubeConfigDlg.h"
#include "device_dialogs/LEDConfigDlg.h"
#include "device_dialogs/ProConfigDlg.h"
#include "device_dialogs/ProDisplayDevDlg.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QTimer>
#include <QLabel>
#include <filesystem>
#include <list>
#include <memory>
#include <string>

namespace devdlg_shots {

using namespace wallmgr;
using namespace wallcfg_test;

using uitest::Colours;

// The shots of the dialogs; OpenOutputsWindow opens "Display devices" as the
// wall manager does: the stand-alone wall dialog centred on the screen, a
// processor with two outputs, a double-click on the processor's row
// (nullptr when it did not open).
class DeviceDialogShot : public WallConfigFixture {
protected:
    // Each step that fails gives nullptr, so a caller asserts the result before using it. The
    // order counts: the processor and the wall are stored before the dialog is created, and the
    // load has to finish before a kind is chosen or a row exists to double-click. The wall dialog
    // stays in the fixture's dlg, which the callers go on using for its table, grid and canvas.
    CProDisplayDevDlg *OpenOutputsWindow()
    {
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        auto p = Processor(L"RT_PROCESSOR.p1", L"ORV 600T", L"127.0.0.1", 1, 2);
        p->strsysid = L"S0";
        // The control string names the same system id as strsysid, S0, and the same host as the
        // processor's address.
        p->ctrlstring = L"ORV 600T://127.0.0.1:5000/SysId=S0";
        p->display = {Output(1, 0, 0, L"127.0.0.1"), Output(2, 1, 0, L"127.0.0.1")};
        AddLocal(RT_PROCESSOR, p);
        walls.push_back(Wall(L"RT_WALL.w", L"Described processor wall", 1, 2));
        dlg = std::make_unique<CWallConfigDlg>(-1, nullptr, nullptr);
        dlg->show();
        // rect() starts at 0,0, so its centre is half the dialog's size and the difference is the
        // top-left corner that centres it. On a 1920x1080 area an 800x600 dialog gets (959,539) -
        // (399,299) = (560,240).
        dlg->move(dlg->screen()->availableGeometry().center() - dlg->rect().center());
        // Both conditions are needed: the catalogue must be loaded and no request may still run,
        // or the processor list could be read before it is filled.
        if (!SpinUntil([&] { return !dlg->Loading() && !dlg->Busy(); }))
            return nullptr;
        dlg->SelectKind(CfgKind::Processor);
        // Guards the double-click below, which goes to row 0.
        if (dlg->DeviceList()->GetItemCount() < 1)
            return nullptr;
        dlg->OnDeviceRowDoubleClick(0);
        CProDisplayDevDlg *devices = dlg->DisplayDevDialog();
        // The pointer is tested first, then the window must really be exposed on the screen, since
        // the callers grab the screen itself. The count of 2 matches the two entries put into
        // p->display above.
        if (!devices || !QTest::qWaitForWindowExposed(devices) || devices->List()->GetItemCount() != 2)
            return nullptr;
        // Lets queued layout and paint events run before pixels are read. Each round ends when
        // nothing is pending or after about 20 ms, so the loop takes some 200 ms at most. The
        // other tests here do the same before their grabs.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return devices;
    }
};

// Drives the dialog through its own handlers: a model list from the fake master, the serial
// control type, a line setting, then the model. The grab comes last, so that the picture holds the
// result of all these steps.
TEST_F(DeviceDialogShot, UnitDialogInTheSerialLayout)
{
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    // Answers the one request code that carries the models and hands every other request to the
    // fixture's Handle. It is installed before the dialogs open, so that their first requests
    // already meet it.
    master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x2001)
            return fake::Reply(0, L"<record><item type=\"RT_CUBE\"><list><item><model>HAlvo-DLP</model>"
                                  L"<controlmode>HAlvo</controlmode><width>1920</width><height>1080</height></item>"
                                  L"</list></item></record>");
        return Handle(r);
    });
    Open(0);
    CCubeConfigDlg cube(*dlg, CUBE_CONFIG{}, false);
    cube.show();
    ASSERT_TRUE(SpinUntil([&] { return !cube.Busy(); }));
    auto *type = cube.Combo(kCubeCmbCtrlType);
    // The entry is looked up by its data, not by position, so the order of the combo does not
    // matter. Setting an index from code does not emit Qt's activated signal, so the test calls
    // ResetForMode, and later OnModelChanged, itself.
    type->setCurrentIndex(type->findData(kCtrlSerial));
    cube.ResetForMode();
    cube.Combo(kCubeCmbSetting)->setCurrentText(QStringLiteral("9600,n,8,1"));
    cube.Combo(kCubeCmbModel)->setCurrentIndex(0);
    cube.OnModelChanged();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = cube.grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/unit_dialog_serial.png")));
    // Gives a control's rectangle in the dialog's own coordinates. grab() paints from the dialog's
    // top-left corner, so at a pixel ratio of 1 the same rectangle addresses the image.
    auto rect = [&](int id) {
        QWidget *w = cube.Control(id);
        return QRect(w->mapTo(&cube, QPoint()), w->size());
    };
    EXPECT_TRUE(cube.Control(kCubeCmbComPort)->isVisible());
    EXPECT_FALSE(cube.Control(kCubeCmbSystem)->isVisible());
    EXPECT_GT(Colours(shot, rect(kCubeCmbSetting)), 8) << "the line setting drawn";
    EXPECT_GT(Colours(shot, rect(4085)), 3) << "its label drawn";
    // Compares two areas of the same picture instead of using a fixed limit, so the check does not
    // depend on how many shades the skin's ground has.
    EXPECT_LT(Colours(shot, rect(kCubeCmbSystem)), Colours(shot, rect(kCubeCmbSetting)))
        << "the hidden online-system list leaves its place plainer than a shown list";
    // The text is checked apart from the pixels: this line fails when no text was set, the next
    // one when text was set but not painted.
    EXPECT_FALSE(static_cast<QPlainTextEdit *>(cube.Control(kCubeEdInfo))->toPlainText().isEmpty());
    EXPECT_GT(Colours(shot, rect(kCubeEdInfo)), 8) << "the information text drawn";
}

// Has two parts: the dialog with one system listed, then the look of its edit fields, first as
// they open and then with the login fields disabled. The second part samples single pixels, so it
// needs the skin folder set at the start.
TEST_F(DeviceDialogShot, ProcessorDialogWithASystemListed)
{
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x2001)
            return fake::Reply(0, L"<record><item type=\"RT_PROCESSOR\"><list><item><model>Q Series</model></item>"
                                  L"</list></item></record>");
        // One system of 1 row by 2 columns, 3840 by 1080 in total. One column is 3840 / 2 = 1920
        // wide; the details text is searched for that number, which does not occur in this reply.
        if (r.header.code == 0x1009)
            return fake::Reply(0, L"<record><item sysid=\"1\" row=\"1\" column=\"2\" width=\"3840\" "
                                  L"height=\"1080\"/></record>");
        return Handle(r);
    });
    Open(0);
    // The dialog's configuration and key files are pointed into the artifact folder before it is
    // shown, so the test works on files of its own.
    const std::filesystem::path dir = std::filesystem::path(PLEXA_ARTIFACT_DIR) / "processor_dialog_config";
    std::filesystem::create_directories(dir);
    CProConfigDlg pro(*dlg, PRO_CONFIG{});
    pro.configFile = dir / "ServiceMgrConfig.xml";
    pro.keyFile = dir / "secret.key";
    pro.showFailure = [](std::uint64_t) {};
    pro.show();
    // Waiting for an idle dialog alone could end before the type request has begun; a filled type
    // list shows that its answer was applied.
    ASSERT_TRUE(SpinUntil([&] { return !pro.Busy() && pro.TypeList()->count() > 0; }));
    pro.Address()->SetAddress(127, 0, 0, 1);
    pro.PortEdit()->setText(QStringLiteral("15606"));
    pro.OnGetOnlineSystems();
    ASSERT_TRUE(SpinUntil([&] { return !pro.Busy(); }));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = pro.grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/processor_dialog.png")));
    const QWidget *button = pro.GetSystemsButton();
    EXPECT_GT(Colours(shot, QRect(button->mapTo(&pro, QPoint()), button->size())), 3) << "the button drawn";
    EXPECT_NE(pro.Details()->toPlainText().indexOf(QStringLiteral("1920")), -1);
    // The edits take the skin's dark field, as its other dialogs' edits do,
    // whether enabled or (a type without a login) disabled: no white or
    // light-grey ground.
    const std::vector<QLineEdit *> edits{pro.UserEdit(), pro.PasswordEdit(), pro.RowsEdit(), pro.ColumnsEdit(),
                                         pro.PortEdit()};
    // Samples one pixel 4 from the right edge at half height, away from where the text starts and
    // inside the border. For a 120x22 field that is the point (116,11), mapped into the dialog's
    // coordinates.
    auto ground = [&](const QImage &image, QLineEdit *e) {
        return image.pixelColor(e->mapTo(&pro, QPoint(e->width() - 4, e->height() / 2)));
    };
    // The user field's colour is the yardstick: every field is compared with it for equality, and
    // the lightness limit of 100 out of 255 keeps them from all being equally light.
    const QColor first = ground(shot, edits.front());
    for (QLineEdit *e : edits) {
        const QColor c = ground(shot, e);
        EXPECT_LT(c.lightness(), 100) << e->objectName().toStdString() << " " << c.name().toStdString();
        EXPECT_EQ(c, first) << "one field style";
    }
    // Done after the first picture was taken and its colours read, so the enabled state has
    // already been checked. A second grab is needed because the first image does not change with
    // the widgets.
    pro.UserEdit()->setEnabled(false);
    pro.PasswordEdit()->setEnabled(false);
    const QImage disabled = pro.grab().toImage();
    ASSERT_TRUE(disabled.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/processor_dialog_no_login.png")));
    // The skin's own disabled edit, as any skinned dialog shows it.
    CSUIEdit reference;
    // The reference takes the size of the real field, so the sample point, 4 from the right at
    // half height, falls on the same spot of the frame in both.
    reference.resize(pro.UserEdit()->size());
    reference.setEnabled(false);
    const QImage referenceShot = reference.grab().toImage();
    const QColor skinDisabled = referenceShot.pixelColor(reference.width() - 4, reference.height() / 2);
    EXPECT_LT(skinDisabled.lightness(), 100);
    for (QLineEdit *e : {pro.UserEdit(), pro.PasswordEdit()})
        EXPECT_EQ(ground(disabled, e), skinDisabled) << "a disabled field takes the skin's disabled ground, not light grey";
}

// "Add/Change" at the address of a stored processor with another type: the
// question that names the processor and the change of type
// (processor_address_in_use.png); then a processor that does not answer:
// the failure window names its address (processor_no_answer.png).
TEST_F(DeviceDialogShot, TheAddressInUseQuestionAndTheProcessorsFailure)
{
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    bool refuseSystems = false;
    // The handler captures by reference and reads refuseSystems at each request, so setting the
    // flag later changes the answer without installing another handler.
    master->SetHandler([&](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x2001)
            return fake::Reply(0, L"<record><item type=\"RT_PROCESSOR\"><list><item><model>ORV 600T</model></item>"
                                  L"<item><model>ORV 300T</model></item></list></item></record>");
        // The value is widened to 64 bits before the shift, as shifting a 32-bit integer by 32 is
        // undefined. The parts join to 0x0002000100001002: 0x20001 in the upper half, 0x1002 in
        // the lower.
        if (r.header.code == 0x1009)
            return refuseSystems ? fake::Reply((std::uint64_t(0x20001) << 32) | 0x1002)
                                 : fake::Reply(0, L"<record><item sysid=\"1\" row=\"1\" column=\"2\" width=\"3840\" "
                                                  L"height=\"1080\"/></record>");
        return Handle(r);
    });
    auto demo = Processor(L"RT_PROCESSOR.demo", L"ORV 600T", L"127.0.0.1");
    demo->name = L"Demo processor";
    demo->strsysid = L"1";
    demo->ctrlstring = L"ORV 600T://127.0.0.1:15700/SysId=1";
    AddLocal(RT_PROCESSOR, demo);
    Open(0);
    // The question as the skinned box shows it, answered No.
    std::vector<std::wstring> asked;
    QString question;
    // Stands in for the dialog's question. The box is shown with show(), not run modally, so
    // nobody has to press a button; it is painted, saved, its text read, and IDNO returned. The
    // raw text and the text as shown are kept apart for the checks below.
    dlg->ask = [&](const std::wstring &text, unsigned type) {
        asked.push_back(text);
        CMsgBoxDlg box(dlg.get());
        box.SetTheTitle(wallmgr::CWallConfigDlg::BoxCaption(type));
        box.SetTheContent(text);
        box.SetType(type);
        box.show();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(box.grab().toImage().save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/processor_address_in_use.png")));
        question = QString::fromStdWString(box.ShownText());
        box.hide();
        return int(ui::IDNO);
    };
    const std::filesystem::path dir = std::filesystem::path(PLEXA_ARTIFACT_DIR) / "processor_dialog_config";
    std::filesystem::create_directories(dir);
    CProConfigDlg pro(*dlg, PRO_CONFIG{});
    pro.configFile = dir / "ServiceMgrConfig.xml";
    pro.keyFile = dir / "secret.key";
    pro.show();
    // More than one entry is required because the second model is chosen by its text; with the
    // list still empty findText would give -1.
    ASSERT_TRUE(SpinUntil([&] { return !pro.Busy() && pro.TypeList()->count() > 1; }));
    pro.TypeList()->setCurrentIndex(pro.TypeList()->findText(QStringLiteral("ORV 300T")));
    pro.OnTypeChanged();
    pro.Address()->SetAddress(127, 0, 0, 1);
    pro.PortEdit()->setText(QStringLiteral("15700"));
    pro.OnGetOnlineSystems();
    ASSERT_TRUE(SpinUntil([&] { return !pro.Busy(); }));
    // Taken just before OnOK, so that the later comparison counts only store requests caused by it
    // and not those of earlier steps.
    const std::size_t stores = Requests(0x2007);
    pro.OnOK();
    // An assertion, not an expectation, because front() on an empty vector would be undefined. It
    // also shows that the question was asked once, before OnOK returned.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked.front().find(L"Demo processor"), std::wstring::npos);
    EXPECT_TRUE(question.contains(QStringLiteral("ORV 300T"))) << "the change of type: " << question.toStdString();
    EXPECT_EQ(Requests(0x2007), stores) << "No changes nothing";
    // Answering No leaves the dialog open, and the second half of the test goes on with the same
    // one.
    EXPECT_TRUE(pro.isVisible());

    // From here the system request is refused. The code texts are loaded next, before the request,
    // so that the failure window can show a sentence for the code.
    refuseSystems = true;
    LoadCodeTexts(PLEXA_RUNTIME_DIR L"/errorcode", PLEXA_RUNTIME_DIR L"/warncode", L"en");
    // Another port than the stored processor's 15700, so the address found in the failure window
    // must be the one just entered.
    pro.PortEdit()->setText(QStringLiteral("15701"));
    pro.OnGetOnlineSystems();
    ASSERT_TRUE(SpinUntil([&] { return !pro.Busy(); }));
    CMsgBoxDlg *failure = nullptr;
    // The search is repeated inside the wait, because the window may be created only after the
    // dialog has stopped being busy. A box that exists but is not yet visible does not end the
    // wait.
    ASSERT_TRUE(SpinUntil([&] {
        failure = pro.findChild<CMsgBoxDlg *>();
        return failure && failure->isVisible();
    }));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(failure->grab().toImage().save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/processor_no_answer.png")));
    const QString shown = QString::fromStdWString(failure->ShownText()).simplified(); // the box breaks lines
    EXPECT_TRUE(shown.contains(QStringLiteral("127.0.0.1:15701"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("The processor did not answer in time")))
        << "the processor's failure, not the master's";
    failure->close();
}

// Stands in for the host's function that lists the line settings. The caller passes the address of
// a shared pointer, which receives a newly made list. The function travels as a plain void
// pointer, so the compiler cannot check its signature against the one the caller uses; a change on
// either side must be made on both.
void ShotBaudRates(std::shared_ptr<std::list<std::wstring>> *out)
{
    *out = std::make_shared<std::list<std::wstring>>(
        std::list<std::wstring>{L"1048576,n,8,1", L"115200,n,8,1", L"57600,n,8,1", L"19200,n,8,1", L"9600,n,8,1"});
}

// The supported model is handed to the dialog's constructor, so this test needs no master reply of
// its own. The port, setting and system id are filled in before the model is chosen and its
// information text built.
TEST_F(DeviceDialogShot, LedDialogWithAModelChosen)
{
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    Open(0);
    SUPPORTED_MODEL model;
    model.model = L"P4-660";
    model.modeltype = L"LED-NOVA660";
    model.controlmode = L"KANDOR";
    model.width = 128;
    model.height = 64;
    CLEDConfigDlg led(*dlg, {model}, CUBE_CONFIG{});
    // Set before the dialog is shown. Only the name GetBaudRate is resolved; any other gets
    // nullptr.
    led.hostSymbol = [](const char *name) -> void * {
        return std::string(name) == "GetBaudRate" ? reinterpret_cast<void *>(&ShotBaudRates) : nullptr;
    };
    led.show();
    led.ChooseType(7);
    // The port is added by hand, so the picture does not depend on the serial ports of the machine
    // that runs the test.
    led.Combo(kLedCmbComPort)->addItem(QStringLiteral("COM3"));
    led.Combo(kLedCmbComPort)->setCurrentIndex(0);
    led.Combo(kLedCmbSetting)->setCurrentText(QStringLiteral("115200,n,8,1"));
    led.Edit(kLedEdSysId)->setText(QStringLiteral("7"));
    led.Combo(kLedCmbModel)->setCurrentIndex(0);
    led.OnModelChanged();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = led.grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/led_dialog.png")));
    auto rect = [&](QWidget *w) { return QRect(w->mapTo(&led, QPoint()), w->size()); };
    // The search gives no object name, so it returns the first plain-text edit among the dialog's
    // children.
    auto *info = led.findChild<QPlainTextEdit *>();
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->toPlainText().isEmpty());
    EXPECT_GT(Colours(shot, rect(info)), 8) << "the information text drawn";
    EXPECT_GT(Colours(shot, rect(led.Combo(kLedCmbModel))), 8) << "the chosen model drawn";
    EXPECT_GT(Colours(shot, rect(led.Combo(kLedCmbComPort))), 8) << "the serial port drawn";
}

// Fills the list directly from a processor, without the wall dialog. The processor is declared
// before the window and so is destroyed after it, which keeps the raw pointer passed to Fill valid
// for the window's whole life.
TEST_F(DeviceDialogShot, DisplayDeviceListWithItsFiveColumns)
{
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    auto p = Processor(L"RT_PROCESSOR.p1", L"ORV 600T", L"127.0.0.1", 2, 2);
    p->strsysid = L"S0";
    p->display = {Output(1, 1, 0, L"10.0.0.12"), Output(2, 0, 0, L"10.0.0.11"), Output(3, 0, 1, L"10.0.0.13")};
    CProDisplayDevDlg devices(nullptr);
    devices.show();
    devices.Fill(p.get(), L"S0");
    ASSERT_EQ(devices.List()->GetItemCount(), 3);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = devices.grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/display_devices.png")));
    QHeaderView *header = devices.List()->header();
    const QRect headerRect(header->mapTo(&devices, QPoint()), header->size());
    EXPECT_GT(Colours(shot, headerRect), 8) << "the header's five headings";
    // visualRect answers in the viewport's coordinates, which begin below the header. The corner
    // is therefore mapped from the viewport; mapping it from the list itself would shift the
    // rectangle up into the headings.
    const QRect firstRow = devices.List()->visualRect(devices.List()->model()->index(0, 1));
    const QRect rowRect(devices.List()->viewport()->mapTo(&devices, firstRow.topLeft()), firstRow.size());
    EXPECT_GT(Colours(shot, rowRect), 5) << "the first row's address";
    EXPECT_EQ(devices.List()->GetItemText(0, 1), L"10.0.0.11");
}

} // namespace devdlg_shots

namespace devdlg_shots {

// A real drag under Xvfb: xdotool drags the first row of "Display devices"
// onto the first cell with the X pointer (the platform's own drag and drop,
// not events sent to the canvas). The window opens clear of the devices
// table and of the cells' middles; the output is bound there; the screen
// with both windows is kept in wall_config_display_devices.png.
TEST_F(DeviceDialogShot, ARealDragOfAnOutputOntoACellBindsIt)
{
    // Both are needed: the X platform for a pointer that xdotool can move, and the program itself
    // on the path. Otherwise the test is skipped, not failed.
    if (QGuiApplication::platformName() != QStringLiteral("xcb") ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs X and xdotool";
    CProDisplayDevDlg *devices = OpenOutputsWindow();
    ASSERT_NE(devices, nullptr);
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    // As it opens, before any move: drawn, not black.
    {
        // Window 0 is the root window, so the picture shows what is really on the screen,
        // including how the two windows overlap; grabbing the widget would paint it afresh and
        // hide such faults.
        const QImage opened = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        ASSERT_TRUE(opened.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/wall_config_display_devices_opened.png")));
        const QRect header(devices->List()->header()->mapToGlobal(QPoint()), devices->List()->header()->size());
        EXPECT_GT(uitest::Colours(opened, header), 8) << "the headings drawn";
    }
    const QRect table(dlg->DeviceList()->mapToGlobal(QPoint()), dlg->DeviceList()->size());
    EXPECT_FALSE(devices->frameGeometry().intersects(table)) << "it opens clear of the devices table";
    // Two columns, as the wall was stored with 1 row and 2 columns.
    for (int column = 0; column < 2; ++column)
        EXPECT_FALSE(devices->frameGeometry().contains(
            dlg->Canvas()->mapToGlobal(dlg->Grid().CellRect(column, 0).center())))
            << "each cell's middle, where an output is dropped, stays in sight: " << column;
    const QRect row = devices->List()->visualRect(devices->List()->model()->index(0, 1));
    const QPoint from = devices->List()->viewport()->mapToGlobal(row.center());
    const QPoint to = dlg->Canvas()->mapToGlobal(dlg->Grid().CellRect(0, 0).center());
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(
        QString::fromUtf8(PLEXA_ARTIFACT_DIR "/wall_config_display_devices.png")));
    // Eight relative steps of a tenth of the way, then an absolute move to the target. From x 900
    // to 300 each step is -60, which ends at 420 before the jump to 300, so rounding in the
    // division does no harm. The small moves let the drag begin and be followed, and the two
    // dashes keep a negative step from being read as an option.
    const QString script =
        QStringLiteral("xdotool mousemove %1 %2; sleep 0.2; xdotool mousedown 1; sleep 0.2; "
                       "for i in 1 2 3 4 5 6 7 8; do xdotool mousemove_relative -- %3 %4; sleep 0.1; done; "
                       "xdotool mousemove %5 %6; sleep 0.3; xdotool mouseup 1")
            .arg(from.x()).arg(from.y()).arg((to.x() - from.x()) / 10).arg((to.y() - from.y()) / 10).arg(to.x()).arg(to.y());
    QProcess drag;
    // Started without waiting: the pointer events reach this very process, whose event loop must
    // keep running in SpinUntil to carry out the drag.
    drag.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    // True once slot 1 of the processor lies on cube 0,0, the cell that is the drop target. The
    // wall is read anew at each call, since the drop changes it while the test waits.
    const auto bound = [&] {
        for (const WALL_PROCESSOR &e : dlg->CurrentWall()->pro)
            for (const DISPLAY_OUTPUT &o : e.display)
                if (e.oid == L"RT_PROCESSOR.p1" && o.cube.x == 0 && o.cube.y == 0 && o.slot == 1)
                    return true;
        return false;
    };
    // Also waits for the script to end, so the button has been released before the screen is
    // grabbed again.
    EXPECT_TRUE(SpinUntil([&] { return bound() && drag.state() == QProcess::NotRunning; }, 15000));
    drag.waitForFinished(5000);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(
        QString::fromUtf8(PLEXA_ARTIFACT_DIR "/wall_config_output_bound.png")));
    dlg->close();
    EXPECT_FALSE(devices->isVisible()) << "the window of the outputs goes with the dialog";
}

// "Display devices" is drawn on the screen wherever it lies: wholly inside
// the wall dialog (as it opens, and moved back over the devices table) and
// reaching one pixel past the dialog's right edge. The screen is read
// whole (the root window's image, what a viewer of the display shows):
// `xwd -root` rebuilds the screen window by window and shows a window with
// a colour map of its own (Qt makes one) lying wholly inside another window
// of the same map all black, though the screen itself holds its pixels.
TEST_F(DeviceDialogShot, TheOutputsWindowIsDrawnInsideTheWallDialogAndPastItsEdge)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs X";
    CProDisplayDevDlg *devices = OpenOutputsWindow();
    ASSERT_NE(devices, nullptr);
    // The dialog's frame and the table are measured once; the places below are worked out from
    // them, so the wall dialog must stay where it is through the loop.
    const QRect wall = dlg->frameGeometry();
    const QRect table(dlg->DeviceList()->mapToGlobal(QPoint()), dlg->DeviceList()->size());
    struct Place {
        const char *name;
        QPoint topLeft;
        bool inside;
    };
    const QSize size = devices->frameGeometry().size();
    // QRect::right() is left + width - 1. With the wall's right at 1199 and a window 400 wide, the
    // second place starts at 1199 + 2 - 400 = 801 and ends at 1200, one pixel outside. The third
    // starts at 799 at the furthest and ends at 1198, still inside.
    const Place places[] = {
        {"as it opens (beside the dialog, as far left as the screen lets it)", devices->frameGeometry().topLeft(),
         false},
        {"one pixel past the right edge", QPoint(wall.right() + 2 - size.width(), wall.top() + 60), false},
        {"back over the devices table",
         QPoint(std::min(table.left(), wall.right() - size.width()), wall.top() + 40), true},
    };
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    int n = 0;
    for (const Place &place : places) {
        SCOPED_TRACE(place.name);
        devices->move(place.topLeft);
        // Under X a move takes effect only when the server and window manager have handled it, so
        // the position is awaited before anything is measured or grabbed.
        ASSERT_TRUE(SpinUntil([&] { return devices->frameGeometry().topLeft() == place.topLeft; }));
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QRect at = devices->frameGeometry();
        // Confirms that the place really is of the kind it is listed as, so a wrongly computed
        // position cannot pass as a drawing check.
        EXPECT_EQ(wall.contains(at), place.inside);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        ASSERT_TRUE(screen.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/wall_config_display_devices_placed_") +
                                QString::number(++n) + QStringLiteral(".png")));
        // The skin's dialog is dark grey, never black: black pixels are few.
        const int drawn = uitest::InkPixels(screen, at, qRgb(0, 0, 0), 6);
        // Multiplied before dividing, because 95 / 100 alone is 0 in integers. A 400x300 window
        // has 120000 pixels, so more than 114000 must differ from black.
        EXPECT_GT(drawn, at.width() * at.height() * 95 / 100) << "the window's pixels are not black";
        const QRect header(devices->List()->header()->mapToGlobal(QPoint()), devices->List()->header()->size());
        EXPECT_GT(Colours(screen, header), 8) << "the headings drawn";
        // Column 2 holds the output's place. Its rectangle is mapped through the viewport to the
        // screen, as the image is that of the whole screen.
        const QRect row = devices->List()->visualRect(devices->List()->model()->index(0, 2));
        const QRect rowOnScreen(devices->List()->viewport()->mapToGlobal(row.topLeft()), row.size());
        EXPECT_GT(Colours(screen, rowOnScreen), 3) << "the first row's place drawn";
    }
}

} // namespace devdlg_shots
