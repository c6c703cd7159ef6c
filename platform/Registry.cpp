#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/ShortHash.h"

// registry.ini holds one "[key path]" line per key, the key path written as it stands (backslashes
// included), followed by "name=value" lines. In names and values a backslash escapes the next
// character: "\\", "\n" (line feed), "\r" (carriage return), and "\=" in names. Lines starting
// with ';' or '#' are comments. The file is UTF-8.
//
// A damaged file (a header without its "]" or with white space before it, a line that is no
// value, a value outside any key, bytes that are not UTF-8) is still read for what can be read;
// values after a damaged header belong to no key until the next good one. The next write keeps
// the damaged file aside as registry.ini.damaged-<time> and writes the readable values anew,
// so nothing that could not be read is lost.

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

// Writers make the system root; a reader finds no file where there is none.
QString RegistryPath(bool bMakeRoot = true)
{
    return (bMakeRoot ? SystemRoot() : SystemRootPath()) + QStringLiteral("/registry.ini");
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

// Reads an escaped field up to an unescaped stop character, or to the end of the line without
// one (a NUL in a value is a character like any other); returns its end.
int Unescape(const QString& line, int from, std::optional<QChar> stop, QString* out)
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

struct Parsed {
    Hive hive;
    bool damaged = false;
};

Parsed Parse(const QByteArray& bytes)
{
    Parsed out;
    Hive& hive = out.hive;
    Key* cur = nullptr;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    out.damaged = decoder.hasError();
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            cur = nullptr;
            // Written as "[path]" from the first column; anything else is damage, and the
            // values under it must not slip into the key before it.
            if (!line.startsWith(QLatin1Char('[')) || !line.endsWith(QLatin1Char(']')) ||
                line.size() < 3) {
                out.damaged = true;
                continue;
            }
            const QString path = line.mid(1, line.size() - 2);
            for (Key& k : hive)
                if (KeyId(k.path) == KeyId(path))
                    cur = &k;
            if (!cur) {
                hive.push_back(Key{path, {}});
                cur = &hive.back();
            }
            continue;
        }
        Value v;
        const int eq = Unescape(line, 0, QLatin1Char('='), &v.name);
        if (!cur || eq >= line.size()) {
            out.damaged = true;  // a value outside any key, or no value at all
            continue;
        }
        Unescape(line, eq + 1, std::nullopt, &v.data);
        bool replaced = false;
        for (Value& old : cur->values)
            if (SameName(old.name, v.name)) {
                old.data = v.data;
                replaced = true;
            }
        if (!replaced)
            cur->values.push_back(std::move(v));
    }
    return out;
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

// The file's bytes; false when it exists but cannot be read (then nothing may replace it).
bool LoadBytes(QByteArray* bytes)
{
    bytes->clear();
    const int fd = ::open(QFile::encodeName(RegistryPath(false)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;  // no file yet: nothing to keep
    QFile f;
    const bool ok = f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (ok)
        *bytes = f.readAll();
    else
        ::close(fd);
    return ok && f.error() == QFileDevice::NoError;
}

Hive Load()
{
    QByteArray bytes;
    LoadBytes(&bytes);
    return Parse(bytes).hive;
}

// Keeps a damaged file's bytes under a name of their own, never over an earlier copy.
bool KeepAside(const QByteArray& bytes)
{
    const QString base = RegistryPath() + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString path = base;
    for (int n = 1; QFile::exists(path); ++n) path = base + QLatin1Char('-') + QString::number(n);
    return lks::text::WriteFileAtomic(path, bytes, 0600);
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
    QByteArray bytes;
    if (!LoadBytes(&bytes))
        return false;  // writing now would drop every value the file holds
    Parsed parsed = Parse(bytes);
    if (!edit(parsed.hive))
        return true;  // nothing to change
    if (parsed.damaged && !KeepAside(bytes))
        return false;
    return lks::text::WriteFileAtomic(RegistryPath(), Serialize(parsed.hive), 0600);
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
