/*
 * Test doubles for the download code. CTestHost keeps the library tables, daily log, message boxes
 * and error dialogs in memory behind one mutex. CStoreFixture writes a catalogue to disk, starts
 * the store simulator on it, and points the host and a CBookActions at that simulator. Start must
 * succeed before any download is run, because it fills the host's interface URLs, book facts and
 * list numbers from the running simulator, registers this PC, and only then builds the actions.
 * Tests queue message-box answers with AnswerNext and read back what the download code did through
 * the recording getters.
 */
#include "DownloadTestHost.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "TestSupport.h"
#include "platform/GuiBridge.h"

namespace dltest {

// Returns an empty string for a code that was never set. Start fills only PCVIEWER_0011, _0024 and
// _0032.
QString CTestHost::InterfaceUrl(const QString& code) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapInterface.find(code);
    return it == m_mapInterface.end() ? QString() : it->second;
}

QString CTestHost::ErrorText(const QString& code) const
{
    // Returns a made-up text that carries the code, so a test can tell which result was shown.
    return QStringLiteral("result text %1").arg(code);
}

QStringList CTestHost::LibraryKeys() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList keys;
    // Keys come out in the map's sorted order, so DefaultBooks gives 1001_1, 1002_2, 1234_5678.
    for (const auto& [key, book] : m_mapBooks) keys << key;
    return keys;
}

bool CTestHost::GetBook(const QString& key, lks::viewer::SBookFacts* book) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapBooks.find(key);
    // *book is written only when the key is found; a missing key leaves it as the caller passed
    // it.
    if (it == m_mapBooks.end())
        return false;
    *book = it->second;
    return true;
}

// The first date is ignored, and a null lastDate leaves any stored date unchanged.
void CTestHost::SetBookDates(const QString& key, const QString*, const QString* lastDate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (lastDate)
        m_mapLastDate[key] = *lastDate;
}

void CTestHost::SetBookDownloaded(const QString& key, bool bDownloaded)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A downloaded book goes to list 1 and any other to list 2. ListOf answers 0 only for keys
    // never set here or in Start.
    m_mapList[key] = bDownloaded ? 1 : 2;
}

bool CTestHost::IsOnline()
{
    // Counts each probe. m_bOnline is atomic and read without the mutex, so a test may switch it
    // while workers run.
    ++m_nProbes;
    return m_bOnline;
}

int CTestHost::MessageBox(const QString& text, const QString& caption, unsigned type)
{
    // The callback runs before the mutex is taken, so it may call the host's locking getters
    // without deadlocking on the non-recursive std::mutex.
    if (m_fnOnBox)
        m_fnOnBox({caption, text, type});
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arrBoxes.push_back({caption, text, type});
    // Queued answers are used first in, first out; with none queued, the box is taken as OK.
    if (m_arrAnswers.empty())
        return lks::platform::IDOK;
    const int answer = m_arrAnswers.front();
    m_arrAnswers.pop_front();
    return answer;
}

void CTestHost::ShowDownloadErrors(const std::map<QString, QString>& errors)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arrErrorDialogs.push_back(errors);
}

void CTestHost::RemoveFromShelf(const QString& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arrShelf.removeAll(key);
}

void CTestHost::WriteLog(const QString& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arrLog << line;
}

QStringList CTestHost::Logged() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrLog;
}

std::vector<SBox> CTestHost::Boxes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrBoxes;
}

void CTestHost::AnswerNext(int answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arrAnswers.push_back(answer);
}

int CTestHost::ListOf(const QString& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapList.find(key);
    return it == m_mapList.end() ? 0 : it->second;
}

QString CTestHost::LastDate(const QString& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapLastDate.find(key);
    return it == m_mapLastDate.end() ? QString() : it->second;
}

