#include "viewer/core/PurchaseList.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/text/IntParse.h"
#include "common/text/Xml.h"
#include "platform/AtomicFile.h"

namespace lks::viewer {

namespace {

enum class Kind { Int, Text, Trimmed, TrimmedInt };

struct SField {
    const char* name;
    Kind kind;
    int ST_CONTENT_INFO::*pInt;
    QString ST_CONTENT_INFO::*pText;
};

// The record's fields in the order the server writes them.
const SField kFields[] = {
    {"prdNo", Kind::Int, &ST_CONTENT_INFO::prdNo, nullptr},
    {"ebFileNo", Kind::TrimmedInt, &ST_CONTENT_INFO::ebFileNo, nullptr},
    {"stackNo", Kind::TrimmedInt, &ST_CONTENT_INFO::stackNo, nullptr},
    {"prdNm", Kind::Text, nullptr, &ST_CONTENT_INFO::prdNm},
    {"ebFileName", Kind::Trimmed, nullptr, &ST_CONTENT_INFO::ebFileName},
    {"writer", Kind::Text, nullptr, &ST_CONTENT_INFO::writer},
    {"ebPrdTp", Kind::Int, &ST_CONTENT_INFO::ebPrdTp, nullptr},
    {"pblctTp", Kind::Int, &ST_CONTENT_INFO::pblctTp, nullptr},
    {"ebSaleTp", Kind::Int, &ST_CONTENT_INFO::ebSaleTp, nullptr},
    {"fileSize", Kind::Int, &ST_CONTENT_INFO::fileSize, nullptr},
    {"downloadTp", Kind::Int, &ST_CONTENT_INFO::downloadTp, nullptr},
    {"downCnt", Kind::Int, &ST_CONTENT_INFO::downCnt, nullptr},
    {"downCntPolicy", Kind::Int, &ST_CONTENT_INFO::downCntPolicy, nullptr},
    {"readEndDts", Kind::Text, nullptr, &ST_CONTENT_INFO::readEndDts},
    {"buyDts", Kind::Text, nullptr, &ST_CONTENT_INFO::buyDts},
    {"ebImgUrl", Kind::Trimmed, nullptr, &ST_CONTENT_INFO::ebImgUrl},
    {"downloadUrl", Kind::Trimmed, nullptr, &ST_CONTENT_INFO::downloadUrl},
    {"downEndDts", Kind::Text, nullptr, &ST_CONTENT_INFO::downEndDts},
    {"usePeriodStr", Kind::Text, nullptr, &ST_CONTENT_INFO::usePeriodStr},
    {"fileVer", Kind::Text, nullptr, &ST_CONTENT_INFO::fileVer},
    {"publisher", Kind::Text, nullptr, &ST_CONTENT_INFO::publisher},
    {"category", Kind::Text, nullptr, &ST_CONTENT_INFO::category},
    {"fileType", Kind::Text, nullptr, &ST_CONTENT_INFO::fileType},
    {"userNo", Kind::Text, nullptr, &ST_CONTENT_INFO::userNo},
};
constexpr int kFieldCount = int(sizeof(kFields) / sizeof(kFields[0]));

// Index of the field named name, or -1. Children usually come in table order, so the field
// after the previous one is tried first.
int FindField(const char* name, int hint)
{
    if (hint >= 0 && hint < kFieldCount && std::strcmp(kFields[hint].name, name) == 0)
        return hint;
    for (int i = 0; i < kFieldCount; ++i)
        if (std::strcmp(kFields[i].name, name) == 0)
            return i;
    return -1;
}

bool IsAscii(const char* p)
{
    for (; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

// The text of each field in the book before: most books share dates, the user's numbers, the
// publisher or the kind of file, and an equal value is shared instead of decoded again.
struct SRecentTexts {
    const char* raw[kFieldCount] = {};
    QString text[kFieldCount];
};

// A book number as it must be to name the book's files: decimal digits (a "+" before them at
// most), within int.
bool ReadBookNumber(QByteArray text, int* out)
{
    if (text.startsWith('+'))
        text.remove(0, 1);
    if (text.isEmpty() || text.size() > 10)
        return false;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > std::numeric_limits<int>::max())
        return false;
    *out = int(value);
    return true;
}

// pBad: set to the text of a book number that is no number (the record names no file then).
ST_CONTENT_INFO ParseContent(const lks::text::CXmlDoc& doc, pugi::xml_node content,
                             SRecentTexts* recent, QString* pBad)
{
    ST_CONTENT_INFO info;
    bool seen[kFieldCount] = {};
    int hint = 0;
    for (pugi::xml_node child = lks::text::FirstChildElement(content); child;
         child = lks::text::NextSiblingElement(child)) {
        const int i = FindField(child.name(), hint);
        if (i < 0)
            continue;
        hint = i + 1;
        if (seen[i])  // the first element of a name counts
            continue;
        seen[i] = true;
        const SField& f = kFields[i];
        // One text node: its bytes are the whole value.
        const pugi::xml_node value = child.first_child();
        const pugi::xml_node_type type = value.type();
        const bool single = (type == pugi::node_pcdata || type == pugi::node_cdata) &&
                            !(value.next_sibling().type() == pugi::node_pcdata ||
                              value.next_sibling().type() == pugi::node_cdata);
        const char* bytes = single ? value.value() : nullptr;
        if (f.kind == Kind::TrimmedInt) {
            const QByteArray number =
                (bytes ? QByteArray::fromRawData(bytes, qsizetype(std::strlen(bytes)))
                       : doc.Text(child).toUtf8())
                    .trimmed();
            if (!ReadBookNumber(number, &(info.*f.pInt)) && pBad->isEmpty()) {
                // Told in the daily log: one line, whatever the server sent.
                QByteArray shown = number.left(40);
                for (char& c : shown)
                    if (c < 0x20 || c > 0x7e)
                        c = '?';
                *pBad = QString::fromLatin1(f.name) + QLatin1Char('=') + QString::fromLatin1(shown);
            }
            continue;
        }
        if (f.kind == Kind::Int) {
            // A number in plain ASCII is read from the bytes; ToInt skips the same ASCII white
            // space that trimming would.
            if (bytes && IsAscii(bytes)) {
                info.*f.pInt =
                    lks::text::ToInt(QByteArray::fromRawData(bytes, qsizetype(std::strlen(bytes))));
                continue;
            }
        } else if (bytes && recent->raw[i] && std::strcmp(recent->raw[i], bytes) == 0) {
            info.*f.pText = recent->text[i];
            continue;
        }
        QString text = doc.Text(child);
        switch (f.kind) {
            case Kind::Int:
                info.*f.pInt = lks::text::ToInt(text);
                break;
            case Kind::TrimmedInt:
                break;  // read above
            case Kind::Text:
                info.*f.pText = std::move(text);
                break;
            case Kind::Trimmed:
                info.*f.pText = text.trimmed();
                break;
        }
        if (f.pText) {
            recent->raw[i] = bytes;
            recent->text[i] = info.*f.pText;
        }
    }
    // Without its number the record would be book 0 and share its files with any other such
    // record.
    for (const char* name : {"ebFileNo", "stackNo"}) {
        const int i = FindField(name, 0);
        if (!seen[i] && pBad->isEmpty())
            *pBad = QString::fromLatin1(name) + QStringLiteral(" missing");
    }
    return info;
}

}  // namespace

namespace {

// Adds the books of one "myContents": from its first "content" on, every following element.
void AddContents(const lks::text::CXmlDoc& doc, pugi::xml_node first, SContentsReply* reply)
{
    SRecentTexts recent;
    for (pugi::xml_node content = first; content;
         content = lks::text::NextSiblingElement(content)) {
        QString bad;
        ST_CONTENT_INFO info = ParseContent(doc, content, &recent, &bad);
        if (!bad.isEmpty()) {
            // Such a record would share its file names with another book: it is left out.
            reply->refused << bad;
            continue;
        }
        // One key function for every book list: the parser must not key a book apart from
        // the code that looks it up by its numbers.
        QString key = MakeBookKey(info.ebFileNo, info.stackNo);
        reply->contents.insert_or_assign(std::move(key), std::move(info));
    }
}

bool ParseWhole(const QByteArray& bytes, SContentsReply* reply)
{
    *reply = SContentsReply();
    lks::text::CXmlDoc doc;
    if (!doc.Parse(bytes))
        return false;
    pugi::xml_node response = lks::text::FirstChildElement(doc.Doc(), "ebook-response");
    if (!response)
        return false;
    reply->bRoot = true;
    reply->bHasCode = lks::net::ReadReplyCode(doc, &reply->strCode);
    if (pugi::xml_node list = lks::text::FirstChildElement(response, "myContents"))
        AddContents(doc, lks::text::FirstChildElement(list, "content"), reply);
    return true;
}

// The tree of a whole list costs several times its bytes (two nodes for each field of each
// book). The reply as the store writes it ("...<myContents><content>...</content><content>...
// </myContents>...") is read in pieces instead: the document without the books, then the
// books a few hundred at a time, each piece cut after a "</content>" that a "<content>"
// follows. A cut that falls inside markup (a comment, CDATA, a value) leaves a piece that is
// not well formed on its own; then, and for any other shape, false: the whole is read as one.
constexpr qsizetype kPieceBytes = 256 * 1024;
const QByteArray kOpen = "<myContents>";
const QByteArray kClose = "</myContents>";
const QByteArray kCut = "</content><content>";

// Where the books start: after the first "<myContents", which must open the plain element.
// -1 when there is none (yet) or it is not that.
qsizetype BodyStart(const QByteArray& bytes)
{
    const qsizetype at = bytes.indexOf("<myContents");
    if (at < 0 || !QByteArrayView(bytes).sliced(at).startsWith(kOpen))
        return -1;
    return at + kOpen.size();
}

// The end of the next piece from *from: after a cut at least kPieceBytes on, before end;
// -1 when the bytes up to end hold none.
qsizetype PieceEnd(const QByteArray& bytes, qsizetype from, qsizetype end)
{
    if (end - from <= kPieceBytes)
        return -1;
    const qsizetype c = bytes.indexOf(kCut, from + kPieceBytes);
    return c >= 0 && c < end ? c + qsizetype(std::strlen("</content>")) : -1;
}

// Reads the books of bytes[from, to) into out. started: the first "content" was met.
bool ReadPiece(const char* data, qsizetype size, lks::text::XmlEncoding encoding, bool started,
               SContentsReply* out)
{
    lks::text::CXmlDoc piece;
    if (!piece.ParseFragment(data, size_t(size), encoding))
        return false;
    pugi::xml_node first = lks::text::FirstChildElement(piece.Doc(), started ? nullptr : "content");
    if (first)
        AddContents(piece, first, out);
    return true;
}

// Adds from's books to to; a book already in to is replaced, as a later duplicate is.
void AddLaterBooks(ContentMap* to, ContentMap&& from)
{
    if (to->empty()) {
        to->swap(from);
        return;
    }
    while (!from.empty()) {
        ContentMap::node_type node = from.extract(from.begin());
        // Books mostly come in key order, so the end is the first place tried. A node that
        // finds its key taken stays in node.
        const auto at = to->insert(to->end(), std::move(node));
        if (node)
            at->second = std::move(node.mapped());
    }
}

}  // namespace

// Reads pieces of books on a few threads, each piece into its own list; Collect adds the lists
// in the order the pieces were given, so the result is what reading them one after another
// gives. Only the first piece given looks for the first "content": every later one is cut just
// before a "<content>", so it starts with a book either way.
class CPieceWorkers {
public:
    // nMaxThreads: worker threads at most beside the caller; -1: as many as the machine
    // spares.
    explicit CPieceWorkers(int nMaxThreads = -1) : m_nMaxThreads(nMaxThreads) {}
    ~CPieceWorkers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bStop = true;
        }
        m_work.notify_all();
        for (std::thread& t : m_threads) t.join();
    }
    CPieceWorkers(const CPieceWorkers&) = delete;
    CPieceWorkers& operator=(const CPieceWorkers&) = delete;

