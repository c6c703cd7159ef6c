#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/ShortHash.h"
#include "common/text/AtomicFile.h"
#include "platform/Paths.h"

// registry.ini holds one "[key path]" line per key, the key path written as it stands (backslashes
// included), followed by "name=value" lines. In names and values a backslash escapes the next
// character: "\\", "\n" (line feed), "\r" (carriage return), and "\=" in names. Lines starting
// with ';' or '#' are comments; anything unreadable is skipped. The file is UTF-8.

namespace lks::platform {

namespace {

struct Value {
    QString name;
    QString data;
};

struct Key {
    QString path;
    std::vector<Value> values;
};

using Hive = std::vector<Key>;

std::mutex g_mutex;  // one writer per process; the lock file covers other processes

QString RegistryPath()
{
    return SystemRoot() + QStringLiteral("/registry.ini");
}

// Key paths and value names ignore letter case, as the system they stand in for.
QString KeyId(const QString& keyPath)
{
    QString k = keyPath.trimmed();
    while (k.startsWith(QLatin1Char('\\'))) k.remove(0, 1);
    while (k.endsWith(QLatin1Char('\\'))) k.chop(1);
    k = k.toLower();
    if (k.startsWith(QLatin1String("hklm\\")))
        k.replace(0, 4, QStringLiteral("hkey_local_machine"));
    else if (k.startsWith(QLatin1String("hkcr\\")))
        k.replace(0, 4, QStringLiteral("hkey_classes_root"));
    return k;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString Escape(const QString& s, bool name)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (name && (c == QLatin1Char('=') ||
                          (i == 0 && (c == QLatin1Char('[') || c == QLatin1Char(';') ||
                                      c == QLatin1Char('#')))))
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    return out;
}

// Reads an escaped field up to an unescaped stop character (or the end); returns its end.
int Unescape(const QString& line, int from, QChar stop, QString* out)
{
    int i = from;
    for (; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == stop)
            break;
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            const QChar n = line.at(++i);
            if (n == QLatin1Char('n'))
                *out += QLatin1Char('\n');
            else if (n == QLatin1Char('r'))
                *out += QLatin1Char('\r');
            else
                *out += n;
        } else {
            *out += c;
        }
    }
    return i;
}

Hive Parse(const QByteArray& bytes)
{
    Hive hive;
    Key* cur = nullptr;
    const QString text = QString::fromUtf8(bytes);
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int end = line.lastIndexOf(QLatin1Char(']'));
            cur = nullptr;
            if (end < 1)
                continue;
            const QString path = line.mid(1, end - 1);
            for (Key& k : hive)
                if (KeyId(k.path) == KeyId(path))
                    cur = &k;
            if (!cur) {
                hive.push_back(Key{path, {}});
                cur = &hive.back();
            }
            continue;
        }
        if (!cur)
            continue;
        Value v;
        const int eq = Unescape(line, 0, QLatin1Char('='), &v.name);
        if (eq >= line.size())
            continue;  // no '=': not a value line
        Unescape(line, eq + 1, QChar(), &v.data);
        bool replaced = false;
        for (Value& old : cur->values)
            if (SameName(old.name, v.name)) {
                old.data = v.data;
                replaced = true;
            }
        if (!replaced)
            cur->values.push_back(std::move(v));
    }
    return hive;
}

QByteArray Serialize(const Hive& hive)
{
    QString out = QStringLiteral("; Larkspire registry (UTF-8)\n");
    for (const Key& k : hive) {
        out += QLatin1Char('[') + k.path + QLatin1String("]\n");
        for (const Value& v : k.values)
            out +=
                Escape(v.name, true) + QLatin1Char('=') + Escape(v.data, false) + QLatin1Char('\n');
    }
    return out.toUtf8();
}

Hive Load()
{
    QFile f(RegistryPath());
    if (!f.open(QIODevice::ReadOnly))
        return Hive();
    return Parse(f.readAll());
}

Key* FindKey(Hive& hive, const QString& keyPath)
{
    const QString id = KeyId(keyPath);
    for (Key& k : hive)
        if (KeyId(k.path) == id)
            return &k;
    return nullptr;
}

bool ValidKeyPath(const QString& keyPath)
{
    // A key path is one line of the file.
    return !KeyId(keyPath).isEmpty() && !keyPath.contains(QLatin1Char('\n')) &&
           !keyPath.contains(QLatin1Char('\r'));
}

// Serialises read-modify-write cycles of every process on this registry.
class WriteLock {
public:
    WriteLock()
    {
        const QByteArray path = QFile::encodeName(RegistryPath() + QStringLiteral(".lock"));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~WriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    int m_fd = -1;
};

template <typename Edit>
bool Modify(Edit edit)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    WriteLock lock;
    Hive hive = Load();
    if (!edit(hive))
        return true;  // nothing to change
    return lks::text::WriteFileAtomic(RegistryPath(), Serialize(hive), 0600);
}

}  // namespace

bool RegQueryString(const QString& keyPath, const QString& name, QString* value)
{
    Hive hive = Load();
    const Key* key = FindKey(hive, keyPath);
    if (!key)
        return false;
    for (const Value& v : key->values) {
        if (!SameName(v.name, name))
            continue;
        // The callers read into kRegValueMax-byte buffers with the terminating zero.
        if (v.data.toUtf8().size() + 1 > kRegValueMax)
            return false;
        if (value)
            *value = v.data;
        return true;
    }
    return false;
}

bool RegSetString(const QString& keyPath, const QString& name, const QString& value)
{
    if (!ValidKeyPath(keyPath))
        return false;
    return Modify([&](Hive& hive) {
        Key* key = FindKey(hive, keyPath);
        if (!key) {
            hive.push_back(Key{keyPath.trimmed(), {}});
            key = &hive.back();
        }
        for (Value& v : key->values)
            if (SameName(v.name, name)) {
                v.data = value;
                return true;
            }
        key->values.push_back(Value{name, value});
        return true;
    });
}

bool RegDeleteValue(const QString& keyPath, const QString& name)
{
    return Modify([&](Hive& hive) {
        Key* key = FindKey(hive, keyPath);
        if (!key)
            return false;
        const auto before = key->values.size();
        std::erase_if(key->values, [&](const Value& v) { return SameName(v.name, name); });
        return key->values.size() != before;
    });
}

}  // namespace lks::platform
