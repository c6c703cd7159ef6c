#include "tools/store-sim/StoreSim.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "common/text/Cp949.h"
#include "platform/AtomicFile.h"

#ifndef LKS_STORESIM_CATALOGUE_DIR
// The build can set the default catalogue folder here. When it is not set, a Start whose options
// name no catalogue folder passes an empty folder to LoadCatalogue.
#define LKS_STORESIM_CATALOGUE_DIR ""
#endif

namespace lks::storesim {

namespace {

// Each code gets an address in both groups of the interface table. Codes that Interface does not
// handle are answered with result 501.
const char* const kInterfaceCodes[] = {
    "0001", "0002", "0003", "0004", "0006", "0008", "0010", "0011", "0016", "0019",
    "0020", "0024", "0025", "0026", "0027", "0030", "0031", "0032", "0033", "0034",
    "0035", "0036", "0037", "0038", "0039", "0040", "0041", "0042", "0043"};

// Pages the programs only open in a browser, by interface code.
const std::map<QString, QString>& BrowserPages()
{
    // The map is used both ways. InterfaceUrl gives these codes a page address, and Handle turns a
    // request for one of these paths back into its code, so faults scripted by code also reach the
    // pages.
    static const std::map<QString, QString> pages = {
        {"0033", "/sns/share.do"},      {"0035", "/store/home.do"},  {"0038", "/store/review.do"},
        {"0039", "/member/join.do"},    {"0040", "/member/find.do"}, {"0041", "/mypage/ebook.do"},
        {"0042", "/guide/pcviewer.do"},
    };
    return pages;
}

// Path prefixes served as simple HTML pages (browser pages, links of notices and banners,
// the dictionary, portal and search-engine pages the reader opens, the installer page).
const char* const kPagePrefixes[] = {"/sns/",   "/store/",  "/member/", "/mypage/",
                                     "/guide/", "/event/",  "/notice/", "/product/",
                                     "/dic/",   "/portal/", "/engine/", "/setup/"};

QString ResultMessage(int code)
{
    // Gives the resultMsg text for Frame. A code missing from the table gives an empty message.
    static const std::map<int, QString> texts = {
        {200, "성공적인 작업 완료"},
        {500, "정의되지 않은 오류입니다."},
        {501, "잘못된 호출 인자입니다."},
        {511, "미등록 단말기입니다."},
        {512, "해지된 단말기입니다."},
        {519, "비밀번호 오류입니다."},
        {522, "이미 해지된 단말기입니다."},
        {527, "등록대수 초과 오류"},
        {531, "ID/PW 오류"},
        {550, "다운로드 유효기간 만료"},
        {551, "다운로드 가능 횟수 초과"},
        {553, "다운로드 대상 없음"},
        {570, "해당 상품 없음"},
    };
    auto it = texts.find(code);
    return it == texts.end() ? QString() : it->second;
}

// Works byte by byte and escapes only &, < and >. The output only ever goes into element text,
// never into attributes.
QByteArray XmlEscapeBytes(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size());
    for (char c : in) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A reply element. Text is CP949 bytes; raw content goes out as it is.
struct XNode {
    QByteArray name;
    QByteArray text;
    QByteArray raw;
    // When set, raw is written in place of text; child elements follow the content in both cases.
    bool isRaw = false;
    std::vector<XNode> kids;

