// The property sheets of signals and devices under a real window manager:
// the result window of a request the master refuses while a sheet is up is
// mapped above the sheet, where the operator sees it, and not below the main
// window (a result window without an owner was once mapped there and closed
// unseen). One case per road to a result window: a refused add of a signal,
// a refused change of a display device, a model description the master
// could not give. Skipped without openbox or an X display (the program's
// _wm ctest entry has both).
#include "SheetFixture.h"
#include "WmStacking.h"

#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace commontip;

namespace {

// The sheet fixture whose master also refuses the model descriptions while
// `descriptionStatus` is set.
class SheetResultWindows : public SheetOnFakeMaster {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SheetOnFakeMaster::SetUp());
        master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0x2002) {
                std::lock_guard<std::mutex> g(lock);
                if (descriptionStatus != 0)
                    return fake::Reply(descriptionStatus);
            }
            return Answer(r);
        });
    }
    // A sheet shown modal, as the export's exec() shows it, its first
    // requests answered.
    CDevResSheet *OpenModal(const std::shared_ptr<TVK_RESOURCE> &record, int mode)
    {
        sheets.push_back(std::make_unique<CDevResSheet>(record, mode));
        CDevResSheet *s = sheets.back().get();
        s->setWindowModality(Qt::ApplicationModal);
        s->show();
        EXPECT_TRUE(Idle(s));
        return s;
    }
    void Set(std::uint64_t &field, std::uint64_t value)
    {
        std::lock_guard<std::mutex> g(lock);
        field = value;
    }

    std::uint64_t descriptionStatus = 0;
};

TEST_F(SheetResultWindows, UnderAWindowManagerEachSheetsResultWindowIsAboveIt)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    const std::uint64_t refused = (0x10001ull << 32) | 0x2013;
    models[L"RT_SIGNAL"] = {L"@DRGB"};
    descriptions[L"RT_SIGNAL"][L"common"] = Desc({});
    models[L"RT_MDEVICE"] = {L"LCD", L"LED"};
    descriptions[L"RT_MDEVICE"][L"common"] = Desc({{L"Inputs", L"1"}});
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));

    struct Case {
        const char *name;
        std::function<CDevResSheet *()> open; // shown modal
        std::function<void(CDevResSheet *)> act;
    };
    const Case cases[] = {
        {"signal_sheet_refused_add",
         [&] {
             CDevResSheet *s = OpenModal(NewRecord(RT_SIGNAL), kModeAdd);
             s->BasicPage().NameEdit()->setText(QStringLiteral("Camera"));
             return s;
         },
         [&](CDevResSheet *s) {
             Set(commitStatus, refused);
             s->OnBtnNext(); // its only page: Finish
         }},
        {"device_sheet_refused_change",
         [&] {
             auto device = Device(RT_MDEVICE, L"D1", L"LCD", 7);
             device->inportcount = 1;
             CDevResSheet *s = OpenModal(device, kModeModify);
             s->BasicPage().NameEdit()->setText(QStringLiteral("D2"));
             s->OnBtnNext();
             EXPECT_TRUE(Idle(s));
             return s;
         },
         [&](CDevResSheet *s) {
             Set(commitStatus, refused);
             s->OnBtnNext(); // Finish
         }},
        {"device_sheet_refused_description", [&] { return OpenModal(NewRecord(RT_MDEVICE), kModeAdd); },
         [&](CDevResSheet *s) {
             Set(descriptionStatus, refused);
             CSUIComboBox *model = s->BasicPage().ModelCombo();
             model->setCurrentIndex(model->findText(QStringLiteral("LED")));
             s->BasicPage().OnCbnSelchangeModel();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CDevResSheet *s = c.open();
        uitest::ExpectResultWindowAbove<CErrorDlg>(
            s, &mainWindow, [&] { c.act(s); }, QString::fromLatin1(c.name) + QStringLiteral(".png"));
        EXPECT_TRUE(Idle(s));
        EXPECT_TRUE(s->isVisible()) << "a refusal keeps the sheet open";
        Set(commitStatus, 0);
        Set(descriptionStatus, 0);
        sheets.clear();
    }
}

} // namespace