    // piece must stay as it is until Collect. While several pieces are not taken yet, the
    // caller reads them itself, so pieces copied from a reply that arrives faster than it is
    // read do not pile up.
    void Add(QByteArray piece, lks::text::XmlEncoding encoding)
    {
        std::unique_lock lock(m_mutex);
        auto job = std::make_unique<SJob>();
        job->bytes = std::move(piece);
        job->encoding = encoding;
        job->bFirst = !m_bAnyPiece;
        m_bAnyPiece = true;
        m_jobs.push_back(std::move(job));
        if (int(m_threads.size()) < MaxThreads() && int(m_threads.size()) < Waiting()) {
            try {
                m_threads.emplace_back([this] { Run(); });
            } catch (const std::system_error&) {
                // No thread to be had: the caller reads the pieces itself.
            }
        }
        m_work.notify_one();
        while (Waiting() >= 2 * MaxThreads() && RunOne(lock)) {
        }
    }

    // Waits for every piece given. False when one was not well formed (out is then as it was).
    bool Collect(SContentsReply* out)
    {
        std::unique_lock lock(m_mutex);
        // The caller has nothing else to do meanwhile.
        while (RunOne(lock)) {
        }
        m_done.wait(lock, [this] { return m_nDone == m_jobs.size(); });
        bool ok = true;
        for (const auto& job : m_jobs) ok = ok && job->bOk;
        if (ok)
            for (const auto& job : m_jobs) {
                AddLaterBooks(&out->contents, std::move(job->books));
                out->refused += job->refused;
            }
        m_jobs.clear();
        m_nNext = m_nDone = 0;
        return ok;
    }

private:
    struct SJob {
        QByteArray bytes;
        lks::text::XmlEncoding encoding = lks::text::XmlEncoding::Utf8;
        bool bFirst = false;
        bool bOk = false;
        ContentMap books;
        QStringList refused;
    };

