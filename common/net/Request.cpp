/*
 * Holds the Request members that need no connection: the default agent name, error recording, the
 * status check that passes only 200, the base address, and applying the stored cookie for that
 * address.
 */
#include "common/net/Request.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "common/net/CookieStore.h"

namespace lks::net {

Request::Request() : m_strAgent(DefaultAgentName()) {}

Request::~Request() = default;

QString BaseUrl(bool bSecure, const QString& strHost, int nPort)
{
    if (bSecure) {
        if (nPort == 443)
            return QStringLiteral("https://%1/").arg(strHost);
        return QStringLiteral("https://%1:%2/").arg(strHost, QString::number(nPort));
    }
    if (nPort == 80)
        return QStringLiteral("http://%1/").arg(strHost);
    return QStringLiteral("http://%1:%2/").arg(strHost, QString::number(nPort));
}

QString DefaultAgentName()
{
    QString name;
    if (QCoreApplication::instance())
        name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Without an application object or file path, the name comes from the last part of the
    // /proc/self/exe link target.
    if (name.isEmpty())
        name = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section('/', -1);
    // "Reader.EXE" becomes "Reader", since the check ignores case.
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name.isEmpty() ? QStringLiteral("Larkspire") : name;
}

void Request::SetError(int nCode, const QString& strText)
{
    m_nErrorCode = nCode;
    // The error text is cut to 255 characters.
    m_strErrorText = strText.left(255);
}

int Request::QueryStatus()
{
    // Only status 200 passes; any other status copies its text and code into the error and gives
    // 0.
    if (m_nStatusCode == 200)
        return 1;
    m_strErrorText = m_strStatusText;
    m_nErrorCode = m_nStatusCode;
    return 0;
}

QString Request::GetBaseUrl() const
{
    return BaseUrl(m_bSecure, m_strHost, m_nPort);
}

int Request::WriteString(const QByteArray& text)
{
    return Write(text.constData(), static_cast<int>(text.size()));
}

void Request::ApplyCookie()
{
    const QString url = GetBaseUrl();
    const QString cookie = CookieStore::Get(url);
    // When no cookie is stored for this base address, no cookie is set.
    if (!cookie.isEmpty())
        SetCookie(url, QString(), cookie);
}

}  // namespace lks::net
