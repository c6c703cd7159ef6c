/*
 * Decides whether the network is reachable by opening one connection to a configurable probe
 * address. ProbeUrl takes the address from the environment, then the registry, then the built-in
 * default. CheckInternetConnection makes a connect-only libcurl attempt bounded by
 * kProbeTimeoutMs.
 */
#include "common/net/Connectivity.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/Registry.h"

namespace lks::net {

QString ProbeUrl()
{
    const QString env = qEnvironmentVariable("LARKSPIRE_PROBE_URL").trimmed();
    if (!env.isEmpty())
        return env;
    QString value;
    if (lks::platform::RegQueryString(QString::fromLatin1(lks::platform::kProductKey),
                                      QStringLiteral("ProbeUrl"), &value) &&
        !value.trimmed().isEmpty())
        return value.trimmed();
    return QString::fromLatin1(kDefaultProbeUrl);
}

int CheckInternetConnection()
{
    static std::once_flag once;
    // Global setup runs only on the first probe, even when several threads check at once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* h = curl_easy_init();
    if (!h)
        return 0;
    const QByteArray url = ProbeUrl().toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // Only http and https are allowed, so a configured address with another scheme fails instead
    // of being tried.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A real connection (and TLS handshake for https), nothing sent.
    curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kProbeTimeoutMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(kProbeTimeoutMs));
    const CURLcode rc = curl_easy_perform(h);
    curl_easy_cleanup(h);
    return rc == CURLE_OK ? 1 : 0;
}

}  // namespace lks::net