    int MaxThreads() const
    {
        // The window and network threads keep a core; more than a few threads gain little.
        static const int n = std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 4);
        return m_nMaxThreads >= 0 ? m_nMaxThreads : n;
    }
    int Waiting() const { return int(m_jobs.size() - m_nNext); }

    // Reads the first piece not taken, if any, with lock released meanwhile.
    bool RunOne(std::unique_lock<std::mutex>& lock)
    {
        if (m_bStop || m_nNext == m_jobs.size())
            return false;
        SJob* job = m_jobs[m_nNext++].get();
        lock.unlock();
        SContentsReply read;
        job->bOk = ReadPiece(job->bytes.constData(), job->bytes.size(), job->encoding, !job->bFirst,
                             &read);
        job->books = std::move(read.contents);
        job->refused = std::move(read.refused);
        job->bytes = QByteArray();
        lock.lock();
        ++m_nDone;
        m_done.notify_all();
        return true;
    }

    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [this] { return m_bStop || m_nNext < m_jobs.size(); });
            if (m_bStop)
                return;
            RunOne(lock);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work;  // a piece to read, or the end
    std::condition_variable m_done;  // a piece was read
    std::vector<std::unique_ptr<SJob>> m_jobs;
    size_t m_nNext = 0;  // the first piece not taken
    size_t m_nDone = 0;
    bool m_bAnyPiece = false;
    bool m_bStop = false;
    const int m_nMaxThreads;
    std::vector<std::thread> m_threads;
};