std::vector<SCatalogueBook> DefaultBooks()
{
    // Deterministic filler: each byte is the top 8 bits of a 32-bit recurrence started from the
    // seed, so the same seed and size give the same bytes.
    auto bytes = [](int seed, int size) {
        QByteArray b(size, '\0');
        quint32 x = quint32(seed) * 2654435761u + 1;
        for (int i = 0; i < size; ++i) {
            x = x * 1664525u + 1013904223u;
            b[i] = char(x >> 24);
        }
        return b;
    };
    // Filler wrapped as a book of its type, so that the download's whole-book check holds: a
    // zip with one entry and its central directory, or a PDF with its header and trailer.
    auto epub = [&](int seed, int size) {
        const QByteArray body = bytes(seed, size);
        // The local header signature and 26 zero bytes make a 30-byte header before the body. For
        // epub(1, 300000) the central directory therefore starts at offset 300030.
        QByteArray zip = QByteArray("PK\x03\x04", 4) + QByteArray(26, '\0') + body;
        const quint32 cdOffset = quint32(zip.size());
        // One 46-byte central directory record: the signature plus 42 zero bytes.
        zip += QByteArray("PK\x01\x02", 4) + QByteArray(42, '\0');
        auto le = [](quint32 v, int n) {
            QByteArray out;
            for (int i = 0; i < n; ++i) out += char((v >> (8 * i)) & 0xFF);
            return out;
        };
        // End record, little-endian through le: disk numbers 0, one entry on this disk and one in
        // total, a directory size of 46, the directory's offset, and no comment.
        zip += QByteArray("PK\x05\x06", 4) + le(0, 4) + le(1, 2) + le(1, 2) + le(46, 4) +
               le(cdOffset, 4) + le(0, 2);
        return zip;
    };
    auto pdf = [&](int seed, int size) {
        // A PDF header goes before the filler, and startxref and %%EOF lines go after it.
        return "%PDF-1.4\n" + bytes(seed, size) + "\nstartxref\n9\n%%EOF\n";
    };
    // Book 1001_1 carries reading data (last page 4 of 10, one bookmark). Book 1002_2's name holds
    // quotes and a "/stackno 9" that the stub reader's option lookup would match if the name were
    // split into words. Book 1234_5678 has fileVer 1.10.
    return {
        {1001, 1, QStringLiteral("첫째 책"), QStringLiteral("epub"), QStringLiteral("1.0"),
         epub(1, 300000),
         QStringLiteral("<ebookcontent><lastpage pageno=\"4\" pagecount=\"10\"/>"
                        "<bookmarks><bookmark pageno=\"2\"><Contents><![CDATA[책갈피]]>"
                        "</Contents></bookmark></bookmarks></ebookcontent>")},
        {1002, 2, QStringLiteral("Second \"quoted\" /stackno 9"), QStringLiteral("pdf"),
         QStringLiteral("2.0"), pdf(2, 5000), QString()},
        {1234, 5678, QStringLiteral("셋째"), QStringLiteral("epub"), QStringLiteral("1.10"),
         epub(3, 70000), QString()},
    };
}

CStoreFixture::CStoreFixture() = default;

CStoreFixture::~CStoreFixture()
{
    // Waits for running workers first, so none is still busy when the actions, and then the
    // simulator, go away.
    WaitForWorkers();
    m_pActions.reset();
    m_sim.Stop();
}

