/*
 * Accepts only an absolute http or https address that has a host. A valid address is either
 * appended to a log file named by LARKSPIRE_URL_LOG or handed to the desktop to open through
 * GuiSend.
 */
#include "platform/ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/AtomicFile.h"
#include "platform/GuiBridge.h"
#include "platform/ShortHash.h"

namespace lks::platform {

bool IsWebAddress(const QString& url)
{
    const QString s = url.trimmed();
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;  // no control characters (line breaks could forge log lines)
    const QUrl u(s, QUrl::TolerantMode);
    if (!u.isValid() || u.isRelative())
        return false;
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    // "http:foo" or "http:///x" has no host: not an address of a web page.
    return !u.host().isEmpty() && s.startsWith(scheme + QLatin1String("://"), Qt::CaseInsensitive);
}

bool ShellOpenUrl(const QString& url)
{
    if (!IsWebAddress(url))
        return false;
    const QString s = url.trimmed();
    const QByteArray log = qgetenv("LARKSPIRE_URL_LOG");
    // While the variable is set, addresses are only written to that file, one per line, and never
    // opened.
    if (!log.isEmpty())
        return lks::text::AppendToFile(QString::fromLocal8Bit(log),
                                       (s + QLatin1Char('\n')).toUtf8());
    bool ok = false;
    GuiSend([&] { ok = QDesktopServices::openUrl(QUrl(s, QUrl::TolerantMode)); });
    return ok;
}

}  // namespace lks::platform
