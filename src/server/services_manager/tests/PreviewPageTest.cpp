// The preview page against a settings folder of the test: the offered
// models, the decoder cards' enabled state, the ranges of the three ports and
// the address forms.
#include "PageFixture.h"

#include "pages/PreviewPage.h"

#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInputs.h>

using namespace svcmgr;
using namespace svcmgr::test;

namespace {
// Each test writes the settings file first and then opens a page on it, since the page reads its
// values when it is initialised.
class PreviewPageTest : public PageFixture {
protected:
    void Settings(const std::string &devices, const std::string &model, const std::string &cardIp = "10.1.2.3")
    {
        // The model item carries two things: its value is the stored choice and its device list is
        // what the page may offer. The ports and addresses all differ, so a value saved under the
        // wrong key shows up in the checks.
        PutSettings("<item oid=\"PREVIEW_SRV_PORT\" value=\"6060\"/>"
                    "<item oid=\"PREVIEW_PROC_MODEL\" value=\"" + model + "\"><device>" + devices + "</device></item>"
                    "<item oid=\"PREVIEW_CARD_IP\" value=\"" + cardIp + "\"/>"
                    "<item oid=\"PREVIEW_CARD_PORT\" value=\"7070\"/>"
                    "<item oid=\"DECODER_CARD_IP1\" value=\"10.0.0.1\"/>"
                    "<item oid=\"DECODER_CARD_IP2\" value=\"0.0.0.0\"/>"
                    "<item oid=\"DECODER_CARD_PORT\" value=\"5000\"/>");
    }
    // Keeps the order and the spelling of the words: "q.series" becomes an item element with that
    // value. No words give an empty list.
    static std::string Devices(std::initializer_list<const char *> words)
    {
        std::string out;
        for (const char *w : words)
            out += std::string("<item value=\"") + w + "\"/>";
        return out;
    }
    std::unique_ptr<CPreviewSvrMgrPage> Open()
    {
        auto page = std::make_unique<CPreviewSvrMgrPage>(nullptr);
        // Called directly because the page is used without being shown; this is what fills the
        // controls from the file.
        page->OnInitDialog();
        return page;
    }
    static std::vector<QString> Listed(CPreviewSvrMgrPage &p)
    {
        std::vector<QString> out;
        for (int i = 0; i < p.ModelList()->count(); ++i)
            out.push_back(p.ModelList()->itemText(i));
        return out;
    }
    static bool DecodersEnabled(CPreviewSvrMgrPage &p)
    {
        // The two addresses and the port have to be switched together. A mismatch is reported
        // here, and one of the three then speaks for all.
        const bool a = p.DecoderIp(0)->isEnabled(), b = p.DecoderIp(1)->isEnabled(), c = p.DecoderPortEdit()->isEnabled();
        EXPECT_EQ(a, b);
        EXPECT_EQ(a, c);
        return a;
    }
    static void Choose(CPreviewSvrMgrPage &p, const QString &text)
    {
        // findText() gives -1 for a text that is not listed, and setting -1 clears the selection,
        // so a mistyped name would choose nothing without an error.
        p.ModelList()->setCurrentIndex(p.ModelList()->findText(text));
        p.UpdateDecoderControls(); // what the selection change runs
    }
};
} // namespace

TEST_F(PreviewPageTest, TheOfferedModelsComeFromTheDeviceListExactly)
{
    // Words are matched exactly, case included. In the second row "ORV.600T" adds no entry next to
    // "orv.600t"; in the fourth the stored "ORV.600T" matches no offered word, so nothing is
    // selected. The third row shows that the list keeps the file's order.
    const struct {
        std::string devices;
        std::string stored;
        std::vector<QString> listed;
        QString selected;
    } cases[] = {
        {Devices({"orv.300n", "q.series"}), "orv.600t", {"ORV 300N", "Q Series"}, ""},
        {Devices({"orv.600t", "ORV.600T", "orv.300n"}), "orv.300n", {"ORV 600T", "ORV 300N"}, "ORV 300N"},
        {Devices({"q.series", "orv.600t"}), "orv.600t", {"Q Series", "ORV 600T"}, "ORV 600T"},
        {Devices({"orv.600t"}), "ORV.600T", {"ORV 600T"}, ""},
        {"", "orv.600t", {}, ""},
    };
    for (const auto &c : cases) {
        Settings(c.devices, c.stored);
        auto page = Open();
        EXPECT_EQ(Listed(*page), c.listed) << c.devices;
        EXPECT_EQ(page->ModelList()->currentText(), c.selected) << c.devices;
        // The decoder cards are usable for the one model only, so with nothing selected they are
        // off as well.
        EXPECT_EQ(DecodersEnabled(*page), c.selected == "ORV 600T") << c.devices;
    }
}

TEST_F(PreviewPageTest, WithNothingSelectedSaveKeepsTheStoredModel)
{
    Settings(Devices({"orv.300n", "q.series"}), "orv.600t");
    auto page = Open();
    // The stored model is not among the offered ones, so the list has no selection. Saving must
    // not overwrite the stored word with an empty one, nor ask anything.
    page->OnBtnSave();
    EXPECT_EQ(Value(L"PREVIEW_PROC_MODEL"), L"orv.600t");
    EXPECT_TRUE(asked_.empty());
}

