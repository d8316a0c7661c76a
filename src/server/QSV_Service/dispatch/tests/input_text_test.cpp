// The text guards of the request path: which characters XML cannot carry,
// and what a trace shows of a body that carries a password.
#include "debug_log.h"
#include "text_p.h"

#include <gtest/gtest.h>

using namespace qsv;

TEST(InputText, CharactersXmlForbidsAreFoundRawOrAsReferences)
{
    struct Case {
        std::u16string text;
        bool forbidden;
    } cases[] = {
        {u"<a>plain</a>", false},
        {u"tab\t lf\n cr\r", false},
        {u"&#9;&#10;&#13;&#x41;&#xD7FF;&#xE000;&#x10FFFF;", false},
        {u"&amp;#1; &#; &#x; &#12 no semicolon", false},
        {std::u16string(u"a") + char16_t(0xD83D) + char16_t(0xDE00), false}, // a surrogate pair
        {u"&#1;", true},
        {u"&#0;", true},
        {u"&#x1f;", true},
        {u"&#X1F;", false}, // not a reference: "&#X" is no hex mark
        {u"&#xFFFE;", true},
        {u"&#xD800;", true},
        {u"&#1114112;", true}, // beyond U+10FFFF
        {u"&#99999999999999999999;", true},
        {std::u16string(u"a") + char16_t(0x1) + u"b", true},
        {std::u16string(u"a") + char16_t(0xFFFF), true},
        {std::u16string(u"a") + char16_t(0xD800) + u"b", true}, // a lone surrogate
        {std::u16string(u"a") + char16_t(0xDC00), true},
    };
    for (const auto &k : cases)
        EXPECT_EQ(HoldsForbiddenXmlChar(k.text), k.forbidden) << ToUtf8(FromUtf16(k.text));
}

TEST(InputText, TracesMaskEveryPasswordForm)
{
    struct Case {
        const wchar_t *body;
        const wchar_t *secret;
    } cases[] = {
        {L"<request><record><item oid=\"RT_USER.a\"><password>hunter2</password></item></record></request>",
         L"hunter2"},
        {L"<request><PassWd>hunter2</PassWd></request>", L"hunter2"},
        {L"<request><pwd>hunter2</pwd></request>", L"hunter2"},
        {L"<request><item password=\"hunter2\" name=\"x\"/></request>", L"hunter2"},
        {L"<request><extra><item><first>passwd</first><second>hunter2</second></item></extra></request>", L"hunter2"},
        {L"<request><password><b>hunter2</b></password></request>", L"hunter2"},
        {L"not xml <password>hunter2", L"hunter2"},
        // Settings joined by ';', as a database connection string holds them.
        {L"<request><ctrlstring>Server=db;Uid=ops; Password=hunter2;Port=1</ctrlstring></request>", L"hunter2"},
        {L"<request><item ctrlstring=\"Server=db;PWD=hunter2\"/></request>", L"hunter2"},
    };
    for (const auto &k : cases) {
        const std::wstring shown = MaskSecrets(k.body);
        EXPECT_EQ(shown.find(k.secret), std::wstring::npos) << ToUtf8(shown);
    }
    // What carries no password is shown as it is.
    EXPECT_NE(MaskSecrets(L"<request><name>cam</name></request>").find(L"cam"), std::wstring::npos);
    EXPECT_EQ(MaskSecrets(L"plain text"), L"plain text");
    const std::wstring joined = MaskSecrets(L"<request><c>Server=db;Password=hunter2;Port=1</c></request>");
    EXPECT_NE(joined.find(L"Server=db;Password=***;Port=1"), std::wstring::npos) << ToUtf8(joined);
}