    XNode& Add(const char* childName)
    {
        // The returned reference lasts only until the next Add on the same parent, because kids
        // may reallocate.
        kids.push_back(XNode{childName, {}, {}, false, {}});
        return kids.back();
    }
    XNode& Add(const char* childName, const QString& value)
    {
        XNode& node = Add(childName);
        // The text is stored as CP949 here and escaped only when it is written.
        node.text = lks::text::ToCp949(value);
        return node;
    }
    XNode& AddRaw(const char* childName, const QByteArray& content)
    {
        XNode& node = Add(childName);
        // Raw content, such as the interface table or a stored xmlBody, is written without
        // escaping, so it must already be well-formed XML.
        node.raw = content;
        node.isRaw = true;
        return node;
    }
};

struct SWriteOptions {
    // The element name to leave out; when empty, nothing is dropped.
    QByteArray drop;
    bool xmlBodyUpper = false;
};

void WriteNode(const XNode& node, const SWriteOptions& options, QByteArray* out)
{
    // A dropped element goes with its whole subtree, wherever that name occurs in the tree.
    if (!options.drop.isEmpty() && node.name == options.drop)
        return;
    *out += '<' + node.name + '>';
    if (node.isRaw)
        *out += node.raw;
    else
        *out += XmlEscapeBytes(node.text);
    for (const XNode& kid : node.kids) WriteNode(kid, options, out);
    // Only the end tag changes; the start tag is always written as <xmlBody>.
    QByteArray endName = node.name;
    // The clients cut the data out of the reply up to "</xmlbody>" in small letters.
    if (node.name == "xmlBody")
        endName = options.xmlBodyUpper ? "xmlBody" : "xmlbody";
    *out += "</" + endName + '>';
}

QByteArray Serialise(const XNode& root, const SWriteOptions& options)
{
    // The declaration names euc-kr because the text of every node was converted to CP949 by Add.
    QByteArray out = "<?xml version=\"1.0\" encoding=\"euc-kr\"?>";
    WriteNode(root, options, &out);
    return out;
}

XNode Frame(int code)
{
    // Every reply starts as
    // <ebook-response><result><resultCode>…</resultCode><resultMsg>…</resultMsg></result>; callers
    // add their own elements after result.
    XNode root{"ebook-response", {}, {}, false, {}};
    XNode& result = root.Add("result");
    result.Add("resultCode", QString::number(code));
    result.Add("resultMsg", ResultMessage(code));
    return root;
}

QString NowUtcStamp()
{
    // Gives 14 digits from year to second, so a stamp in the same form compares correctly as a
    // string (see BookFile).
    return QDateTime::currentDateTimeUtc().toString("yyyyMMddHHmmss");
}

// Closes the client's connection of a request at once, before any reply byte. The server
// library offers no call for it, so find the socket by its two ports.
void ShutdownConnection(const httplib::Request& req)
{
    // Walks the process's open descriptors, because the request gives only the two port numbers,
    // not the socket.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = strtol(entry->d_name, &end, 10);
        // Skips names that are not wholly a number, such as "." and "..".
        if (end == entry->d_name || *end != '\0')
            continue;
        struct stat st {};
        if (fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_in local{}, peer{};
        socklen_t localLen = sizeof(local), peerLen = sizeof(peer);
        if (getsockname(int(fd), reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
            getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
            continue;
        if (local.sin_family != AF_INET || peer.sin_family != AF_INET)
            continue;
        // On loopback, the local and peer port together pick out one connection. Only the first
        // socket that matches is shut down.
        if (ntohs(local.sin_port) == req.local_port && ntohs(peer.sin_port) == req.remote_port) {
            shutdown(int(fd), SHUT_RDWR);
            break;
        }
    }
    closedir(dir);
}

using Params = std::multimap<QByteArray, QByteArray>;

void ParseQuery(const QByteArray& query, Params* params)
{
    // For example, "a=1&b&&c=%41" adds a→"1", b→"" and c→"A"; empty pairs are skipped. Pairs are
    // added to what params already holds, so Handle can merge the query and a form body.
    for (const QByteArray& pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        const QByteArray name = PercentDecode(eq < 0 ? pair : pair.left(eq));
        const QByteArray value = eq < 0 ? QByteArray() : PercentDecode(pair.mid(eq + 1));
        params->emplace(name, value);
    }
}

QByteArray Param(const Params& params, const char* name)
{
    // A missing parameter gives an empty array, which callers' toInt turns into 0.
    auto it = params.find(QByteArray(name));
    return it == params.end() ? QByteArray() : it->second;
}

// The raw query of a request, as sent (without the "?").
QByteArray QueryOf(const httplib::Request& req)
{
    // Taken from the raw target, so the bytes reach ParseQuery and PercentDecode without being
    // decoded by the server library.
    const size_t q = req.target.find('?');
    return q == std::string::npos ? QByteArray()
                                  : QByteArray::fromStdString(req.target.substr(q + 1));
}

// Relative catalogue paths that the server may hand out: no way out of the folder.
bool IsSafeRelativePath(const QString& path)
{
    // For example, "covers/a.jpg" passes, but "/etc/x" fails on the first character and "a/../b"
    // fails on "..".
    static const QRegularExpression allowed("^[A-Za-z0-9_][A-Za-z0-9_./-]*$");
    return allowed.match(path).hasMatch() && !path.contains("..");
}

}  // namespace

// Turns "%41" into 'A'. A '%' followed by non-hex text, or with fewer than two characters after
// it, is copied as is. The result is bytes with no character set applied.
QByteArray PercentDecode(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            bool ok = false;
            const int value = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(value);
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Escapes the backslash, tab, CR and LF, so each log entry stays on one line with tab-separated
// fields. For example, "a<TAB>b" becomes "a\tb".
QByteArray CStoreSim::EscapeLogField(const QByteArray& bytes)
{
    QByteArray out;
    for (char c : bytes) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

struct SLastPage {
    // The reading position sent by PCVIEWER_0036 for one book, returned as sent by PCVIEWER_0037.
    QString fileVer;
    int fileSeq = 0, totalPageCnt = 0, readPageCnt = 0;
};

// The changeable part of one account, kept under its member number. An entry is made on first use
// by StateOf.
struct SAccountState {
    std::set<QString> devices;              // registered device ids
    std::set<QString> deregistered;         // device ids deregistered from this account
    std::map<QString, int> downloads;       // book key -> downloads made
    std::set<QString> completed;            // book keys whose download was reported complete
    std::set<QString> deleted;              // book keys the user deleted from the PC
    std::map<QString, QByteArray> reading;  // book key -> <ebookcontent>...
    // Set once shelves have been uploaded or loaded; from then on they replace the catalogue
    // account's initial shelves.
    bool hasShelves = false;
    QByteArray shelves;  // <MyLibrary>...
    std::map<QString, SLastPage> lastPages;
};

// All state of a running simulator. Worker threads share it, so each mutable group has its own
// mutex.
struct CStoreSim::SImpl {
    SSimOptions options;
    SSimCatalogue catalogue;
    CFaultList faults;
    httplib::Server server;
    std::thread thread;
    int port = 0;

    // Guards requests, requestsCleared and writes to logFile.
    mutable std::mutex logMutex;
    std::vector<SSimRequest> requests;
    // Lets an entry keep its number across clears: the entry at index i has number requestsCleared
    // + i.
    quint64 requestsCleared = 0;  // entries logged before the last clear
    std::FILE* logFile = nullptr;

    // Guards accounts and every SaveState. ForDevice takes versionMutex while holding it, so
    // stateMutex always comes first.
    std::mutex stateMutex;
    std::map<QString, SAccountState> accounts;  // by member number

    std::mutex versionMutex;
    QString offeredVersion, offeredInterfaceVersion, offeredDownloadUrl;
    // When false, VersionCheck leaves interfaceContent out of its reply.
    bool offerInterfaceContent = true;
    // Scripted changes (under versionMutex): books left out of every purchase list, and the
    // notices, recommendations and banners when set.
    std::set<QString> hiddenBooks;
    bool noticesSet = false;
    std::vector<SSimNotice> notices, recommended, banners;

    QString BaseUrl() const { return QString("http://127.0.0.1:%1").arg(port); }

    // ---- state ----------------------------------------------------------------------------
    void LoadState();
    void SaveState();  // with stateMutex held
    // operator[] makes an empty state for a member seen for the first time, so the caller must
    // hold stateMutex.
    SAccountState& StateOf(const QString& memberNo) { return accounts[memberNo]; }

    // ---- requests -------------------------------------------------------------------------
    void Handle(const httplib::Request& req, httplib::Response& res);
    void HandleAdmin(const httplib::Request& req, httplib::Response& res);
    // Returns the entry's number, for NoteServeTime.
    quint64 Log(const SSimRequest& entry);
    void NoteServeTime(quint64 number, double ms);

    XNode Interface(const QString& code, const Params& params);
    int CheckDevice(const QString& memberNo, const QString& puid);
    void AddDevice(SAccountState& s, const QString& puid);  // with stateMutex held
    const SSimBook* RequestedBook(const Params& p, const char* stackName = "stackNo") const;
    XNode DeviceCheck(const Params& p);
    XNode SignIn(const Params& p);
    XNode Deregister(const Params& p, bool withPassword);
    XNode VersionCheck(const Params& p);
    XNode Notices(const Params& p);

    // Requests of a signed-in device: run under stateMutex once the device is known to be
    // registered under the member; any other device gets the check's result code.
    using DeviceRequest = XNode (SImpl::*)(const QString& memberNo, const Params& p);
    XNode ForDevice(const Params& p, DeviceRequest request);
    XNode PurchaseList(const QString& memberNo, const Params& p);
    XNode DownloadComplete(const QString& memberNo, const Params& p);
    XNode DeleteBooks(const QString& memberNo, const Params& p);
    XNode Upload(const QString& memberNo, const Params& p);
    XNode UserData(const QString& memberNo, const Params& p);
    XNode SaveLastPage(const QString& memberNo, const Params& p);
    XNode GetLastPage(const QString& memberNo, const Params& p);
    QByteArray BookFile(const Params& p, int forcedCode);
    QByteArray InterfaceTable(const QString& version, const QString& interfaceVersion) const;
    QString InterfaceUrl(const QString& code, const QString& group) const;
};

// Missing or unreadable state leaves accounts as they are. Without a state folder, nothing
// persists across runs.
void CStoreSim::SImpl::LoadState()
{
    if (options.stateDir.isEmpty())
        return;
    QFile file(options.stateDir + "/state.json");
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Text that is not a JSON object yields an empty object, so no accounts load.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject all = root["accounts"].toObject();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        auto set = [&o](const char* name) {
            std::set<QString> values;
            for (const QJsonValue& v : o[name].toArray()) values.insert(v.toString());
            return values;
        };
        SAccountState s;
        s.devices = set("devices");
        s.deregistered = set("deregistered");
        s.completed = set("completed");
        s.deleted = set("deleted");
        const QJsonObject downloads = o["downloads"].toObject();
        for (auto d = downloads.begin(); d != downloads.end(); ++d)
            s.downloads[d.key()] = d.value().toInt();
        const QJsonObject reading = o["reading"].toObject();
        for (auto r = reading.begin(); r != reading.end(); ++r)
            s.reading[r.key()] = QByteArray::fromBase64(r.value().toString().toLatin1());
        if (o.contains("shelves")) {
            s.hasShelves = true;
            s.shelves = QByteArray::fromBase64(o["shelves"].toString().toLatin1());
        }
        const QJsonObject pages = o["lastPages"].toObject();
        for (auto p = pages.begin(); p != pages.end(); ++p) {
            const QJsonObject v = p.value().toObject();
            s.lastPages[p.key()] = {v["fileVer"].toString(), v["fileSeq"].toInt(),
                                    v["totalPageCnt"].toInt(), v["readPageCnt"].toInt()};
        }
        // Replaces any state already held for the same member number.
        accounts[it.key()] = std::move(s);
    }
}

// Rewrites the whole file on each change, from every account held.
void CStoreSim::SImpl::SaveState()
{
    if (options.stateDir.isEmpty())
        return;
    QJsonObject all;
    for (const auto& [member, s] : accounts) {
        QJsonObject o;
        auto list = [](const std::set<QString>& set) {
            QJsonArray a;
            for (const QString& v : set) a.append(v);
            return a;
        };
        o["devices"] = list(s.devices);
        o["deregistered"] = list(s.deregistered);
        o["completed"] = list(s.completed);
        o["deleted"] = list(s.deleted);
        QJsonObject downloads, reading, pages;
        for (const auto& [k, v] : s.downloads) downloads[k] = v;
        for (const auto& [k, v] : s.reading) reading[k] = QString::fromLatin1(v.toBase64());
        for (const auto& [k, v] : s.lastPages)
            pages[k] = QJsonObject{{"fileVer", v.fileVer},
                                   {"fileSeq", v.fileSeq},
                                   {"totalPageCnt", v.totalPageCnt},
                                   {"readPageCnt", v.readPageCnt}};
        o["downloads"] = downloads;
        o["reading"] = reading;
        o["lastPages"] = pages;
        if (s.hasShelves)
            o["shelves"] = QString::fromLatin1(s.shelves.toBase64());
        all[member] = o;
    }
    QJsonObject root{{"accounts", all}};
    // WriteFileAtomic keeps a reader from seeing a half-written file.
    lks::text::WriteFileAtomic(options.stateDir + "/state.json",
                               QJsonDocument(root).toJson(QJsonDocument::Indented));
}

// Appends the entry and returns its number. The number stays valid after ClearRequests, and
// NoteServeTime uses it to find the entry.
quint64 CStoreSim::SImpl::Log(const SSimRequest& e)
{
    std::lock_guard lock(logMutex);
    requests.push_back(e);
    // For example, with 3 entries cleared and 1 held, the new entry makes 2 held and gets number 3
    // + 2 - 1 = 4.
    const quint64 number = requestsCleared + requests.size() - 1;
    if (logFile) {
        // The file line also carries the time and the User-Agent, which the admin log listing
        // leaves out.
        QByteArray line = e.time.toUtf8() + '\t' + e.method.toUtf8() + '\t' +
                          EscapeLogField(e.path.toUtf8()) + '\t' + EscapeLogField(e.query) + '\t' +
                          EscapeLogField(e.body) + '\t' + EscapeLogField(e.userAgent.toUtf8()) +
                          '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), logFile);
        // Flushed after each line, so another process can read the log while the simulator runs.
        std::fflush(logFile);
    }
    return number;
}

void CStoreSim::SImpl::NoteServeTime(quint64 number, double ms)
{
    std::lock_guard lock(logMutex);
    // An entry cleared since it was logged has a number below requestsCleared and is skipped. With
    // 3 cleared, number 4 is index 1.
    if (number >= requestsCleared && number - requestsCleared < requests.size())
        requests[size_t(number - requestsCleared)].serveMs = ms;
}

QString CStoreSim::SImpl::InterfaceUrl(const QString& code, const QString& group) const
{
    // For example, code "0004" in group "LKS" gives
    // BASE/ebook/PCViewerInterface.do?_method=PV0004&site=LKS, and "0035" gives
    // BASE/store/home.do?site=LKS.
    auto page = BrowserPages().find(code);
    if (page != BrowserPages().end())
        return QString("%1%2?site=%3").arg(BaseUrl(), page->second, group);
    return QString("%1/ebook/PCViewerInterface.do?_method=PV%2&site=%3")
        .arg(BaseUrl(), code, group);
}

QByteArray CStoreSim::SImpl::InterfaceTable(const QString& version,
                                            const QString& interfaceVersion) const
{
    // Builds the settings XML without a declaration: VersionCheck embeds it raw, and InterfaceXml
    // adds the declaration.
    QByteArray out = "<TessalyPCViewerInterfaceSettings>";
    out += "<VERSION>" + XmlEscapeBytes(version.toUtf8()) + "</VERSION>";
    out +=
        "<INTERFACE_VERSION>" + XmlEscapeBytes(interfaceVersion.toUtf8()) + "</INTERFACE_VERSION>";
    // A table other than the installed one marks its addresses, so a test sees them in use.
    const QString mark = interfaceVersion == options.interfaceVersion
                             ? QString()
                             : QStringLiteral("&tbl=") + interfaceVersion;
    // Both groups list every code, each with its own site value.
    for (const char* group : {"LKS", "USA"}) {
        out += QByteArray("<") + group + ">";
        for (const char* code : kInterfaceCodes) {
            const QByteArray name = QByteArray("PCVIEWER_") + code;
            out += "<" + name + ">" + XmlEscapeBytes((InterfaceUrl(code, group) + mark).toUtf8()) +
                   "</" + name + ">";
        }
        out += QByteArray("</") + group + ">";
    }
    out += "</TessalyPCViewerInterfaceSettings>";
    return out;
}

// ---- interface requests ---------------------------------------------------------------------

int CStoreSim::SImpl::CheckDevice(const QString& memberNo, const QString& puid)
{
    // Result 501 comes before any state lookup, so no state entry is made for unknown members.
    if (!catalogue.FindAccountByMember(memberNo) || puid.isEmpty())
        return 501;
    const SAccountState& s = StateOf(memberNo);
    if (s.devices.count(puid))
        return 200;
    // A device removed by Deregister is told 512; a device never seen is told 511.
    return s.deregistered.count(puid) ? 512 : 511;
}

void CStoreSim::SImpl::AddDevice(SAccountState& s, const QString& puid)
{
    // Registering again clears a past deregistration, so CheckDevice gives 200 once more.
    s.devices.insert(puid);
    s.deregistered.erase(puid);
    SaveState();
}

const SSimBook* CStoreSim::SImpl::RequestedBook(const Params& p, const char* stackName) const
{
    // Missing parameters become 0, so the lookup is FindBook(0, 0).
    return catalogue.FindBook(Param(p, "ebFileNo").toInt(), Param(p, stackName).toInt());
}

XNode CStoreSim::SImpl::ForDevice(const Params& p, DeviceRequest request)
{
    // The check and the request run under one lock, so a deregistration cannot come between them.
    const QString memberNo = QString::fromLatin1(Param(p, "memberNo"));
    std::lock_guard lock(stateMutex);
    const int code = CheckDevice(memberNo, QString::fromLatin1(Param(p, "puid")));
    if (code != 200)
        return Frame(code);
    return (this->*request)(memberNo, p);
}

XNode CStoreSim::SImpl::DeviceCheck(const Params& p)
{
    std::lock_guard lock(stateMutex);
    return Frame(CheckDevice(QString::fromLatin1(Param(p, "memberNo")),
                             QString::fromLatin1(Param(p, "puid"))));
}

XNode CStoreSim::SImpl::SignIn(const Params& p)
{
    // Id and password arrive as CP949 bytes; the puid and site are read as Latin-1.
    const QString id = lks::text::FromCp949(Param(p, "memberId"));
    const QString pwd = lks::text::FromCp949(Param(p, "pwd"));
    const QString puid = QString::fromLatin1(Param(p, "puid"));
    const QString site = QString::fromLatin1(Param(p, "site"));
    if (puid.isEmpty() || id.isEmpty())
        return Frame(501);
    const SSimAccount* account = catalogue.FindAccountById(id);
    // An account belongs to one store: the other store does not know it.
    if (!account || (!site.isEmpty() && account->country.compare(site, Qt::CaseInsensitive) != 0))
        return Frame(531);
    if (account->password != pwd)
        return Frame(519);
    std::lock_guard lock(stateMutex);
    SAccountState& s = StateOf(account->memberNo);
    if (!s.devices.count(puid)) {
        // A device already registered signs in again without counting. With 5 devices registered,
        // a sixth new one gets 527.
        if (s.devices.size() >= 5)
            return Frame(527);
        AddDevice(s, puid);
    }
    XNode root = Frame(200);
    root.Add("memberNo", account->memberNo);
    return root;
}

// With a password (PCVIEWER_0003), the account is found by id and password; without one
// (PCVIEWER_0043), by member number alone.
XNode CStoreSim::SImpl::Deregister(const Params& p, bool withPassword)
{
    const QString puid = QString::fromLatin1(Param(p, "puid"));
    const SSimAccount* account = nullptr;
    if (withPassword) {
        account = catalogue.FindAccountById(lks::text::FromCp949(Param(p, "memberId")));
        if (!account)
            return Frame(531);
        if (account->password != lks::text::FromCp949(Param(p, "pwd")))
            return Frame(519);
    } else {
        account = catalogue.FindAccountByMember(QString::fromLatin1(Param(p, "memberNo")));
        if (!account)
            return Frame(531);
    }
    // The puid is checked only after the account, so an unknown account gets 531 even without a
    // puid.
    if (puid.isEmpty())
        return Frame(501);
    std::lock_guard lock(stateMutex);
    SAccountState& s = StateOf(account->memberNo);
    // Deregistering twice gives 522 the second time; a device never registered gets 511.
    if (!s.devices.count(puid))
        return Frame(s.deregistered.count(puid) ? 522 : 511);
    s.devices.erase(puid);
    s.deregistered.insert(puid);
    SaveState();
    return Frame(200);
}

XNode CStoreSim::SImpl::PurchaseList(const QString& memberNo, const Params& p)
{
    // Lists every catalogue book not hidden, whatever this account has downloaded or deleted.
    const SSimAccount* account = catalogue.FindAccountByMember(memberNo);
    const SAccountState& s = StateOf(memberNo);
    XNode root = Frame(200);
    XNode& list = root.Add("myContents");
    std::set<QString> hidden;
    {
        std::lock_guard lock(versionMutex);
        // Copied under versionMutex, so SetHiddenBooks can change the set while this list is
        // built.
        hidden = hiddenBooks;
    }
    for (const SSimBook& b : catalogue.books) {
        if (hidden.count(b.Key()))
            continue;
        XNode& c = list.Add("content");
        auto downloads = s.downloads.find(b.Key());
        // For example, downCntStart 1 with 2 downloads made gives downCnt 3.
        const int downCnt =
            b.downCntStart + (downloads == s.downloads.end() ? 0 : downloads->second);
        c.Add("prdNo", QString::number(b.prdNo));
        c.Add("ebFileNo", QString::number(b.ebFileNo));
        c.Add("stackNo", QString::number(b.stackNo));
        c.Add("prdNm", b.prdNm);
        c.Add("ebFileName", b.ebFileName);
        c.Add("writer", b.writer);
        c.Add("ebPrdTp", QString::number(b.ebPrdTp));
        c.Add("pblctTp", QString::number(b.pblctTp));
        c.Add("ebSaleTp", QString::number(b.ebSaleTp));
        // The size is read from the book file on disk at each request.
        c.Add("fileSize", QString::number(QFileInfo(catalogue.dir + "/" + b.file).size()));
        c.Add("downloadTp", QString::number(b.downloadTp));
        c.Add("downCnt", QString::number(downCnt));
        c.Add("downCntPolicy", QString::number(b.downCntPolicy));
        c.Add("readEndDts", b.readEndDts);
        c.Add("buyDts", b.buyDts);
        c.Add("ebImgUrl", b.cover.isEmpty() ? QString() : BaseUrl() + "/img/" + b.cover);
        // For example, member "M1" and book 12/3 give
        // BASE/ebook/download.do?memberNo=M1&ebFileNo=12&stackNo=3, which Handle passes to
        // BookFile.
        c.Add("downloadUrl", QString("%1/ebook/download.do?memberNo=%2&ebFileNo=%3&stackNo=%4")
                                 .arg(BaseUrl(), memberNo, QString::number(b.ebFileNo),
                                      QString::number(b.stackNo)));
        c.Add("downEndDts", b.downEndDts);
        c.Add("usePeriodStr", b.usePeriodStr);
        c.Add("fileVer", b.fileVer);
        c.Add("publisher", b.publisher);
        c.Add("category", b.category);
        c.Add("fileType", b.fileType);
        // Every entry carries the account's userNo; it is empty if the member is not in the
        // catalogue.
        c.Add("userNo", account ? account->userNo : QString());
    }
    return root;
}

XNode CStoreSim::SImpl::DownloadComplete(const QString& memberNo, const Params& p)
{
    // Marks the book complete and clears an earlier delete; DeleteBooks does the reverse. Both
    // stay in the saved state.
    const SSimBook* book = RequestedBook(p);
    if (!book)
        return Frame(570);
    SAccountState& s = StateOf(memberNo);
    s.completed.insert(book->Key());
    s.deleted.erase(book->Key());
    SaveState();
    return Frame(200);
}

XNode CStoreSim::SImpl::DeleteBooks(const QString& memberNo, const Params& p)
{
    // delData is "stackNo:ebFileNo"
    static const QRegularExpression form("^(\\d+):(\\d+)$");
    // For example, "3:12" is stack 3 of file 12; anything else, several items included, gives 501.
    const auto match = form.match(QString::fromLatin1(Param(p, "delData")));
    if (!match.hasMatch())
        return Frame(501);
    // The captures are swapped because FindBook takes the file number first.
    const SSimBook* book = catalogue.FindBook(match.captured(2).toInt(), match.captured(1).toInt());
    if (!book)
        return Frame(570);
    SAccountState& s = StateOf(memberNo);
    s.deleted.insert(book->Key());
    s.completed.erase(book->Key());
    SaveState();
    return Frame(200);
}

// No device check: any caller gets the versions on offer.
XNode CStoreSim::SImpl::VersionCheck(const Params&)
{
    QString program, table, url;
    {
        std::lock_guard lock(versionMutex);
        // An empty override, as after SetOfferedVersions with empty strings, falls back to the
        // options.
        program = offeredVersion.isEmpty() ? options.version : offeredVersion;
        table =
            offeredInterfaceVersion.isEmpty() ? options.interfaceVersion : offeredInterfaceVersion;
        url = offeredDownloadUrl.isEmpty() ? BaseUrl() + "/setup/LarkspirePCViewerSetup.do"
                                           : offeredDownloadUrl;
    }
    XNode root = Frame(200);
    XNode& version = root.Add("versionInfo");
    version.Add("versionNo", program);
    version.Add("downloadUrl", url);
    XNode& iface = root.Add("interfaceInfo");
    iface.Add("versionNo", table);
    bool withTable = true;
    {
        // Reads the flag under a second lock, so a change between the two locks can pair fresh
        // versions with an older flag.
        std::lock_guard lock(versionMutex);
        withTable = offerInterfaceContent;
    }
    if (withTable)
        iface.AddRaw("interfaceContent", InterfaceTable(program, table));
    return root;
}

XNode CStoreSim::SImpl::Upload(const QString& memberNo, const Params& p)
{
    // The form encoding is undone already; xmlBody carries a second encoding of its own.
    const QByteArray body = PercentDecode(Param(p, "xmlBody"));
    const QByteArray dataTp = Param(p, "dataTp");
    SAccountState& s = StateOf(memberNo);
    // "01" stores shelves and "02" stores one book's reading data; any other type gets 501 and
    // stores nothing.
    if (dataTp == "01") {
        if (!body.contains("<MyLibrary"))
            return Frame(501);
        s.hasShelves = true;
        s.shelves = body;
    } else if (dataTp == "02") {
        // Reading data names the stack by stackSeq, not stackNo.
        const SSimBook* book = RequestedBook(p, "stackSeq");
        if (!book)
            return Frame(570);
        if (!body.contains("<ebookcontent"))
            return Frame(501);
        s.reading[book->Key()] = body;
    } else {
        return Frame(501);
    }
    SaveState();
    return Frame(200);
}

// Sends back what Upload stored, in a content element with the dataTp it was asked for.
XNode CStoreSim::SImpl::UserData(const QString& memberNo, const Params& p)
{
    const SSimAccount* account = catalogue.FindAccountByMember(memberNo);
    const SAccountState& s = StateOf(memberNo);
    const QByteArray dataTp = Param(p, "dataTp");
    XNode root = Frame(200);
    XNode& content = root.Add("myContents").Add("content");
    content.Add("dataTp", QString::fromLatin1(dataTp));
    if (dataTp == "01") {
        content.Add("stackNo", "0");
        content.Add("ebFileNo", "0");
        // The uploaded shelves come first, then the catalogue account's shelves; an empty result
        // becomes an empty MyLibrary element.
        QByteArray shelves = s.hasShelves ? s.shelves : lks::text::ToCp949(account->shelves);
        if (shelves.isEmpty())
            shelves = "<MyLibrary></MyLibrary>";
        content.AddRaw("xmlBody", shelves);
    } else if (dataTp == "02") {
        const SSimBook* book = RequestedBook(p, "stackSeq");
        if (!book)
            return Frame(570);
        content.Add("stackNo", QString::number(book->stackNo));
        content.Add("ebFileNo", QString::number(book->ebFileNo));
        auto stored = s.reading.find(book->Key());
        QByteArray data;
        // The stored upload comes first, then the catalogue's initial reading data, then a last
        // page of 0 out of 0.
        if (stored != s.reading.end())
            data = stored->second;
        else if (!book->reading.isEmpty())
            data = lks::text::ToCp949(book->reading);
        else
            data = "<ebookcontent><lastpage pageno=\"0\" pagecount=\"0\"/></ebookcontent>";
        content.AddRaw("xmlBody", data);
    } else {
        return Frame(501);
    }
    return root;
}

XNode CStoreSim::SImpl::Notices(const Params&)
{
    // Starts from the catalogue's lists; once SetNotices has run, its lists replace all three,
    // empty ones included.
    std::vector<SSimNotice> notes = catalogue.notices, recs = catalogue.recommended,
                            ads = catalogue.banners;
    {
        std::lock_guard lock(versionMutex);
        if (noticesSet) {
            notes = notices;
            recs = recommended;
            ads = banners;
        }
    }
    // A link beginning with "http" is kept; anything else is taken as a path on this server, so
    // "/notice/1.do" becomes BASE/notice/1.do.
    auto url = [this](const QString& link) {
        return link.startsWith("http") ? link : BaseUrl() + link;
    };
    XNode root = Frame(200);
    XNode& notice = root.Add("notice");
    for (const SSimNotice& n : notes) {
        XNode& c = notice.Add("content");
        c.Add("title", n.title);
        c.Add("linkUrl", url(n.link));
    }
    XNode& recommended = root.Add("recommended");
    for (const SSimNotice& n : recs) {
        XNode& c = recommended.Add("content");
        c.Add("prdName", n.title);
        c.Add("linkUrl", url(n.link));
    }
    XNode& advertise = root.Add("advertise");
    for (const SSimNotice& n : ads) {
        XNode& c = advertise.Add("content");
        // Banner images are always served from /img/ below the catalogue folder.
        c.Add("bannerImg", BaseUrl() + "/img/" + n.image);
        c.Add("title", n.title);
        c.Add("linkUrl", url(n.link));
    }
    return root;
}

XNode CStoreSim::SImpl::SaveLastPage(const QString& memberNo, const Params& p)
{
    const SSimBook* book = RequestedBook(p);
    if (!book)
        return Frame(570);
    SLastPage page;
    page.fileVer = QString::fromLatin1(Param(p, "fileVer"));
    page.fileSeq = Param(p, "fileSeq").toInt();
    page.totalPageCnt = Param(p, "totalPageCnt").toInt();
    page.readPageCnt = Param(p, "readPageCnt").toInt();
    // Each save replaces the last page stored for this book.
    StateOf(memberNo).lastPages[book->Key()] = page;
    SaveState();
    return Frame(200);
}

XNode CStoreSim::SImpl::GetLastPage(const QString& memberNo, const Params& p)
{
    const SSimBook* book = RequestedBook(p);
    if (!book)
        return Frame(570);
    XNode root = Frame(200);
    const SAccountState& s = StateOf(memberNo);
    auto it = s.lastPages.find(book->Key());
    if (it != s.lastPages.end()) {  // never saved: no content, nothing to offer
        XNode& c = root.Add("content");
        c.Add("termTp", "PC");
        // A saved page with an empty fileVer reports the book's own fileVer.
        c.Add("fileVer", it->second.fileVer.isEmpty() ? book->fileVer : it->second.fileVer);
        c.Add("fileSeq", QString::number(it->second.fileSeq));
        c.Add("totalPageCnt", QString::number(it->second.totalPageCnt));
        c.Add("readPageCnt", QString::number(it->second.readPageCnt));
    }
    return root;
}

// Unlike the interface replies, a download is a plain <RESULT> header followed by the file bytes.
QByteArray CStoreSim::SImpl::BookFile(const Params& p, int forcedCode)
{
    auto header = [](int code) {
        // The code is padded to three digits, so 0 gives "<RESULT>000</RESULT>".
        return QString("<RESULT>%1</RESULT>").arg(code, 3, 10, QChar('0')).toLatin1();
    };
    // A scripted result code gives only the header, and nothing is counted.
    if (forcedCode >= 0)
        return header(forcedCode);
    const QString memberNo = QString::fromLatin1(Param(p, "memberNo"));
    std::lock_guard lock(stateMutex);
    if (!catalogue.FindAccountByMember(memberNo))
        return header(531);
    const SSimBook* book = RequestedBook(p);
    if (!book)
        return header(553);
    // Compared as strings against the current UTC time, so the same 14-digit form is needed; an
    // empty end date never expires.
    if (!book->downEndDts.isEmpty() && book->downEndDts < NowUtcStamp())
        return header(550);
    SAccountState& s = StateOf(memberNo);
    // For example, with downCntPolicy 3, downCntStart 1 and 2 downloads made, 3 >= 3 gives 551. A
    // policy of 0 never limits.
    const int made = book->downCntStart + s.downloads[book->Key()];
    if (book->downCntPolicy > 0 && made >= book->downCntPolicy)
        return header(551);
    QFile file(catalogue.dir + "/" + book->file);
    // A path that could leave the catalogue folder is refused like a file that cannot be opened.
    if (!IsSafeRelativePath(book->file) || !file.open(QIODevice::ReadOnly))
        return header(557);
    // Only a download that sends the file is counted.
    s.downloads[book->Key()] += 1;
    SaveState();
    return header(0) + file.readAll();
}

// Maps the code Handle took from _method to its handler. An unknown or empty code gets 501.
XNode CStoreSim::SImpl::Interface(const QString& code, const Params& p)
{
    if (code == "PCVIEWER_0001")
        return DeviceCheck(p);
    if (code == "PCVIEWER_0002")
        return SignIn(p);
    if (code == "PCVIEWER_0003")
        return Deregister(p, true);
    if (code == "PCVIEWER_0004")
        return ForDevice(p, &SImpl::PurchaseList);
    if (code == "PCVIEWER_0011")
        return ForDevice(p, &SImpl::DownloadComplete);
    if (code == "PCVIEWER_0024")
        return ForDevice(p, &SImpl::DeleteBooks);
    if (code == "PCVIEWER_0027")
        return VersionCheck(p);
    if (code == "PCVIEWER_0031")
        return ForDevice(p, &SImpl::Upload);
    if (code == "PCVIEWER_0032")
        return ForDevice(p, &SImpl::UserData);
    if (code == "PCVIEWER_0034")
        return Notices(p);
    if (code == "PCVIEWER_0036")
        return ForDevice(p, &SImpl::SaveLastPage);
    if (code == "PCVIEWER_0037")
        return ForDevice(p, &SImpl::GetLastPage);
    if (code == "PCVIEWER_0043")
        return Deregister(p, false);
    return Frame(501);
}

// ---- transport ------------------------------------------------------------------------------

namespace {

// Title and text are HTML-escaped, so a query shown on a page cannot add markup.
QByteArray HtmlPage(const QString& title, const QString& text)
{
    return QString(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
               "<body><h1>%1</h1><p>%2</p></body></html>")
        .arg(title.toHtmlEscaped(), text.toHtmlEscaped())
        .toUtf8();
}

}  // namespace

// The admin paths change faults, the log and the offered versions at run time. They are neither
// logged nor matched against faults.
void CStoreSim::SImpl::HandleAdmin(const httplib::Request& req, httplib::Response& res)
{
    // Only requests from the loopback address may use these paths.
    if (req.remote_addr != "127.0.0.1") {
        res.status = 403;
        return;
    }
    const QString path = QString::fromStdString(req.path);
    Params params;
    ParseQuery(QueryOf(req), &params);
    if (path == "/admin/faults" && req.method == "POST") {
        std::vector<SFault> list;
        QString error;
        // A bad script adds nothing: no fault from it is added, and the message names the line.
        if (!ParseFaults(QString::fromUtf8(QByteArray::fromStdString(req.body)), &list, &error)) {
            res.status = 400;
            res.set_content(error.toStdString() + "\n", "text/plain");
            return;
        }
        faults.Add(list);
        res.set_content("ok\n", "text/plain");
    } else if (path == "/admin/faults" && req.method == "DELETE") {
        faults.Clear();
        res.set_content("ok\n", "text/plain");
    } else if (path == "/admin/log" && req.method == "GET") {
        std::lock_guard lock(logMutex);
        QByteArray out;
        // Lists method, path, query and body, one request per line, with fields escaped as in the
        // log file.
        for (const SSimRequest& e : requests)
            out += e.method.toUtf8() + '\t' + EscapeLogField(e.path.toUtf8()) + '\t' +
                   EscapeLogField(e.query) + '\t' + EscapeLogField(e.body) + '\n';
        res.set_content(out.toStdString(), "text/plain");
    } else if (path == "/admin/log" && req.method == "DELETE") {
        std::lock_guard lock(logMutex);
        // Same as ClearRequests, so numbers given out earlier still reach the right entries or
        // none.
        requestsCleared += requests.size();
        requests.clear();
        res.set_content("ok\n", "text/plain");
    } else if (path == "/admin/versions" && req.method == "POST") {
        std::lock_guard lock(versionMutex);
        // Missing parameters become empty, which puts back the options' values in VersionCheck.
        offeredVersion = QString::fromUtf8(Param(params, "program"));
        offeredInterfaceVersion = QString::fromUtf8(Param(params, "interface"));
        offeredDownloadUrl = QString::fromUtf8(Param(params, "downloadUrl"));
        res.set_content("ok\n", "text/plain");
    } else {
        res.status = 404;
    }
}

// Order: log the request, take a fault, apply the delay, then close, status and empty faults;
// otherwise build the reply by path and apply the content faults last.
void CStoreSim::SImpl::Handle(const httplib::Request& req, httplib::Response& res)
{
    const QString path = QString::fromStdString(req.path);
    if (path.startsWith("/admin/")) {
        HandleAdmin(req, res);
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    SSimRequest entry;
    entry.time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    entry.method = QString::fromStdString(req.method);
    entry.path = path;
    entry.query = QueryOf(req);
    entry.body = QByteArray::fromStdString(req.body);
    entry.userAgent = QString::fromStdString(req.get_header_value("User-Agent"));

    Params params;
    ParseQuery(entry.query, &params);
    // A form body adds its pairs after the query's.
    if (req.method == "POST" &&
        req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
        ParseQuery(entry.body, &params);

    const bool isInterface = path == "/ebook/PCViewerInterface.do";
    if (isInterface) {
        const QByteArray method = Param(params, "_method");
        // For example, _method=PV0004 gives PCVIEWER_0004; a value of any other length leaves the
        // code empty.
        if (method.startsWith("PV") && method.size() == 6)
            entry.code = "PCVIEWER_" + QString::fromLatin1(method.mid(2));
    } else {
        for (const auto& [digits, pagePath] : BrowserPages())
            if (path == pagePath)
                entry.code = "PCVIEWER_" + digits;
    }
    // Benchmarks compare a client's time with the store's own share of it.
    struct SServeTimer {
        SImpl* sim;
        quint64 number;
        std::chrono::steady_clock::time_point started;
        // Runs on every return path after logging, scripted failures included, so the time covers
        // the delay and building the reply, not sending it.
        ~SServeTimer()
        {
            sim->NoteServeTime(number, std::chrono::duration<double, std::milli>(
                                           std::chrono::steady_clock::now() - started)
                                           .count());
        }
    } timer{this, Log(entry), started};

    // The request is logged before any fault is taken, so even a dropped connection shows in the
    // log.
    const std::optional<SFault> fault = faults.Take(entry.code, path);
    // A delay applies first and combines with any other action of the same fault.
    if (fault && fault->delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
    if (fault && fault->closeConnection) {
        // The socket is shut down before the handler returns, so the status set below never
        // reaches the client.
        ShutdownConnection(req);
        res.status = 500;
        return;
    }
    // A scripted status wins over every content fault of the same fault.
    if (fault && fault->httpStatus > 0) {
        res.status = fault->httpStatus;
        res.set_content("scripted failure\n", "text/plain");
        return;
    }
    if (fault && fault->emptyBody) {
        res.status = 200;
        res.set_content("", "text/xml; charset=euc-kr");
        return;
    }

    QByteArray body;
    std::string type = "text/html; charset=utf-8";
    res.status = 200;
    if (isInterface) {
        type = "text/xml; charset=euc-kr";
        if (fault && fault->notXml) {
            body = "Service temporarily unavailable";
            type = "text/plain";
        } else {
            // A scripted result code replaces the real handler, so the request changes no state.
            const XNode root = fault && fault->resultCode >= 0 ? Frame(fault->resultCode)
                                                               : Interface(entry.code, params);
            SWriteOptions write;
            if (fault) {
                // The drop and the end-tag case apply to a real reply and to a scripted one alike.
                write.drop = fault->dropElement.toLatin1();
                write.xmlBodyUpper = fault->xmlBodyEndTag == "upper";
            }
            body = Serialise(root, write);
        }
    } else if (path == "/ebook/download.do") {
        // Without a fault, or with a fault whose result is -1, the download runs in full.
        body = BookFile(params, fault ? fault->resultCode : -1);
        type = "application/octet-stream";
    } else if (path.startsWith("/img/") || path == "/2004/images/noimage_200.gif") {
        // The fixed no-image path maps to the catalogue's noimage file; any other "/img/x" maps to
        // x in the catalogue folder.
        const QString rel =
            path == "/2004/images/noimage_200.gif" ? catalogue.noimage : path.mid(5);
        QFile file(catalogue.dir + "/" + rel);
        if (!IsSafeRelativePath(rel) || !file.open(QIODevice::ReadOnly)) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        body = file.readAll();
        // Every image goes out as JPEG, whatever the file holds.
        type = "image/jpeg";
    } else if (path == "/") {
        body = HtmlPage("Larkspire store simulator", "tessaly store simulator is running.");
    } else {
        bool page = false;
        // Any path under one of the page prefixes gets a page; all other paths get 404.
        for (const char* prefix : kPagePrefixes) page = page || path.startsWith(prefix);
        if (!page) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        // The page shows its own path and the decoded query, so a test can see what a browser link
        // carried.
        body = HtmlPage(path, QString::fromUtf8(PercentDecode(entry.query)));
    }
    // Downloads, images and pages get the same text in place of their body.
    if (fault && fault->notXml && !isInterface)
        body = "Service temporarily unavailable";

    // For example, a 1000-byte body with short=10 goes out as 10 bytes, and the length header says
    // 10.
    if (fault && fault->shortLength >= 0 && fault->shortLength < body.size())
        body.truncate(qsizetype(fault->shortLength));  // what a client reads of a short length
    if (fault && fault->cutAfter >= 0 && fault->cutAfter < body.size()) {
        // Announce the full length, send the first bytes, then drop the connection.
        const QByteArray full = body;
        // For example, with a 1000-byte body and cut=100, the header announces 1000 and only 100
        // bytes follow. A cut at or beyond the body size is ignored.
        const size_t cut = size_t(fault->cutAfter);
        res.set_content_provider(size_t(full.size()), type,
                                 [full, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset < cut)
                                         sink.write(full.constData() + offset, cut - offset);
                                     // Returning false tells the server library the content
                                     // failed, so it stops the reply after the bytes written.
                                     return false;
                                 });
        return;
    }
    res.set_content(body.toStdString(), type);
}

// ---- public ---------------------------------------------------------------------------------

CStoreSim::CStoreSim() : m_pImpl(std::make_unique<SImpl>()) {}

// Stops the server before the members go, because worker threads hold a reference to them.
CStoreSim::~CStoreSim()
{
    Stop();
}

QString CStoreSim::DefaultCatalogueDir()
{
    return QString::fromUtf8(LKS_STORESIM_CATALOGUE_DIR);
}

// Options are taken only here; a second Start while running fails. Every failure returns false
// with a message in error, when one is given.
bool CStoreSim::Start(const SSimOptions& options, QString* error)
{
    QString dummy;
    // Lets the steps below set *error without checking for null.
    if (!error)
        error = &dummy;
    SImpl& d = *m_pImpl;
    if (d.thread.joinable()) {
        *error = "already running";
        return false;
    }
    d.options = options;
    if (d.options.catalogueDir.isEmpty())
        d.options.catalogueDir = DefaultCatalogueDir();
    if (!LoadCatalogue(d.options.catalogueDir, &d.catalogue, error))
        return false;
    // A start that fails (a port in use) leaves no state folder: the folders it made go again.
    QStringList madeFolders;  // deepest first
    if (!d.options.stateDir.isEmpty()) {
        // For example, with only /tmp existing, the state folder /tmp/a/b gives /tmp/a/b and then
        // /tmp/a.
        for (QString dir = QDir::cleanPath(d.options.stateDir); !QFileInfo::exists(dir);
             dir = QFileInfo(dir).path())
            madeFolders.append(dir);
    }
    struct SUnmakeOnFailure {
        const QStringList& folders;
        bool bStarted = false;
        // rmdir removes only empty folders, and deepest first lets each parent go after its child.
        ~SUnmakeOnFailure()
        {
            if (!bStarted)
                for (const QString& dir : folders) QDir().rmdir(dir);
        }
    } unmake{madeFolders};
    if (!d.options.stateDir.isEmpty() && !QDir().mkpath(d.options.stateDir)) {
        *error = "cannot make the state folder " + d.options.stateDir;
        return false;
    }
    // State is loaded before the server runs, so no request sees it half loaded.
    d.LoadState();
    if (!d.options.faultsFile.isEmpty()) {
        QFile file(d.options.faultsFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = "cannot read " + d.options.faultsFile;
            return false;
        }
        std::vector<SFault> list;
        // Faults are added only after the whole file parses, so a bad file adds none.
        if (!ParseFaults(QString::fromUtf8(file.readAll()), &list, error))
            return false;
        d.faults.Add(list);
    }
    if (!d.options.logFile.isEmpty()) {
        // Owner-only: the lines carry what clients send, passwords of sign-ins included.
        const int fd = ::open(QFile::encodeName(d.options.logFile).constData(),
                              O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        // fdopen takes ownership of the descriptor only on success, so a failure closes it here.
        d.logFile = fd < 0 ? nullptr : ::fdopen(fd, "ab");
        if (!d.logFile) {
            if (fd >= 0)
                ::close(fd);
            *error = "cannot open the log " + d.options.logFile;
            return false;
        }
    }

    // The handler keeps a reference to SImpl, which lives until the destructor has stopped the
    // server.
    auto handler = [&d](const httplib::Request& req, httplib::Response& res) {
        d.Handle(req, res);
    };
    // One handler for every path and method; Handle and HandleAdmin do the routing.
    d.server.Get(".*", handler);
    d.server.Post(".*", handler);
    d.server.Delete(".*", handler);
    d.server.set_keep_alive_max_count(100);
    // Up to eight requests run at once, which is why the state, log and overrides need their own
    // mutexes.
    d.server.new_task_queue = [] { return new httplib::ThreadPool(8); };
    // The library's default also sets SO_REUSEPORT, which lets a second simulator share a port
    // in use and take a part of its requests: a taken port must be an error instead.
    d.server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    // A given port must be free; port 0 or below asks the system for any free port.
    if (options.port > 0) {
        if (!d.server.bind_to_port("127.0.0.1", options.port)) {
            *error = QString("cannot listen on 127.0.0.1:%1: the port is in use or not allowed")
                         .arg(options.port);
            return false;
        }
        d.port = options.port;
    } else {
        d.port = d.server.bind_to_any_port("127.0.0.1");
        if (d.port <= 0) {
            *error = "cannot listen on 127.0.0.1";
            return false;
        }
    }
    // The listen runs on its own thread so Start can return.
    d.thread = std::thread([&d] {
        // A client that hangs up between the server library's liveness check and its write
        // must not end the process (it writes without MSG_NOSIGNAL): its threads, made from
        // this one, keep SIGPIPE blocked.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        d.server.listen_after_bind();
    });
    // From here the bind has succeeded, so the state folder is kept.
    unmake.bStarted = true;
    // Waits up to about five seconds for the server to run, so a client can connect at once; it
    // returns true even if that wait runs out.
    for (int i = 0; i < 5000 && !d.server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Can be called again, or before Start, with no effect; the log is closed only after the workers
// have stopped.
void CStoreSim::Stop()
{
    SImpl& d = *m_pImpl;
    if (d.thread.joinable()) {
        d.server.stop();
        d.thread.join();
    }
    if (d.logFile) {
        std::fclose(d.logFile);
        d.logFile = nullptr;
    }
}

// 0 before Start; afterwards, the given port or the one the system chose.
int CStoreSim::Port() const
{
    return m_pImpl->port;
}

QString CStoreSim::BaseUrl() const
{
    return m_pImpl->BaseUrl();
}

// Uses the options' versions, not the overrides, so the file matches the installed table.
QByteArray CStoreSim::InterfaceXml() const
{
    return "<?xml version=\"1.0\" encoding=\"euc-kr\"?>" +
           m_pImpl->InterfaceTable(m_pImpl->options.version, m_pImpl->options.interfaceVersion);
}

// Builds the table from options alone, on a simulator that never starts. The addresses use the
// options' port, so it should match the port the simulator will use.
QByteArray CStoreSim::InterfaceXmlFor(const SSimOptions& options)
{
    CStoreSim sim;
    sim.m_pImpl->options = options;
    sim.m_pImpl->port = options.port;
    return sim.InterfaceXml();
}

// Written with mode 0644 through WriteFileAtomic.
bool CStoreSim::WriteInterfaceXml(const QString& path, QString* error) const
{
    if (lks::text::WriteFileAtomic(path, InterfaceXml(), 0644))
        return true;
    if (error)
        *error = "cannot write " + path;
    return false;
}

// Takes either "PCVIEWER_0004" or "0004".
QString CStoreSim::InterfaceUrl(const QString& code, const QString& group) const
{
    QString digits = code;
    digits.remove("PCVIEWER_");
    return m_pImpl->InterfaceUrl(digits, group);
}

void CStoreSim::AddFaults(const std::vector<SFault>& faults)
{
    m_pImpl->faults.Add(faults);
}

// The text follows the same rules as a fault file; a bad line adds nothing.
bool CStoreSim::AddFaults(const QString& text, QString* error)
{
    std::vector<SFault> list;
    if (!ParseFaults(text, &list, error))
        return false;
    m_pImpl->faults.Add(list);
    return true;
}

void CStoreSim::ClearFaults()
{
    m_pImpl->faults.Clear();
}

// Returns a copy taken under the lock, so the log may grow while the caller reads it.
std::vector<SSimRequest> CStoreSim::Requests() const
{
    std::lock_guard lock(m_pImpl->logMutex);
    return m_pImpl->requests;
}

void CStoreSim::ClearRequests()
{
    std::lock_guard lock(m_pImpl->logMutex);
    m_pImpl->requestsCleared += m_pImpl->requests.size();
    m_pImpl->requests.clear();
}

// Registers without a password and without the five-device limit. It fails only for an unknown id
// or an empty puid.
bool CStoreSim::RegisterDevice(const QString& userId, const QString& puid)
{
    const SSimAccount* account = m_pImpl->catalogue.FindAccountById(userId);
    if (!account || puid.isEmpty())
        return false;
    std::lock_guard lock(m_pImpl->stateMutex);
    m_pImpl->AddDevice(m_pImpl->StateOf(account->memberNo), puid);
    return true;
}

// Empty strings put back the options' versions and the default download address.
void CStoreSim::SetOfferedVersions(const QString& program, const QString& interfaceTable,
                                   const QString& downloadUrl)
{
    std::lock_guard lock(m_pImpl->versionMutex);
    m_pImpl->offeredVersion = program;
    m_pImpl->offeredInterfaceVersion = interfaceTable;
    m_pImpl->offeredDownloadUrl = downloadUrl;
}

void CStoreSim::SetOfferInterfaceTable(bool bOffer)
{
    std::lock_guard lock(m_pImpl->versionMutex);
    m_pImpl->offerInterfaceContent = bOffer;
}

// Keys are in SSimBook::Key form, ebFileNo_stackNo, so "12_3" hides stack 3 of file 12.
void CStoreSim::SetHiddenBooks(const QStringList& keys)
{
    std::lock_guard lock(m_pImpl->versionMutex);
    m_pImpl->hiddenBooks = std::set<QString>(keys.begin(), keys.end());
}

// Once called, these lists replace the catalogue's, even when they are empty.
void CStoreSim::SetNotices(const std::vector<SSimNotice>& notices,
                           const std::vector<SSimNotice>& recommended,
                           const std::vector<SSimNotice>& banners)
{
    std::lock_guard lock(m_pImpl->versionMutex);
    m_pImpl->noticesSet = true;
    m_pImpl->notices = notices;
    m_pImpl->recommended = recommended;
    m_pImpl->banners = banners;
}

// The catalogue is loaded by Start and not changed while the server runs.
const SSimCatalogue& CStoreSim::Catalogue() const
{
    return m_pImpl->catalogue;
}

}  // namespace lks::storesim
