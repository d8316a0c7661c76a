// The plug-in's own message boxes, shown for real: a question is captioned
// "Confirm", a notice "Information".
#include "DvsTestSupport.h"

#include "dialogs/DlgOnOff.h"
#include "dialogs/DlgPDX.h"
#include "pane/CodecBoxDlg.h"

#include <MsgBoxCapture.h>

#include <gtest/gtest.h>

using namespace dvstest;
using namespace dvsplugin;

namespace {

// Real message boxes are opened through the pane's and dialogs' replaceable functions, left at
// their defaults, and a capture helper answers each one. A table pairs an opener with the button
// to press and the caption and text expected, and one loop checks the rows.
class DvsBoxCaptions : public DvsFixture {};

TEST_F(DvsBoxCaptions, QuestionsAreCaptionedConfirmAndNoticesInformation)
{
    CCodecBoxDlg pane;
    CDlgOnOff onOff(Box(L"RT_DVS.box1", L"Box 1"));
    CDlgPDX boxDialog(Box(L"RT_DVS.box1", L"Box 1"));
    struct Case {
        const char *what;
        std::function<void()> open;
        int button;
        const wchar_t *caption, *text;
    };
    // The lambdas hold the pane and both dialogs by reference, so those must outlive the loop. The
    // two notices of the switch dialog pass different second keys, yet both must be captioned
    // "Information".
    const Case cases[] = {
        {"the pane's deletion question", [&] { (void)pane.askDelete(nullptr); }, CMsgBoxDlg::kNo, L"Confirm",
         L"IDS_STR_DELETESELECTED"},
        {"the switch dialog's question", [&] { (void)onOff.ask(L"IDS_STR_EMPTY_WEEK"); }, CMsgBoxDlg::kCancel,
         L"Confirm", L"IDS_STR_EMPTY_WEEK"},
        {"the switch dialog's refusal", [&] { onOff.tell(L"IDS_STR_EMPTY_WEEK", L"IDS_STR_ASK"); }, CMsgBoxDlg::kOk,
         L"Information", L"IDS_STR_EMPTY_WEEK"},
        {"the switch dialog's success", [&] { onOff.tell(L"IDS_STR_TIMED_ON_SET_SUCCEED", L"IDS_STR_TIPS"); },
         CMsgBoxDlg::kOk, L"Information", L"IDS_STR_TIMED_ON_SET_SUCCEED"},
        {"the box dialog's refusal", [&] { boxDialog.warn(L"IDS_STR_EMPTY_WEEK"); }, CMsgBoxDlg::kOk, L"Information",
         L"IDS_STR_EMPTY_WEEK"},
    };
    for (const Case &c : cases) {
        const uitest::SeenBox seen = uitest::NextBox(c.open, c.button);
        // Without a box there is nothing to compare, so the test stops here.
        ASSERT_TRUE(seen.shown) << c.what;
        EXPECT_EQ(seen.caption, c.caption) << c.what;
        EXPECT_EQ(seen.text, Text(c.text)) << c.what;
    }
}

} // namespace
