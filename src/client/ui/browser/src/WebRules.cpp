// The companion's rules that need no web engine: the failed-load page, when
// it is shown, and the reload after the page's process ended (see WebBrowserHost.h).
#include <QCL_SoftwareUI/WebBrowserHost.h>

namespace cef_client {

QString FailedLoadPage(const QUrl &address, const QString &errorName, int errorCode, const QString &errorText)
{
    // Everything that came from the address or the engine is shown as text;
    // the page runs no script at all.
    const QString shown = address.toString().toHtmlEscaped();
    const QString scheme = address.scheme().toLower();
    const bool linkable = scheme == "http" || scheme == "https" || scheme == "file" || scheme == "ftp";
    QString page = QStringLiteral(
        "<html><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">"
        "<title>Page failed to load</title></head><body bgcolor=\"white\">"
        "<h3>Page failed to load.</h3>URL: ");
    if (linkable)
        page += "<a href=\"" + QString::fromLatin1(address.toEncoded()).toHtmlEscaped() + "\">" + shown + "</a>";
    else
        page += shown;
    page += "<br/>Error: " + errorName.toHtmlEscaped() + " (" + QString::number(errorCode) + ")";
    if (!errorText.isEmpty())
        page += "<br/>" + errorText.toHtmlEscaped();
    page += "</body></html>";
    return page;
}

bool ShowsFailedLoadPage(bool failed, int errorCode, const QUrl &address)
{
    constexpr int kAborted = -3, kUnknownScheme = -302;
    if (!failed || errorCode == 0 || errorCode == kAborted)
        return false;
    return !(errorCode == kUnknownScheme && address.scheme().compare("spotify", Qt::CaseInsensitive) == 0);
}

bool ReloadAfterProcessEnd(const QString &startAddress, const QString &currentAddress)
{
    if (startAddress.isEmpty() || startAddress.compare("chrome://crash", Qt::CaseInsensitive) == 0)
        return false;
    if (currentAddress.isEmpty())
        return false;
    return !currentAddress.toLower().startsWith(startAddress.toLower());
}

} // namespace cef_client
