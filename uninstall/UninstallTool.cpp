#include "uninstall/UninstallTool.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <memory>
#include <string>

#include "common/net/Connectivity.h"
#include "common/net/HttpForm.h"
#include "common/net/ProcessControl.h"
#include "common/net/URLEncode.h"
#include "common/store/LocalFiles.h"
#include "common/store/StoreProtocol.h"
#include "common/text/Cp949.h"
#include "common/text/Xml.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace lks::uninstall {

namespace {

const char* const kTextBadArgument = "잘못된 실행입니다.";
const char* const kTextClosing = "실행중인 프로세스를 종료하는 중입니다.\n";
const char* const kTextClosed = "실행중인 프로세스를 종료하였습니다.\n";
const char* const kTextNoNetwork =
    "네트워크 연결을 할 수 없어서 단말기를 해지할 수 없습니다.\n[홈페이지-단말기관리]에서 해지 "
    "처리할 수 있습니다.";
const char* const kTextDeregistering = "단말기를 해지 처리하는 중입니다.\n";
const char* const kTextDeregistered = "단말기를 해지 처리하였습니다.\n";
const char* const kTextDeregisterFailed =
    "단말기를 해지할 수 없습니다.\n[홈페이지-단말기관리]에서 해지 처리할 수 있습니다.";
const char* const kTextDeleting = "PC에 저장된 전자책파일들을 삭제하는 중입니다.\n";

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString ProductKey()
{
    return QString::fromLatin1(lks::platform::kProductKey);
}

// iconv from UTF-8 into codeset; characters the set lacks become "?".
QByteArray Iconv(const QString& text, const QByteArray& codeset)
{
    iconv_t cd = ::iconv_open(codeset.constData(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text.toUtf8();
    QByteArray out;
    const QString ucs = text;
    for (qsizetype i = 0; i < ucs.size();) {
        // One character (a surrogate pair stays whole) at a time, so one that fails is
        // replaced alone.
        const qsizetype len = ucs.at(i).isHighSurrogate() && i + 1 < ucs.size() ? 2 : 1;
        QByteArray in = ucs.mid(i, len).toUtf8();
        char buf[16];
        char* inp = in.data();
        size_t inLeft = size_t(in.size());
        char* outp = buf;
        size_t outLeft = sizeof buf;
        if (::iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1)) {
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
            out += '?';
        } else {
            out.append(buf, int(sizeof buf - outLeft));
        }
        i += len;
    }
    char buf[16];
    char* outp = buf;
    size_t outLeft = sizeof buf;
    ::iconv(cd, nullptr, nullptr, &outp, &outLeft);  // a stateful set's closing shift
    out.append(buf, int(sizeof buf - outLeft));
    ::iconv_close(cd);
    return out;
}

}  // namespace

QString HelpText()
{
    return QStringLiteral(
        "Usage: LKSUninstallProc LKSDeleteFile | LKSImageFile\n"
        "\n"
        "Run by the package's removal script. Both switches first ask the user's running\n"
        "copies of Larkspire PC Reader and Larkspire PC Viewer (same system root, whatever\n"
        "folder they started from) to close and end those that do not.\n"
        "  LKSDeleteFile  deregister this PC from the signed-in account, delete Interface.xml\n"
        "                 from the install folder, delete the data folder and what the\n"
        "                 programs left beside it (lock files, empty folders)\n"
        "  LKSImageFile   delete only the signed-in user's cover folder (Thumb)\n"
        "\n"
        "Exit codes:\n"
        "  0  done\n"
        "  2  wrong argument (nothing was closed or deleted)\n"
        "  3  the PC could not be deregistered (no network, no address or the server refused)\n"
        "  4  a folder could not be deleted completely\n"
        "  5  both 3 and 4\n");
}

QByteArray EncodeForConsole(const QString& text, const QByteArray& codeset)
{
    const QByteArray set = codeset.toUpper();
    if (set.isEmpty() || set == "UTF-8" || set == "UTF8" || set == "ANSI_X3.4-1968")
        return text.toUtf8();
    // The Korean sets: CP949 holds all of EUC-KR and is what the store's texts were made in.
    if (set == "EUC-KR" || set == "CP949" || set == "UHC")
        return lks::text::ToCp949(text);
    return Iconv(text, codeset);
}

CUninstallTool::CUninstallTool(PrintFn print, BoxFn box)
    : m_pfnPrint(std::move(print)), m_pfnBox(std::move(box))
{
}

bool CUninstallTool::ReadLocalSettings()
{
    lks::viewer::TextMap map;
    if (!lks::viewer::ReadLocalSettings(m_strDataDir + QStringLiteral("/Localsettings.xml"), &map))
        return false;
    struct Field {
        const char* name;
        QString* target;
    };
    const Field fields[] = {
        {"memberNo", &m_strMemberNo}, {"userID", &m_strUserId}, {"country", &m_strCountry}};
    for (const Field& f : fields) {
        const auto it = map.find(QString::fromLatin1(f.name));
        if (it == map.end())
            return false;
        *f.target = it->second;
    }
    return true;
}

QString CUninstallTool::ReadInterfaceUrl(const QString& path) const
{
    lks::viewer::InterfaceTable table;
    if (!lks::viewer::ParseInterfaceXml(path, m_strCountry != QLatin1String("LKS"), &table))
        return QString();
    const auto it = table.map.find(QStringLiteral("PCVIEWER_0043"));
    return it == table.map.end() ? QString() : it->second;
}

void CUninstallTool::ReadInstallDir()
{
    QString value;
    m_strInstallDir =
        lks::platform::RegQueryString(ProductKey(), QStringLiteral("InstallDir"), &value)
            ? value
            : QDir::currentPath();
}

void CUninstallTool::ReadPuid()
{
    QString value;
    m_strPuid = lks::platform::RegQueryString(ProductKey(), QStringLiteral("Puid"), &value)
                    ? value.trimmed()
                    : QString();
}

bool CUninstallTool::ParseResultCode(const QByteArray& reply)
{
    lks::text::CXmlDoc doc;
    if (!doc.Parse(reply))
        return false;
    const pugi::xml_node root = doc.Root();
    if (!root || std::string(root.name()) != "ebook-response")
        return false;
    const pugi::xml_node result = lks::text::FirstChildElement(root, "result");
    if (!result)
        return false;
    const pugi::xml_node code = lks::text::FirstChildElement(result, "resultCode");
    return !code || doc.Text(code) == QLatin1String("200");
}

std::unique_ptr<lks::net::CHttpForm> CUninstallTool::NewDeregistrationForm(const QString& address)
{
    // Port 0: the address's own port, else its scheme's (443 for https).
    return std::make_unique<lks::net::CHttpForm>(address, 0);
}

int CUninstallTool::DeregistrationPort(const QString& address)
{
    return NewDeregistrationForm(address)->Port();
}

bool CUninstallTool::DeregisterDevice(const QString& address) const
{
    const lks::net::CURLEncode enc;
    // The device id is encoded too: it comes from a file and must not add to the query.
    const QString query = address + QStringLiteral("&puid=") + enc.Encode(m_strPuid) +
                          QStringLiteral("&memberNo=") + enc.Encode(m_strMemberNo);
    const std::unique_ptr<lks::net::CHttpForm> form = NewDeregistrationForm(address);
    return form->Get(query) > 0 && ParseResultCode(form->GetResponse());
}

bool CUninstallTool::DeleteTree(const QString& folder, const QString& root)
{
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return true;  // nothing there to delete
    return lks::platform::DeleteFolderInside(folder, true, root, true);
}

void CUninstallTool::RemoveLeftovers(const QString& root)
{
    const int rootFd =
        ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return;
    // The lock files of the programs' named mutexes and window sockets, when they live under the
    // system root (a shared runtime folder is emptied by the session itself). A file someone
    // still holds stays: taking it away would let the next taker lock a file the holder does not
    // see.
    const int runFd = ::openat(rootFd, "run", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (runFd >= 0) {
        const QDir run(root + QStringLiteral("/run"));
        const QStringList programs = {QStringLiteral("lks-*.lock")};  // mutexes and windows
        for (const QString& name :
             run.entryList(programs, QDir::Files | QDir::Hidden | QDir::System)) {
            const QByteArray native = QFile::encodeName(name);
            const int fd = ::openat(runFd, native.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                ::unlinkat(runFd, native.constData(), 0);
            ::close(fd);
        }
        ::close(runFd);
        ::unlinkat(rootFd, "run", AT_REMOVEDIR);  // only when empty
    }
    ::unlinkat(rootFd, "registry.ini.lock", 0);
    ::unlinkat(rootFd, "ProgramData", AT_REMOVEDIR);  // only when empty (and never a link)
    ::close(rootFd);
}

void CUninstallTool::CloseRunningPrograms() const
{
    // Readers first (they may still save their page), then the manager; each is asked to
    // close and ended only if it does not. Every copy of the user's that uses this system root
    // goes, whatever folder it was started from: its data folder is about to be deleted.
    for (const char* image : {lks::net::kReaderImageName, lks::net::kViewerImageName})
        lks::net::CloseThenTerminateProcessByName(QString::fromLatin1(image),
                                                  lks::net::kCloseWaitMs);
}

bool CUninstallTool::DeregisterForDelete()
{
    if (!lks::net::CheckInternetConnection()) {
        m_pfnBox(Text(kTextNoNetwork));
        return false;
    }
    // Nobody signed in here: there is nothing to deregister.
    if (!ReadLocalSettings())
        return true;
    ReadPuid();
    if (m_strMemberNo.isEmpty() || m_strPuid.isEmpty())
        return true;
    const QString interfacePath = m_strInstallDir + QStringLiteral("/Interface.xml");
    const QString address = ReadInterfaceUrl(interfacePath);
    bool ok = false;
    if (!address.isEmpty()) {
        m_pfnPrint(Text(kTextDeregistering));
        ok = DeregisterDevice(address);
        if (ok)
            m_pfnPrint(Text(kTextDeregistered));
    }
    if (!ok)
        m_pfnBox(Text(kTextDeregisterFailed));
    QFile::remove(interfacePath);
    return ok;
}

bool CUninstallTool::DeleteUserCovers(const QString& root)
{
    if (!ReadLocalSettings() || m_strUserId.isEmpty() || m_strCountry.isEmpty())
        return true;
    lks::viewer::UserPaths paths;
    // A user id that could lead out of its folder deletes nothing.
    if (!lks::viewer::BuildUserPaths(m_strDataDir + QStringLiteral("/ebook"),
                                     m_strCountry != QLatin1String("LKS"), m_strUserId, &paths))
        return false;
    return DeleteTree(paths.thumb, root);
}

int CUninstallTool::Run(const QStringList& args)
{
    const QString mode = args.value(0);
    if (mode == QLatin1String("--help")) {
        m_pfnPrint(HelpText());
        return kExitOk;
    }
    const bool deleteFiles = mode == QLatin1String(kDeleteFileSwitch);
    if (!deleteFiles && mode != QLatin1String(kImageFileSwitch)) {
        m_pfnBox(Text(kTextBadArgument));
        return kExitBadArgument;
    }

    ReadInstallDir();
    m_pfnPrint(Text(kTextClosing));
    CloseRunningPrograms();
    m_pfnPrint(Text(kTextClosed));
    // Every step below is opened from the system root down, never through a link: a link in
    // place of ProgramData must not send the delete elsewhere.
    // Found, not made: a user who never ran the programs keeps no empty folder from here.
    const QString root = lks::platform::SystemRootPath();
    m_strDataDir = lks::viewer::DataFolderIn(root + QStringLiteral("/ProgramData"));

    if (!deleteFiles)
        return DeleteUserCovers(root) ? kExitOk : kExitDeleteFailed;

    const bool deregistered = DeregisterForDelete();
    m_pfnPrint(Text(kTextDeleting));
    const bool deleted = DeleteTree(m_strDataDir, root);
    if (deleted)
        RemoveLeftovers(root);
    if (deregistered)
        return deleted ? kExitOk : kExitDeleteFailed;
    return deleted ? kExitDeregisterFailed : kExitDeregisterAndDeleteFailed;
}

}  // namespace lks::uninstall