namespace {

// The list runs from the first "<myContents" to the last "</myContents>". Anything else of
// that name inside makes a piece that is not well formed (an end tag without its start). The
// books of bytes[bodyStart, from) are with workers already; the rest and the document around
// them are read here.
bool FinishInPieces(const QByteArray& bytes, qsizetype bodyStart, qsizetype from,
                    CPieceWorkers& workers, SContentsReply* out)
{
    const qsizetype bodyEnd = bytes.lastIndexOf(kClose);
    if (bodyEnd < from)
        return false;
    lks::text::CXmlDoc doc;
    if (!doc.Parse(bytes.left(bodyStart) + bytes.mid(bodyEnd)))
        return false;
    const pugi::xml_node response = lks::text::FirstChildElement(doc.Doc(), "ebook-response");
    const pugi::xml_node list = lks::text::FirstChildElement(response, "myContents");
    if (!list || list.first_child())
        return false;  // the cut element is not the list the reader takes
    out->bRoot = true;
    out->bHasCode = lks::net::ReadReplyCode(doc, &out->strCode);
    while (from < bodyEnd) {
        qsizetype to = PieceEnd(bytes, from, bodyEnd);
        if (to < 0)
            to = bodyEnd;
        // bytes outlives the pieces: they are all read before this returns.
        workers.Add(QByteArray::fromRawData(bytes.constData() + from, to - from), doc.Encoding());
        from = to;
    }
    return workers.Collect(out);
}

bool ParseInPieces(const QByteArray& bytes, SContentsReply* reply, int nMaxThreads)
{
    const qsizetype bodyStart = BodyStart(bytes);
    if (bodyStart < 0 || bytes.lastIndexOf(kClose) - bodyStart < kPieceBytes)
        return false;
    SContentsReply out;
    CPieceWorkers workers(nMaxThreads);
    if (!FinishInPieces(bytes, bodyStart, bodyStart, workers, &out))
        return false;
    *reply = std::move(out);
    return true;
}

}  // namespace

