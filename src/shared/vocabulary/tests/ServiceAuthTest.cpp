// The credentials of the services' command ports: presentation bodies, the
// secret comparison, the ticket question to the master, and the site secret
// made once and kept in the settings folder.
#include <QSV_CommonHelper/ServiceAuth.h>

#include <QSV_CommonHelper/ConfigItems.h>

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace serviceauth;

namespace {

// The settings folder of a test: a fresh temporary folder.
class Folder : public TempDir {
public:
    std::wstring Wide() const { return wpath() + L"/"; }
    fs::path Path() const { return fs::path(path()); }
};

std::string ReadAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kTicket(32, 'a');
const std::string kSecret = std::string(32, '0') + std::string(32, 'f');

} // namespace

TEST(ServiceAuth, PresentationBodiesAreReadOnlyInTheirForm)
{
    struct Case {
        std::string body;
        CredentialKind kind;
    } cases[] = {
        {"<request version=\"1\"><ticket>" + kTicket + "</ticket></request>", CredentialKind::Ticket},
        {"<request><secret>" + kSecret + "</secret></request>", CredentialKind::Secret},
        {"<request><ticket>" + kTicket.substr(1) + "</ticket></request>", CredentialKind::None},
        {"<request><ticket>" + std::string(32, 'A') + "</ticket></request>", CredentialKind::None},
        {"<request><secret>" + kTicket + "</secret></request>", CredentialKind::None}, // too short for a secret
        {"<request><secret>" + kSecret.substr(0, 63) + "g</secret></request>", CredentialKind::None},
        {"<answer><ticket>" + kTicket + "</ticket></answer>", CredentialKind::None},
        {"<request><ticket>" + kTicket, CredentialKind::None},
        {"", CredentialKind::None},
        {"<request><secret>" + kSecret + "</secret>" + std::string(5000, ' ') + "</request>", CredentialKind::None},
    };
    for (const Case &c : cases) {
        const Credential got = ReadCredential(c.body);
        EXPECT_EQ(got.kind, c.kind) << c.body.substr(0, 80);
        if (c.kind == CredentialKind::None) {
            EXPECT_TRUE(got.text.empty());
        }
    }
    for (const Credential &c : {Credential{CredentialKind::Ticket, kTicket}, Credential{CredentialKind::Secret, kSecret}}) {
        const Credential back = ReadCredential(CredentialBody(c));
        EXPECT_EQ(back.kind, c.kind);
        EXPECT_EQ(back.text, c.text);
    }
}

TEST(ServiceAuth, SecretsMatchOnlyWhenEqualAndStored)
{
    EXPECT_TRUE(SecretMatches(kSecret, kSecret));
    std::string other = kSecret;
    other.back() = 'e';
    EXPECT_FALSE(SecretMatches(other, kSecret));
    EXPECT_FALSE(SecretMatches(kSecret.substr(1), kSecret));
    EXPECT_FALSE(SecretMatches("", ""));
    EXPECT_FALSE(SecretMatches(kSecret, ""));
}

