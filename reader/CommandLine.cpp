/*
 * Parses the reader's argument list and derives names from it: the window title, the per-book
 * mutex name and the .ipd path. Parse walks the tokens once and remembers the last switch it saw;
 * the next non-switch token becomes that switch's value, and one flag per switch keeps its first
 * value. IsBookNumber and IsLaunchableCommandLine check the parsed numbers.
 */
#include "reader/CommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <limits>

#include "common/store/ReaderLock.h"

namespace lks::reader {

namespace {

enum Switch { kNone = -1, kStackNo, kEbFileNo, kContentType, kFileVer, kEbName };

Switch SwitchOf(const QString& token)
{
    // A switch needs a leading '/' or '-' and at least one more character, so a lone "/" or "-" is
    // a value.
    if (token.size() < 2 || (token[0] != QLatin1Char('/') && token[0] != QLatin1Char('-')))
        return kNone;
    static const char* const kNames[] = {"stackno", "ebfileno", "contenttype", "filever", "ebname"};
    const QString name = token.mid(1);
    // The loop index is cast straight to Switch, so kNames must stay in the enum's order.
    for (int i = 0; i < 5; ++i)
        if (name.compare(QLatin1String(kNames[i]), Qt::CaseInsensitive) == 0)
            return Switch(i);
    return kNone;
}

}  // namespace

int ContentTypeOf(const QString& value)
{
    const QString v = value.toLower();
    return (v.isEmpty() || v == QLatin1String("epub")) ? 0 : 1;
}

void CMyCommandLineInfo::Parse(const QStringList& arguments)
{
    Switch pending = kNone;
    bool bFileTaken = false;
    for (const QString& token : arguments) {
        const Switch s = SwitchOf(token);
        if (s != kNone) {
            // A switch right after another switch replaces it, and the first one gets no value.
            pending = s;
            continue;
        }
        // A value: it belongs to the switch before it, or else it may be the book file.
        const Switch owner = pending;
        pending = kNone;
        switch (owner) {
            case kNone:
                // Values that follow no switch after the book file has been taken are dropped.
                if (!bFileTaken) {
                    m_strFileName = token;
                    bFileTaken = true;
                }
                break;
            case kStackNo:
                if (!m_bStackNo)
                    stackNo = token;
                m_bStackNo = true;
                break;
            case kEbFileNo:
                if (!m_bEbFileNo)
                    ebFileNo = token;
                m_bEbFileNo = true;
                break;
            case kContentType:
                if (!m_bContentType)
                    contentType = ContentTypeOf(token);
                m_bContentType = true;
                break;
            case kFileVer:
                if (!m_bFileVer)
                    fileVer = token;
                m_bFileVer = true;
                break;
            case kEbName:
                if (!m_bEbName)
                    ebName = token;
                m_bEbName = true;
                break;
        }
    }
}

bool IsBookNumber(const QString& text)
{
    // Every number the manager writes with "%d" from its int fields: digits up to the int range.
    if (text.isEmpty() || text.size() > 10)
        return false;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return value <= std::numeric_limits<qint32>::max();
}

bool IsLaunchableCommandLine(const CMyCommandLineInfo& cmd)
{
    if (cmd.m_strFileName.isEmpty() || cmd.ebName.isEmpty())
        return false;
    // Without a stack number, ebFileNo may be absent, but when it is given it must be a number.
    if (cmd.stackNo.isEmpty())
        return cmd.ebFileNo.isEmpty() || IsBookNumber(cmd.ebFileNo);
    // With a stack number both numbers must be valid, so an empty ebFileNo fails here.
    return IsBookNumber(cmd.stackNo) && IsBookNumber(cmd.ebFileNo);
}

QString ReaderWindowTitle(const QString& ebName)
{
    return ebName + QStringLiteral(" - LARKSPIRE");
}

QString BookMutexName(const QString& stackNo, const QString& ebFileNo, const QString& bookPath)
{
    if (!stackNo.isEmpty())
        return lks::store::LibraryBookMutexName(ebFileNo, stackNo);
    // One file, one name: "a.pdf", "./a.pdf" and "/dir/a.pdf" name the same mutex.
    QString name = QDir::cleanPath(QFileInfo(bookPath).absoluteFilePath());
    for (QChar& c : name)
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':'))
            c = QLatin1Char('_');
    // For example, "/home/u/a.pdf" becomes "_home_u_a.pdf".
    return name;
}

QString IpdPathOf(const QString& bookPath)
{
    const int slash = bookPath.lastIndexOf(QLatin1Char('/'));
    const int dot = bookPath.lastIndexOf(QLatin1Char('.'));
    // dot > slash + 1 ignores a dot in a folder name and a leading dot: "/d/x.pdf" gives
    // "/d/x.ipd", "/a.b/c" gives "/a.b/c.ipd", and "/d/.rc" gives "/d/.rc.ipd".
    const QString stem = dot > slash + 1 ? bookPath.left(dot) : bookPath;
    return stem + QStringLiteral(".ipd");
}

}  // namespace lks::reader