CContentsStreamReader::CContentsStreamReader() = default;
CContentsStreamReader::~CContentsStreamReader() = default;

void CContentsStreamReader::Progress(const QByteArray& soFar)
{
    if (m_bGaveUp)
        return;
    if (m_nBodyStart < 0) {
        m_nBodyStart = BodyStart(soFar);
        if (m_nBodyStart < 0) {
            // The list opens near the start of a reply; far on without it, the end decides.
            m_bGaveUp = soFar.size() > kPieceBytes;
            return;
        }
        m_nFrom = m_nBodyStart;
        m_encoding = lks::text::DeclaredEncoding(soFar);
        m_pWorkers = std::make_unique<CPieceWorkers>();
    }
    // The last bytes may still grow into a longer piece: only pieces followed by a cut are read.
    // Each is a copy: the reply goes on growing, and may move, while a worker reads it.
    for (qsizetype to; (to = PieceEnd(soFar, m_nFrom, soFar.size())) >= 0; m_nFrom = to)
        m_pWorkers->Add(soFar.mid(m_nFrom, to - m_nFrom), m_encoding);
}

bool CContentsStreamReader::Finish(const QByteArray& bytes, SContentsReply* reply)
{
    // Nothing read ahead, or a shape the pieces do not fit: as a reply read at once.
    if (m_bGaveUp || m_nBodyStart < 0 || m_nFrom == m_nBodyStart ||
        lks::text::DeclaredEncoding(bytes) != m_encoding)
        return ParseContentsReply(bytes, reply);
    m_bGaveUp = true;  // one reply per reader
    SContentsReply out;
    if (!FinishInPieces(bytes, m_nBodyStart, m_nFrom, *m_pWorkers, &out))
        return ParseContentsReply(bytes, reply);
    *reply = std::move(out);
    return true;
}

bool ParseContentsReply(const QByteArray& bytes, SContentsReply* reply)
{
    if (ParseInPieces(bytes, reply, -1))
        return true;
    return ParseWhole(bytes, reply);
}

bool ParseContentsReplyOnThisThread(const QByteArray& bytes, SContentsReply* reply)
{
    if (ParseInPieces(bytes, reply, 0))
        return true;
    return ParseWhole(bytes, reply);
}

bool ParseContentsFile(const QString& path, SContentsReply* reply)
{
    QByteArray bytes;
    if (!lks::text::ReadWholeFile(path, &bytes, 256 * 1024 * 1024)) {
        *reply = SContentsReply();
        return false;
    }
    return ParseContentsReply(bytes, reply);
}

}  // namespace lks::viewer
