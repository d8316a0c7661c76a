// Device credentials inside texts: a URL's user information and the
// credential settings of a control string are found, masked, and put back
// from the stored text when a client sends the mask; the record writers mask
// them (control strings and extra values) while a ScopedSecretMask lives,
// and a ScopedSecretReveal lifts that.
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ConnectValues.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <cwctype>

#include <functional>

TEST(SecretText, CredentialsAreFoundMaskedAndKept)
{
    const struct {
        const wchar_t *text;
        const wchar_t *masked;
        bool holds;
    } cases[] = {
        {L"rtsp://viewer:pw1@10.0.0.5:554/ch1", L"rtsp://******@10.0.0.5:554/ch1", true},
        {L"rtsp://10.0.0.5:554/ch1", L"rtsp://10.0.0.5:554/ch1", false},
        {L"Q Series://127.0.0.1:80/SysId=1&Username=u&Password=p",
         L"Q Series://127.0.0.1:80/SysId=1&Username=******&Password=******", true},
        {L"ORV 620T://h:1/x=1/password=s3/Y=2", L"ORV 620T://h:1/x=1/password=******/Y=2", true},
        {L"ORV 600T://h:1/Password=&SysId=2", L"ORV 600T://h:1/Password=&SysId=2", false}, // empty: nothing to hide
        {L"http://h/api?user=a&pwd=b&q=1", L"http://h/api?user=******&pwd=******&q=1", true},
        {L"127.0.0.1:1020", L"127.0.0.1:1020", false},
        {L"rtsp://u:p&x=1@h/", L"rtsp://******@h/", true}, // the authority's '&' is the password's
        {L"MODEL://h/Passwordless=1", L"MODEL://h/Passwordless=1", false},
        // Settings right after the port.
        {L"Q Series://127.0.0.1:80&Username=u&Password=p", L"Q Series://127.0.0.1:80&Username=******&Password=******",
         true},
        {L"MODEL://h:1&Password=p@ss&SysId=2", L"MODEL://h:1&Password=******&SysId=2", true},
        {L"MODEL://op:pw@h:1&Password=p", L"MODEL://******@h:1&Password=******", true},
        {L"MODEL://h:1&SysId=2", L"MODEL://h:1&SysId=2", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MaskTextSecrets(c.text), c.masked) << c.text;
        EXPECT_EQ(TextHoldsSecret(c.text), c.holds) << c.text;
        EXPECT_FALSE(TextHoldsSecret(c.masked)) << c.masked;
        EXPECT_EQ(TextHoldsMaskedSecret(c.masked), c.holds) << c.masked;
        // The mask sent back gives the stored credentials again.
        EXPECT_EQ(KeepStoredTextSecrets(c.masked, c.text), c.text) << c.text;
    }
    // A changed host with the mask does not take the stored user
    // information along; a new password replaces the stored one; no stored
    // credential: empty.
    EXPECT_EQ(KeepStoredTextSecrets(L"rtsp://******@10.0.0.6/ch2", L"rtsp://viewer:pw1@10.0.0.5/ch1"),
              L"rtsp://@10.0.0.6/ch2");
    EXPECT_EQ(KeepStoredTextSecrets(L"M://h/Username=******&Password=new", L"M://h/Username=u&Password=old"),
              L"M://h/Username=u&Password=new");
    EXPECT_EQ(KeepStoredTextSecrets(L"M://h:2&Username=******&Password=******", L"M://h:1&Username=u&Password=old"),
              L"M://h:2&Username=&Password=");
    EXPECT_EQ(KeepStoredTextSecrets(L"M://h/Password=******", L"M://h/SysId=1"), L"M://h/Password=");
    EXPECT_EQ(MaskedExtraValue(L"passwd", L"x"), SecretMask());
    EXPECT_EQ(MaskedExtraValue(L"url", L"rtsp://a:b@h/"), L"rtsp://******@h/");
    EXPECT_EQ(MaskedExtraValue(L"url", L""), L"");
}

