// Device credentials inside texts: a URL's user information and the
// credential settings of a control string are found, masked, and put back
// from the stored text when a client sends the mask; the record writers mask
// them (control strings and extra values) while a ScopedSecretMask lives,
// and a ScopedSecretReveal lifts that.
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <gtest/gtest.h>

TEST(SecretText, CredentialsAreFoundMaskedAndKept)
{
    const struct {
        const wchar_t *text;
        const wchar_t *masked;
        bool holds;
    } cases[] = {
        {L"rtsp://viewer:pw1@10.0.0.5:554/ch1", L"rtsp://******@10.0.0.5:554/ch1", true},
        {L"rtsp://10.0.0.5:554/ch1", L"rtsp://10.0.0.5:554/ch1", false},
        {L"Q Series://127.0.0.1:80/SysId=1&Username=u&Password=p", L"Q Series://127.0.0.1:80/SysId=1&Username=******&Password=******",
         true},
        {L"ORV 620T://h:1/x=1/password=s3/Y=2", L"ORV 620T://h:1/x=1/password=******/Y=2", true},
        {L"ORV 600T://h:1/Password=&SysId=2", L"ORV 600T://h:1/Password=&SysId=2", false}, // empty: nothing to hide
        {L"http://h/api?user=a&pwd=b&q=1", L"http://h/api?user=******&pwd=******&q=1", true},
        {L"127.0.0.1:1020", L"127.0.0.1:1020", false},
        {L"rtsp://u:p&x=1@h/", L"rtsp://******@h/", true}, // the authority's '&' is the password's
        {L"MODEL://h/Passwordless=1", L"MODEL://h/Passwordless=1", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MaskTextSecrets(c.text), c.masked) << c.text;
        EXPECT_EQ(TextHoldsSecret(c.text), c.holds) << c.text;
        EXPECT_FALSE(TextHoldsSecret(c.masked)) << c.masked;
        EXPECT_EQ(TextHoldsMaskedSecret(c.masked), c.holds) << c.masked;
        // The mask sent back gives the stored credentials again.
        EXPECT_EQ(KeepStoredTextSecrets(c.masked, c.text), c.text) << c.text;
    }
    // A changed host with the mask keeps the stored user information; a new
    // password replaces the stored one; no stored credential: empty.
    EXPECT_EQ(KeepStoredTextSecrets(L"rtsp://******@10.0.0.6/ch2", L"rtsp://viewer:pw1@10.0.0.5/ch1"),
              L"rtsp://viewer:pw1@10.0.0.6/ch2");
    EXPECT_EQ(KeepStoredTextSecrets(L"M://h/Username=******&Password=new", L"M://h/Username=u&Password=old"),
              L"M://h/Username=u&Password=new");
    EXPECT_EQ(KeepStoredTextSecrets(L"M://h/Password=******", L"M://h/SysId=1"), L"M://h/Password=");
    EXPECT_EQ(MaskedExtraValue(L"passwd", L"x"), SecretMask());
    EXPECT_EQ(MaskedExtraValue(L"url", L"rtsp://a:b@h/"), L"rtsp://******@h/");
    EXPECT_EQ(MaskedExtraValue(L"url", L""), L"");
}

TEST(SecretText, WritersMaskUnlessRevealed)
{
    PROCESSOR_RESOURCE p;
    p.type = RT_PROCESSOR;
    p.oid = L"RT_PROCESSOR.p";
    p.ctrlstring = L"Q Series://127.0.0.1:80/Username=u&Password=top-secret";
    p.extra[L"url"] = L"rtsp://cam:cam-secret@h/";
    p.extra[L"Password"] = L"extra-secret";
    auto write = [&] {
        pugi::xml_document doc;
        xml_write_resource_record(doc.append_child("item"), true, RT_PROCESSOR, p);
        return SaveToUtf8(doc);
    };
    const std::string clear = write();
    EXPECT_NE(clear.find("top-secret"), std::string::npos) << clear;
    {
        ScopedSecretMask mask;
        const std::string masked = write();
        for (const char *secret : {"top-secret", "cam-secret", "extra-secret"})
            EXPECT_EQ(masked.find(secret), std::string::npos) << secret << " in " << masked;
        EXPECT_NE(masked.find("Password=******"), std::string::npos) << masked;
        ScopedSecretReveal reveal;
        EXPECT_EQ(write(), clear);
    }
}