bool CStoreFixture::Start(const std::vector<SCatalogueBook>& books, QString* error)
{
    m_arrBooks = books;
    const QString root = lkstest::SystemRoot();
    m_strCatalogueDir = root + QStringLiteral("/catalogue");
    QDir().mkpath(m_strCatalogueDir + QStringLiteral("/books"));
    QJsonArray list;
    for (const SCatalogueBook& b : books) {
        // For example, ebFileNo 1234 and stackNo 5678 give books/1234_5678.bin. A failed open or a
        // short write stops Start with the path in *error.
        const QString file = QStringLiteral("books/%1_%2.bin").arg(b.ebFileNo).arg(b.stackNo);
        QFile f(m_strCatalogueDir + QLatin1Char('/') + file);
        if (!f.open(QIODevice::WriteOnly) || f.write(b.bytes) != b.bytes.size()) {
            *error = QStringLiteral("cannot write ") + f.fileName();
            return false;
        }
        QJsonObject o;
        // prdNo repeats ebFileNo, and prdNm and ebFileName both take the book's name.
        o["prdNo"] = b.ebFileNo;
        o["ebFileNo"] = b.ebFileNo;
        o["stackNo"] = b.stackNo;
        o["prdNm"] = b.name;
        o["ebFileName"] = b.name;
        o["fileVer"] = b.fileVer;
        o["fileType"] = b.type;
        o["file"] = file;
        o["reading"] = b.reading;
        list.append(o);
    }
    QJsonObject account;
    account["id"] = "demo";
    account["password"] = "demo1234";
    // The same member number as the host's m_strMemberNo set below.
    account["memberNo"] = "M+100";
    account["country"] = "LKS";
    account["userNo"] = "U1";
    QJsonObject catalogue;
    catalogue["books"] = list;
    catalogue["accounts"] = QJsonArray{account};
    QFile json(m_strCatalogueDir + QStringLiteral("/catalogue.json"));
    // An empty write counts as a failure too.
    if (!json.open(QIODevice::WriteOnly) || json.write(QJsonDocument(catalogue).toJson()) <= 0) {
        *error = QStringLiteral("cannot write catalogue.json");
        return false;
    }
    json.close();

    lks::storesim::SSimOptions options;
    options.catalogueDir = m_strCatalogueDir;
    // The simulator is started only after the catalogue files are written, and the host's URLs
    // below are taken from it once it runs.
    if (!m_sim.Start(options, error))
        return false;

    CTestHost& h = m_host;
    h.m_strPuid = QStringLiteral("0011AABBCCDD");
    h.m_strMemberNo = QStringLiteral("M+100");
    h.m_strContentsDir = root + QStringLiteral("/user/Contents");
    h.m_strMyebookDir = root + QStringLiteral("/user/Myebook");
    QDir().mkpath(h.m_strContentsDir);
    QDir().mkpath(h.m_strMyebookDir);
    // Only these three interface codes are copied from the simulator into the host.
    for (const char* code : {"PCVIEWER_0011", "PCVIEWER_0024", "PCVIEWER_0032"})
        h.m_mapInterface[QString::fromLatin1(code)] = m_sim.InterfaceUrl(QString::fromLatin1(code));
    for (const SCatalogueBook& b : books) {
        lks::viewer::SBookFacts f;
        f.ebFileNo = b.ebFileNo;
        f.stackNo = b.stackNo;
        f.ebFileName = b.name;
        f.fileType = b.type;
        f.fileVer = b.fileVer;
        // The "+" of the member number is written as %2B, because a bare "+" in a query reads as a
        // space.
        f.downloadUrl =
            m_sim.BaseUrl() + QStringLiteral("/ebook/download.do?memberNo=M%2B100&ebFileNo=") +
            QString::number(b.ebFileNo) + QStringLiteral("&stackNo=") + QString::number(b.stackNo);
        const QString key = QStringLiteral("%1_%2").arg(b.ebFileNo).arg(b.stackNo);
        h.m_mapBooks[key] = f;
        // Every catalogue book starts in list 2, as not downloaded.
        h.m_mapList[key] = 2;
    }

    // This PC is a registered device of the account.
    if (!m_sim.RegisterDevice(QStringLiteral("demo"), h.m_strPuid)) {
        *error = QStringLiteral("cannot register this PC under the demo account");
        return false;
    }

    // The actions are made only after the host is filled and the device registered, and
    // ReloadDownloadInfo runs last, once the host can answer.
    m_pActions = std::make_unique<lks::viewer::CBookActions>(m_host);
    m_pActions->SetProgramDir(QStringLiteral(LKS_STUB_READER_DIR));
    m_pActions->ReloadDownloadInfo();
    return true;
}

int CStoreFixture::CountRequests(const QString& codeOrPath) const
{
    int n = 0;
    // A request counts if either its interface code or its path equals the argument.
    for (const auto& r : m_sim.Requests())
        if (r.code == codeOrPath || r.path == codeOrPath)
            ++n;
    return n;
}

void CStoreFixture::Fault(const QString& lines)
{
    QString error;
    if (!m_sim.AddFaults(lines, &error))
        qFatal("bad fault: %s", qPrintable(error));
}

bool WaitForWorkers(int timeoutMs)
{
    // Polls the global worker registry until no worker runs; returns false after timeoutMs.
    return WaitFor([] { return lks::platform::CWorkerRegistry::Instance().RunningCount() == 0; },
                   timeoutMs);
}

}  // namespace dltest