// A password's key is found in any letter case; a value that holds nothing
// to mask is written as it is, without a copy.
TEST(SecretText, PasswordKeysInAnyCaseAndValuesWithNothingToMask)
{
    const struct {
        const wchar_t *key;
        bool secret;
    } keys[] = {{L"password", true}, {L"PASSWORD", true}, {L"PassWord", true}, {L"passwd", true},
                {L"PASSWD", true},   {L"passwdx", false}, {L"pass", false},     {L"HostIp", false},
                {L"Port", false},    {L"", false},        {L"pa\u00DFword", false}};
    for (const auto &k : keys)
        EXPECT_EQ(IsDeviceSecretKey(k.key), k.secret) << std::string(k.key, k.key + wcslen(k.key));
    const struct {
        const wchar_t *key, *value, *written;
        bool same; // the value itself
    } values[] = {
        {L"HostIp", L"127.0.0.1", L"127.0.0.1", true},
        {L"url", L"rtsp://10.0.0.5:554/ch1", L"rtsp://10.0.0.5:554/ch1", true},
        {L"url", L"rtsp://a:b@h/", L"rtsp://******@h/", false},
        {L"cfg", L"x=1&Password=p", L"x=1&Password=******", false},
        {L"Password", L"secret", L"******", false},
        {L"Password", L"", L"", true},
    };
    for (const auto &v : values) {
        const std::wstring key = v.key, value = v.value;
        std::wstring masked;
        const std::wstring &written = MaskedExtraValue(key, value, masked);
        EXPECT_EQ(written, v.written) << std::string(v.value, v.value + wcslen(v.value));
        EXPECT_EQ(&written == &value, v.same) << std::string(v.value, v.value + wcslen(v.value));
        EXPECT_EQ(MaskedExtraValue(key, value), v.written);
    }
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

// A masked credential stays where it was stored: it is kept when nothing but
// the credentials of the text changed, and a text that would take a stored
// credential to another scheme, host, port, path or setting is told apart.
TEST(SecretText, AMaskedCredentialIsKeptOnlyForItsStoredAddress)
{
    const std::wstring stored = L"ORV 620T://127.0.0.1:8000/SysId=1&Username=wallctl&Password=pw";
    const struct {
        const wchar_t *sent;
        bool stays;
    } cases[] = {
        {L"ORV 620T://127.0.0.1:8000/SysId=1&Username=******&Password=******", true},
        {L"ORV 620T://127.0.0.1:8000/SysId=1&Username=wallctl&Password=******", true},
        {L"ORV 620T://127.0.0.1:8000/SysId=1&Username=******&Password=typed", true},
        {L"ORV 620T://127.0.0.1:8001/SysId=1&Username=******&Password=******", false}, // the port
        {L"ORV 620T://127.0.0.2:8000/SysId=1&Username=******&Password=******", false}, // the host
        {L"Q Series://127.0.0.1:8000/SysId=1&Username=******&Password=******", false}, // the scheme
        {L"ORV 620T://127.0.0.1:8000/SysId=2&Username=******&Password=******", false}, // a setting
        {L"ORV 620T://127.0.0.1:8001/SysId=1&Username=******&Password=typed", false},  // the user name goes along
        // Typed anew, with no mask, it goes wherever the text says.
        {L"ORV 620T://127.0.0.9:1/SysId=1&Username=wallctl&Password=typed", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MaskedSecretsStayPut(c.sent, stored), c.stays) << c.sent;
        const std::wstring kept = KeepStoredTextSecrets(c.sent, stored);
        const bool maskedPassword = std::wstring(c.sent).find(L"Password=******") != std::wstring::npos;
        if (c.stays && maskedPassword) {
            EXPECT_NE(kept.find(L"Password=pw"), std::wstring::npos) << c.sent << " gave " << kept;
        } else if (!c.stays) {
            EXPECT_EQ(kept.find(L"Password=pw"), std::wstring::npos) << c.sent << " gave " << kept;
            EXPECT_EQ(kept.find(L"wallctl"), std::wstring::npos) << c.sent << " gave " << kept;
        }
    }
    EXPECT_EQ(KeepStoredTextSecrets(cases[0].sent, stored), stored);
    // Nothing stored to take: the mask goes nowhere.
    EXPECT_TRUE(MaskedSecretsStayPut(L"rtsp://******@10.0.0.6/", L"rtsp://10.0.0.5/"));
    EXPECT_TRUE(MaskedSecretsStayPut(L"rtsp://******@10.0.0.6/", L""));
    EXPECT_FALSE(MaskedSecretsStayPut(L"rtsp://******@10.0.0.6:554/ch1", L"rtsp://cam:pw@10.0.0.5:554/ch1"));
    EXPECT_FALSE(MaskedSecretsStayPut(L"M://h:2&Password=******", L"M://h:1&Password=pw"));
}

// The records: a control string (its own, a sub-system's), a URL among the
// extra values and a device password beside the host and port it is used
// with each name themselves when a masked credential would go elsewhere.
TEST(SecretText, ARecordNamesTheMaskedCredentialThatWouldMove)
{
    PROCESSOR_RESOURCE stored;
    stored.type = RT_PROCESSOR;
    stored.oid = L"RT_PROCESSOR.p";
    stored.ctrlstring = L"ORV 620T://127.0.0.1:8000&Username=u&Password=pw";
    stored.extra = {{L"Password", L"extra-pw"}, {L"url", L"rtsp://cam:cam-pw@10.0.0.5/ch1"}};
    DISPLAY_DEVICE system;
    system.strsysid = L"2";
    system.ctrlstring = L"ORV 620T://127.0.0.1:8002/Password=sys-pw";
    stored.lstdisplaydev.push_back(system);

    PROCESSOR_RESOURCE masked = stored;
    masked.ctrlstring = MaskTextSecrets(stored.ctrlstring);
    masked.extra = {{L"Password", L"******"}, {L"url", L"rtsp://******@10.0.0.5/ch1"}};
    masked.lstdisplaydev.front().ctrlstring = MaskTextSecrets(system.ctrlstring);
    EXPECT_EQ(MovedMaskedSecret(masked, &stored), L"");
    EXPECT_EQ(MovedMaskedSecret(masked, nullptr), L"") << "a new record takes nothing stored";

    const struct {
        const char *what;
        std::function<void(PROCESSOR_RESOURCE &)> change;
        const wchar_t *names;
    } cases[] = {
        {"the port of the control string",
         [](auto &p) { p.ctrlstring = L"ORV 620T://127.0.0.1:9&Username=******&Password=******"; }, L"ctrlstring"},
        {"a sub-system's host",
         [](auto &p) { p.lstdisplaydev.front().ctrlstring = L"ORV 620T://10.1.1.1:8002/Password=******"; },
         L"ctrlstring of sub-system 2"},
        {"the URL's host",
         [](auto &p) {
             p.extra[L"url"] = L"rtsp://******@10.0.0.6/ch1";
             p.extra[L"Password"] = L"typed"; // else the password beside it would go along
         },
         L"url"},
        {"the host beside the password", [](auto &p) { p.extra[L"HostIp"] = L"10.0.0.7"; }, L"Password"},
        {"the port beside the password", [](auto &p) { p.extra[L"Port"] = L"81"; }, L"Password"},
        {"the second address beside the password", [](auto &p) { p.extra[L"ProcSlaveIP"] = L"10.0.0.8"; },
         L"Password"},
        {"a new host with everything typed anew",
         [](auto &p) {
             p.ctrlstring = L"ORV 620T://127.0.0.9:1&Username=u&Password=typed";
             p.extra[L"Password"] = L"typed";
             p.extra[L"url"] = L"rtsp://cam:typed@10.0.0.9/ch1";
         },
         L""},
    };
    for (const auto &c : cases) {
        PROCESSOR_RESOURCE sent = masked;
        c.change(sent);
        EXPECT_EQ(MovedMaskedSecret(sent, &stored), c.names) << c.what;
    }
}

// A KVM box keeps its extra values under "extradata": its password there
// stays with the host and port beside it, and with its parent's address.
TEST(SecretText, AKvmBoxsPasswordStaysWithItsAddress)
{
    KVMBOX_DEVICE stored;
    stored.type = RT_KVMBOX;
    stored.oid = L"RT_KVMBOX.k";
    stored.extradata = {{L"HostIp", L"10.0.0.5"}, {L"Port", L"5900"}, {L"password", L"kvm-pw"}};
    ASSERT_EQ(ExtraValuesOf(stored), &stored.extradata);
    KVMBOX_DEVICE masked = stored;
    masked.extradata[L"password"] = L"******";
    EXPECT_EQ(MovedMaskedSecret(masked, &stored), L"");
    const struct {
        const wchar_t *key;
        const wchar_t *value;
    } moves[] = {{L"HostIp", L"127.0.0.1"}, {L"Port", L"5901"}, {L"KVMParentIP", L"10.0.0.9"}};
    for (const auto &m : moves) {
        KVMBOX_DEVICE sent = masked;
        sent.extradata[m.key] = m.value;
        EXPECT_EQ(MovedMaskedSecret(sent, &stored), L"password") << m.key;
        sent.extradata[L"password"] = L"typed";
        EXPECT_EQ(MovedMaskedSecret(sent, &stored), L"");
    }

    // An interface's password stays with the interface's address and the
    // box's; an interface the box did not have takes nothing stored.
    KVMBOX_INTERFACE port;
    port.interfaceType = 2;
    port.interfaceIndex = 1;
    port.extradata = {{L"HostIp", L"10.0.0.6"}, {L"passwd", L"port-pw"}};
    stored.interfaces = {port};
    masked = stored;
    masked.extradata[L"password"] = L"******";
    masked.interfaces.front().extradata[L"passwd"] = L"******";
    EXPECT_EQ(MovedMaskedSecret(masked, &stored), L"");
    KVMBOX_DEVICE sent = masked;
    sent.interfaces.front().extradata[L"HostIp"] = L"127.0.0.1";
    EXPECT_EQ(MovedMaskedSecret(sent, &stored), L"passwd of interface 2/1");
    sent = masked;
    sent.extradata[L"HostIp"] = L"127.0.0.1";
    sent.extradata[L"password"] = L"typed";
    EXPECT_EQ(MovedMaskedSecret(sent, &stored), L"passwd of interface 2/1");
    sent.interfaces.front().interfaceIndex = 2;
    EXPECT_EQ(StoredInterface(stored, sent.interfaces.front()), nullptr);
    EXPECT_EQ(MovedMaskedSecret(sent, &stored), L"");
}

// The table of connect values holds every key the GB28181 plug-ins read as
// the place they connect to, for every signal whatever its output; the
// passwords are its secrets; and a signal's masked password stays with the
// GB28181 service beside it as with its stream address.
TEST(SecretText, TheConnectValuesTableHoldsWhereThePlugInsConnect)
{
    using namespace connectvalues;
    for (const wchar_t *key : {kGbServiceHost, kGbServicePort, kOnvifPtzServiceHost, kOnvifPtzServicePort}) {
        const Row *row = Find(RT_SIGNAL, key);
        ASSERT_NE(row, nullptr) << shared::UTF16ToUTF8(key);
        EXPECT_EQ(row->type, RT_SIGNAL);
        EXPECT_EQ(row->carries, Carries::Address);
        EXPECT_EQ(row->holds, Holds::Any) << "read for every signal, not only IP cameras";
        std::wstring lower = key;
        for (auto &c : lower)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        EXPECT_EQ(Find(RT_SIGNAL, lower), row) << "letter case ignored";
    }
    for (const wchar_t *key : {L"password", L"Password", L"PASSWD"})
        EXPECT_TRUE(IsDeviceSecretKey(key));
    for (const wchar_t *key : {L"GBIP", L"username", L"HostIp", L"passwords"})
        EXPECT_FALSE(IsDeviceSecretKey(key));
    EXPECT_EQ(Find(RT_SIGNAL, L"SigName"), nullptr);
    EXPECT_EQ(Find(RT_MATRIX, L"GBIP"), nullptr) << "only a signal's GB28181 service";

    SIGNAL_RESOURCE stored;
    stored.type = RT_SIGNAL;
    stored.oid = L"RT_SIGNAL.gb";
    stored.extra = {{L"GBIP", L"127.0.0.1"}, {L"GBSrvPort", L"6071"}, {L"password", L"cam-pw"}};
    SIGNAL_RESOURCE masked = stored;
    masked.extra[L"password"] = L"******";
    EXPECT_EQ(MovedMaskedSecret(masked, &stored), L"");
    for (const wchar_t *key : {L"GBIP", L"GBSrvPort", L"OnvifPtzSevrIp", L"OnvifPtzSevrPort"}) {
        SIGNAL_RESOURCE sent = masked;
        sent.extra[key] = L"7000";
        EXPECT_EQ(MovedMaskedSecret(sent, &stored), L"password") << shared::UTF16ToUTF8(key);
    }
}

// The inter-system link's password goes only with the user name and the
// address it was stored with.
TEST(SecretText, AnOutsideServersPasswordStaysWithItsUserNameAndAddress)
{
    V3RD_RESOURCE_SERVER stored;
    stored.type = RT_3RDRESOURCESERVER;
    stored.oid = L"INTERTVK.link";
    stored.extra = {{L"HostIp", L"10.0.0.2"}, {L"Port", L"8989"}, {L"Username", L"linker"}, {L"Password", L"pw"}};
    V3RD_RESOURCE_SERVER masked = stored;
    masked.extra[L"Password"] = L"******";
    EXPECT_EQ(MovedMaskedSecret(masked, &stored), L"");
    const struct {
        const wchar_t *key;
        const wchar_t *value;
    } moves[] = {{L"Username", L"admin"}, {L"Username", L"LINKER"}, {L"UserName", L"admin"},
                 {L"HostIp", L"127.0.0.1"}, {L"Port", L"8990"}};
    for (const auto &m : moves) {
        V3RD_RESOURCE_SERVER sent = masked;
        sent.extra[m.key] = m.value;
        EXPECT_EQ(MovedMaskedSecret(sent, &stored), L"Password") << shared::UTF16ToUTF8(m.key);
        sent.extra[L"Password"] = L"typed";
        EXPECT_EQ(MovedMaskedSecret(sent, &stored), L"");
    }
    // The same user in another spelling of its key, or none named: the
    // password goes with no other account.
    for (const StringMap &same : {StringMap{{L"UserName", L"linker"}}, StringMap{{L"Username", L""}}}) {
        V3RD_RESOURCE_SERVER sent = masked;
        for (const auto &[k, v] : same)
            sent.extra[k] = v;
        EXPECT_EQ(MovedMaskedSecret(sent, &stored), L"");
    }
    V3RD_RESOURCE_SERVER without = masked;
    without.extra.erase(L"Username");
    EXPECT_EQ(MovedMaskedSecret(without, &stored), L"");
}


// A processor whose own system row is deleted: the next system's control
// string, sent back masked, takes the device's place and keeps that system's
// login; sent to a place no stored control string names, it is refused.
TEST(SecretText, ASystemsControlStringKeepsItsLoginInTheDevicesPlace)
{
    PROCESSOR_RESOURCE stored;
    stored.type = RT_PROCESSOR;
    stored.oid = L"RT_PROCESSOR.p";
    stored.strsysid = L"1";
    stored.ctrlstring = L"ORV 620T://10.0.0.1:8000/SysId=1&Username=one&Password=pw-1";
    DISPLAY_DEVICE second;
    second.strsysid = L"2";
    second.ctrlstring = L"ORV 620T://10.0.0.2:8000/SysId=2&Username=two&Password=pw-2";
    stored.lstdisplaydev = {second};

    PROCESSOR_RESOURCE sent = stored;
    sent.strsysid = L"2";
    sent.ctrlstring = MaskTextSecrets(second.ctrlstring);
    sent.lstdisplaydev.clear();
    EXPECT_EQ(MovedMaskedSecret(sent, &stored), L"");
    EXPECT_EQ(StoredControlStringFor(sent.ctrlstring, &stored, stored.ctrlstring), second.ctrlstring);
    EXPECT_EQ(KeepStoredTextSecrets(sent.ctrlstring, StoredControlStringFor(sent.ctrlstring, &stored, stored.ctrlstring)),
              second.ctrlstring);

    sent.ctrlstring = L"ORV 620T://10.0.0.3:8000/SysId=2&Username=******&Password=******";
    EXPECT_EQ(MovedMaskedSecret(sent, &stored), L"ctrlstring");
    // The systems swapped: each keeps its own login.
    PROCESSOR_RESOURCE swapped = stored;
    swapped.ctrlstring = MaskTextSecrets(second.ctrlstring);
    swapped.lstdisplaydev.front().strsysid = L"1";
    swapped.lstdisplaydev.front().ctrlstring = MaskTextSecrets(stored.ctrlstring);
    EXPECT_EQ(MovedMaskedSecret(swapped, &stored), L"");
}
