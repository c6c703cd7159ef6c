/*
 * Keeps one cookie text per base address in a function-local map guarded by a function-local
 * mutex, both created on first use. Merge parses the stored text and the new header with
 * SplitPairs and overlays the new pairs by name, keeping first-seen order. It then rebuilds the
 * text without any path pair and ends it with a single path=/.
 */
#include "common/net/CookieStore.h"

#include <QStringList>
#include <map>
#include <mutex>

namespace lks::net::CookieStore {

namespace {

std::mutex& Lock()
{
    static std::mutex m;
    return m;
}

std::map<QString, QString>& Store()
{
    static std::map<QString, QString> s;
    return s;
}

void Put(Pairs& pairs, const QString& name, const QString& value)
{
    for (auto& p : pairs) {
        if (p.first == name) {
            p.second = value;
            return;
        }
    }
    pairs.emplace_back(name, value);
}

}  // namespace

Pairs SplitPairs(const QString& strText)
{
    Pairs pairs;
    const QStringList parts = strText.split(QLatin1Char(';'));
    for (QString part : parts) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        int cut = -1;
        for (int i = 0; i < part.size(); ++i) {
            // A blank also ends the name, so a bare "flag" gets an empty value and is later
            // written as "flag=".
            if (part[i] == QLatin1Char('=') || part[i] == QLatin1Char(' ')) {
                cut = i;
                break;
            }
        }
        if (cut < 0)
            Put(pairs, part, QString());
        else
            Put(pairs, part.left(cut).trimmed(), part.mid(cut + 1).trimmed());
    }
    return pairs;
}

QString Get(const QString& strUrl)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto it = Store().find(strUrl);
    return it == Store().end() ? QString() : it->second;
}

void Clear()
{
    std::lock_guard<std::mutex> guard(Lock());
    Store().clear();
}

void Merge(const QString& strUrl, const QString& strCookieHeader)
{
    std::lock_guard<std::mutex> guard(Lock());
    // operator[] creates an entry for an unknown address, so even an empty merge leaves an entry
    // holding an empty string.
    QString& stored = Store()[strUrl];
    Pairs pairs = SplitPairs(stored);
    for (const auto& p : SplitPairs(strCookieHeader)) Put(pairs, p.first, p.second);

    QString text;
    for (const auto& p : pairs) {
        // Example: stored "a=1; path=/" merged with "a=2; Path=/x; b=3" gives "a=2; b=3; path=/",
        // because the test ignores case.
        if (p.first.compare(QLatin1String("path"), Qt::CaseInsensitive) == 0)
            continue;
        if (!text.isEmpty())
            text += QLatin1String("; ");
        text += p.first + QLatin1Char('=') + p.second;
    }
    // Trim ";" and blanks at both ends.
    int b = 0, e = text.size();
    while (b < e && (text[b] == QLatin1Char(';') || text[b] == QLatin1Char(' '))) ++b;
    while (e > b && (text[e - 1] == QLatin1Char(';') || text[e - 1] == QLatin1Char(' '))) --e;
    text = text.mid(b, e - b);
    if (!text.isEmpty())
        text += QLatin1String("; path=/");
    stored = text;
}

}  // namespace lks::net::CookieStore
