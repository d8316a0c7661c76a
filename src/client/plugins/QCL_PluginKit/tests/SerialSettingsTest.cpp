// The check of serial line settings: both forms, each field's limits.
#include <QCL_PluginKit/SerialSettings.h>

#include <QString>

#include <gtest/gtest.h>

namespace {

// Runs a table of texts through IsValidSerialSettings and prints the text of a row that fails.
TEST(SerialSettings, BothFormsWithinTheirLimits)
{
    struct Case {
        const wchar_t *text;
        bool ok;
    };
    // A rate alone is enough, and 921600 passes where 921601 and 100 do not. Nine data bits, three
    // stop bits, a fifth field, an unknown key or a missing value each spoil the whole text.
    const Case cases[] = {
        {L"9600,n,8,1", true},
        {L"115200,e,7,2", true},
        {L"115200,N,8,1", true},
        {L"921600,o,5,1.5", true},
        {L"9600", true},
        {L"baud=9600 parity=N data=8 stop=1", true},
        {L"BAUD=19200  STOP=2", true},
        {L"9600,x,8,1", false},
        {L"abc", false},
        {L"9600,n,9,1", false},
        {L"9600,n,8,3", false},
        {L"100,n,8,1", false},
        {L"921601", false},
        {L"9600,n,8,1,1", false},
        {L"", false},
        {L"baud=9600 speed=2", false},
        {L"baud=", false},
        {L"=", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pluginkit::IsValidSerialSettings(c.text), c.ok) << QString::fromWCharArray(c.text).toStdString();
}

} // namespace