TEST(ServiceAuth, TheMasterIsAskedAboutTheTicketAndItsAnswerRead)
{
    int asked = 0;
    std::wstring sentBody;
    std::wstring reply;
    std::uint64_t result = 0;
    const MasterRequest master = [&](int code, const std::wstring &body, int, std::wstring *out) {
        ++asked;
        EXPECT_EQ(code, static_cast<int>(kPresentCredentialCode));
        sentBody = body;
        *out = reply;
        return result;
    };
    reply = L"<response><status>" + std::to_wstring(0x10001ull << 32) +
            L"</status><record><oid>RT_USER_1</oid><name>op</name><item oid=\"RT_WALL_1\" visible=\"true\"/>"
            L"<item oid=\"RT_SIGNAL_2\" visible=\"false\"/></record></response>";
    const std::wstring ticket(kTicket.begin(), kTicket.end());
    TicketAnswer a = AskMasterAboutTicket(master, ticket, {L"RT_WALL_1", L"RT_SIGNAL_2"});
    EXPECT_TRUE(a.valid);
    EXPECT_EQ(a.oid, L"RT_USER_1");
    EXPECT_EQ(a.name, L"op");
    EXPECT_TRUE(a.visible[L"RT_WALL_1"]);
    EXPECT_FALSE(a.visible[L"RT_SIGNAL_2"]);
    EXPECT_NE(sentBody.find(L"<ticket>" + ticket + L"</ticket>"), std::wstring::npos);
    EXPECT_NE(sentBody.find(L"type=\"RT_WALL\""), std::wstring::npos);

    // A refusal, a failed request, a broken answer or no session: unknown.
    reply = L"<response><status>" + std::to_wstring((0x10001ull << 32) | 5) + L"</status></response>";
    EXPECT_FALSE(AskMasterAboutTicket(master, ticket, {}).valid);
    reply = L"<response><status>" + std::to_wstring(0x10001ull << 32) + L"</status><record><oid/></record></response>";
    EXPECT_FALSE(AskMasterAboutTicket(master, ticket, {}).valid);
    reply = L"<response";
    EXPECT_FALSE(AskMasterAboutTicket(master, ticket, {}).valid);
    result = 7;
    EXPECT_FALSE(AskMasterAboutTicket(master, ticket, {}).valid);
    EXPECT_EQ(asked, 5);
    EXPECT_FALSE(AskMasterAboutTicket(MasterRequest{}, ticket, {}).valid);
}

TEST(ServiceAuth, TheSiteSecretIsMadeOnceAndStoredEncrypted)
{
    Folder folder;
    std::string first;
    ASSERT_EQ(LoadServiceSecret(folder.Wide(), first), SecretSource::Generated);
    EXPECT_EQ(first.size(), 64u);
    const std::string file = ReadAll(folder.Path() / "ServiceMgrConfig.xml");
    EXPECT_EQ(file.find(first), std::string::npos) << "never stored in clear";
    EXPECT_NE(file.find("enc1:"), std::string::npos);
    EXPECT_EQ((fs::status(folder.Path() / "ServiceMgrConfig.xml").permissions() & fs::perms::others_read),
              fs::perms::none);

    std::string again;
    EXPECT_EQ(LoadServiceSecret(folder.Wide(), again), SecretSource::Stored);
    EXPECT_EQ(again, first);
    EXPECT_EQ(ReadServiceSecret(folder.Wide()), first);

    Folder other;
    std::string third;
    ASSERT_EQ(LoadServiceSecret(other.Wide(), third), SecretSource::Generated);
    EXPECT_NE(third, first) << "random per site, no built-in value";
}

TEST(ServiceAuth, ServicesStartingTogetherShareOneSecret)
{
    Folder folder;
    std::string a, b;
    std::thread one([&] { LoadServiceSecret(folder.Wide(), a); });
    std::thread two([&] { LoadServiceSecret(folder.Wide(), b); });
    one.join();
    two.join();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ReadServiceSecret(folder.Wide()), a);
}

TEST(ServiceAuth, ASecretOfTheWrongKeyIsUnavailableAndKept)
{
    Folder folder;
    std::string first;
    ASSERT_EQ(LoadServiceSecret(folder.Wide(), first), SecretSource::Generated);
    fs::remove(folder.Path() / "ServiceMgrConfig.key");
    std::string secret, error;
    EXPECT_EQ(LoadServiceSecret(folder.Wide(), secret, &error), SecretSource::Unavailable);
    EXPECT_TRUE(secret.empty());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadServiceSecret(folder.Wide()), "");
    std::wstring stored;
    configitems::ReadConfigItemAt(folder.Wide() + kSettingsFile, kServiceSecretItem, L"", stored);
    EXPECT_EQ(stored.rfind(L"enc1:", 0), 0u) << "the stored secret is not replaced";
}