TEST_F(PreviewPageTest, TheDecoderCardsFollowTheModelAndAreSavedEitherWay)
{
    Settings(Devices({"orv.600t", "orv.300n", "q.series"}), "orv.600t");
    auto page = Open();
    EXPECT_TRUE(DecodersEnabled(*page));
    Choose(*page, "ORV 300N");
    EXPECT_FALSE(DecodersEnabled(*page));
    Choose(*page, "Q Series");
    EXPECT_FALSE(DecodersEnabled(*page));
    // These fields are disabled while Q Series is chosen, yet the save below writes them:
    // switching the model must not lose the decoder settings.
    page->DecoderPortEdit()->setText("0801");
    page->DecoderIp(0)->SetAddress(127, 0, 0, 5);
    page->OnBtnSave();
    EXPECT_EQ(Value(L"PREVIEW_PROC_MODEL"), L"q.series");
    EXPECT_EQ(Value(L"DECODER_CARD_PORT"), L"0801"); // as typed
    EXPECT_EQ(Value(L"DECODER_CARD_IP1"), L"127.0.0.5");
    // Cancel brings the stored model back, and with it the decoder cards.
    Settings(Devices({"orv.600t", "orv.300n", "q.series"}), "orv.600t");
    // The save above stored q.series, so the file was put back to orv.600t under the open page.
    // The list still says Q Series; only reading the file again can bring the other model back.
    Choose(*page, "Q Series");
    page->OnBtnCancel();
    EXPECT_EQ(page->ModelList()->currentText(), "ORV 600T");
    EXPECT_TRUE(DecodersEnabled(*page));
}

TEST_F(PreviewPageTest, EachPortHasItsRangeAndOneMessageCoversThemAll)
{
    // The service and card ports accept 1025 to 65535, the decoder port starts at 801. Each field
    // is judged alone: in the fourth row 70000 is refused and 6060 stays, while 7071 and 900 are
    // stored. "0080" is 80 and refused, "0801" is accepted and keeps its zero.
    const struct {
        const char *port, *cardPort, *decoderPort;
        const wchar_t *portStored, *cardStored, *decoderStored;
        bool warned;
    } cases[] = {
        {"1025", "65535", "801", L"1025", L"65535", L"801", false},
        {"65535", "1025", "0801", L"65535", L"1025", L"0801", false},
        {"1024", "7071", "800", L"6060", L"7071", L"5000", true},
        {"70000", "7071", "900", L"6060", L"7071", L"900", true},
        {"6061", "1024", "0080", L"6061", L"7070", L"5000", true},
        {"", "", "", L"6060", L"7070", L"5000", true},
    };
    for (const auto &c : cases) {
        Settings(Devices({"orv.600t"}), "orv.600t");
        auto page = Open();
        // Cleared after opening, so that only messages of the save are counted: one at most, even
        // when all three ports are refused.
        asked_.clear();
        page->PortEdit()->setText(c.port);
        page->CardPortEdit()->setText(c.cardPort);
        page->DecoderPortEdit()->setText(c.decoderPort);
        page->CardIp()->SetAddress(127, 0, 0, 9);
        page->OnBtnSave();
        EXPECT_EQ(Value(L"PREVIEW_SRV_PORT"), c.portStored) << c.port;
        EXPECT_EQ(Value(L"PREVIEW_CARD_PORT"), c.cardStored) << c.cardPort;
        EXPECT_EQ(Value(L"DECODER_CARD_PORT"), c.decoderStored) << c.decoderPort;
        EXPECT_EQ(Value(L"PREVIEW_CARD_IP"), L"127.0.0.9") << c.port; // written whatever the ports
        EXPECT_EQ(asked_.size(), c.warned ? 1u : 0u) << c.port;
        // The size check above does not end the test when it fails, so the list is tested again
        // before its first entry is used.
        if (c.warned && !asked_.empty()) {
            EXPECT_EQ(asked_[0].text, Text(L"IDC_STR_PORT_UNREASONABLE"));
            EXPECT_EQ(asked_[0].caption, L"Information");
        }
    }
}

TEST_F(PreviewPageTest, AddressForms)
{
    const struct {
        const char *stored;
        std::wstring shown;
    } cases[] = {{"10.1.2.3", L"10.1.2.3"}, {"", L"255.255.255.255"}, {"not an address", L"255.255.255.255"},
                 {"1.2.3", L"255.255.255.255"}, {"300.1.1.1", L"255.255.255.255"}};
    for (const auto &c : cases) {
        Settings(Devices({"orv.600t"}), "orv.600t", c.stored);
        auto page = Open();
        EXPECT_EQ(CPreviewSvrMgrPage::AddressText(page->CardIp()), c.shown) << c.stored;
    }
    Settings(Devices({"orv.600t"}), "orv.600t");
    auto page = Open();
    page->CardIp()->ClearAddress();
    page->OnBtnSave();
    EXPECT_EQ(Value(L"PREVIEW_CARD_IP"), L"0.0.0.0");
}

// A save whose settings file cannot be written says so and why, once.
TEST_F(PreviewPageTest, ASaveThatCannotWriteItsFileSaysWhichAndWhy)
{
    auto page = Open();
    // The page is opened first, so that only the save meets the unwritable file. A fatal failure
    // inside a helper merely leaves the helper; the macro makes it end the test too.
    ASSERT_NO_FATAL_FAILURE(MakeUnwritable(dir_ / "ServiceMgrConfig.xml"));
    asked_.clear();
    page->OnBtnSave();
    ExpectSaveFailedFor(dir_ / "ServiceMgrConfig.xml");
}
