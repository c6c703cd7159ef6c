/*
 * Synchronises reading data and shelves between this PC and the store, in both directions. ToPC
 * sends one GET per given book and then one for the shelves, and hands each reply to CBookActions,
 * which writes it over the local files; ToServer posts each .ipd file of the Contents folder, then
 * myfolder.xml. A failed step is named in SSyncResult and the run goes on, except that a local
 * file that cannot be read, or the stop flag, ends it with bAborted. TryBegin and End share one
 * process-wide flag, and End clears it unconditionally, so End belongs only after a TryBegin that
 * returned true.
 */
#include "viewer/core/Sync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/net/HttpForm.h"
#include "common/net/URLEncode.h"
#include "common/store/ReaderLock.h"
#include "common/store/StoreProtocol.h"
#include "common/text/Xml.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/ContentInfo.h"
#include "viewer/core/LibraryHost.h"
#include "viewer/core/Shelves.h"
#include "viewer/core/SyncToPC.h"

namespace lks::viewer {

namespace {

// Shared by every CSync instance, so at most one synchronisation runs in the process.
std::atomic<bool> g_bSyncRunning{false};

// Per-book files are small; a bound keeps a stray huge file from being read whole.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

// On false, *out is not a usable file content: the file could not be opened, was over the bound,
// or failed while being read.
bool ReadBounded(const QString& path, QByteArray* out)
{
    QFile f(path);
    // The size is checked before anything is read, so an oversized file costs no read at all.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes)
        return false;
    *out = f.readAll();
    return f.error() == QFileDevice::NoError;
}

// A null flag means the caller gave no way to stop, so the run is never stopped.
bool Stopped(const std::atomic<bool>* stop)
{
    return stop && stop->load();
}

}  // namespace

bool CSync::TryBegin()
{
    // exchange sets the flag and returns its old value in one step: false means this call claimed
    // the run, and true means one was already running and the flag is left as it was.
    return !g_bSyncRunning.exchange(true);
}

void CSync::End()
{
    g_bSyncRunning = false;
}

QString CSync::Base(const QString& code) const
{
    // With no URL for the code, every request built from Base is empty and each FetchOne fails, so
    // every book becomes a failed step.
    const QString url = m_host.InterfaceUrl(code);
    if (url.isEmpty())
        return {};
    return url + QStringLiteral("&puid=") + m_host.Puid() + QStringLiteral("&memberNo=") +
           lks::net::CURLEncode().Encode(m_host.MemberNo());
}

bool CSync::FetchOne(const QString& url, const QString& bookKey, const std::atomic<bool>* stop)
{
    if (url.isEmpty())
        return false;
    lks::net::CHttpForm form(url, 80);
    form.SetStopFlag(stop);
    // A reply of zero or fewer bytes, or a failed request, leaves the local files untouched.
    if (form.Get(url) <= 0)
        return false;  // no reply of its own: nothing is written
    // The book's local data is written over by the server's, and only a return of exactly 1 counts
    // as success.
    return m_actions.GetSyncToPCParseXML(form.GetResponse(), bookKey,
                                         CBookActions::EReadingData::WriteOver) == 1;
}

SSyncResult CSync::ToPC(const QStringList& bookKeys, const std::atomic<bool>* stop)
{
    SSyncResult result;
    const QString base = Base(QStringLiteral("PCVIEWER_0032"));
    for (const QString& key : bookKeys) {
        // Stop is checked before each book; books not yet reached are neither fetched nor listed
        // as failed.
        if (Stopped(stop)) {
            result.bAborted = true;
            return result;
        }
        SBookFacts book;
        // A key the host does not know is skipped without becoming a failed step.
        if (!m_host.GetBook(key, &book))
            continue;
        {
            // Its reader writes the book's data itself: the user is told to close it first.
            lks::platform::CNamedMutex reader;
            // The block only tests whether the book's reader holds it; if it does, the book is
            // listed with a note after its title and nothing is fetched for it.
            if (!lks::store::LockLibraryBook(QString::number(book.ebFileNo),
                                             QString::number(book.stackNo), &reader)) {
                result.failedSteps << book.ebFileName.trimmed() + QStringLiteral(" (읽는 중)");
                continue;
            }
        }
        // With stackNo 3 and ebFileNo 1234 this yields base +
        // "&dataTp=02&stackSeq=3&ebFileNo=1234".
        const QString url = base.isEmpty()
                                ? QString()
                                : base + QStringLiteral("&dataTp=02&stackSeq=") +
                                      QString::number(book.stackNo) + QStringLiteral("&ebFileNo=") +
                                      QString::number(book.ebFileNo);
        // The book key is rebuilt from the numbers, not taken from the caller's key.
        if (!FetchOne(url, MakeBookKey(book.ebFileNo, book.stackNo), stop))
            result.failedSteps << book.ebFileName.trimmed();
    }
    // A stop during the last book also skips the shelves request.
    if (Stopped(stop)) {
        result.bAborted = true;
        return result;
    }
    const QString shelves =
        base.isEmpty() ? QString() : base + QStringLiteral("&dataTp=01&stackSeq=0&ebFileNo=0");
    if (!FetchOne(shelves, QString(), stop))
        result.failedSteps << QStringLiteral("내 책장");
    return result;
}

bool CSync::PostOne(const QString& dataTp, const QString& stackSeq, const QString& ebFileNo,
                    const QString& xmlBody, const std::atomic<bool>* stop)
{
    // The interface URL is used without Base's query string, because puid and memberNo travel as
    // form fields here.
    const QString url = m_host.InterfaceUrl(QStringLiteral("PCVIEWER_0031"));
    if (url.isEmpty())
        return false;
    lks::net::CHttpForm form(url, 0);
    form.SetStopFlag(stop);
    form.SetVariable(QStringLiteral("_method"), QStringLiteral("PV0031"));
    form.SetVariable(QStringLiteral("puid"), m_host.Puid());
    form.SetVariable(QStringLiteral("memberNo"), m_host.MemberNo());
    form.SetVariable(QStringLiteral("dataTp"), dataTp);
    form.SetVariable(QStringLiteral("stackSeq"), stackSeq);
    form.SetVariable(QStringLiteral("ebFileNo"), ebFileNo);
    form.SetVariable(QStringLiteral("xmlBody"), lks::net::CURLEncode().Encode(xmlBody));
    if (form.Post() <= 0)
        return false;
    QString code;
    // Success needs both a reply to the post and a readable result code of "200" in it.
    return ReadResultCode(form.GetResponse(), &code) && code == QLatin1String("200");
}

SSyncResult CSync::ToServer(const std::atomic<bool>* stop)
{
    SSyncResult result;
    const QDir contents(m_host.ContentsDir());
    // Sorting by name makes the upload order the same from run to run.
    const QStringList files =
        contents.entryList({QStringLiteral("*.ipd")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        if (Stopped(stop)) {
            result.bAborted = true;
            return result;
        }
        // For "1234_3.ipd": base "1234_3", fileNo "1234", stackNo "3". For "1234.ipd", stackNo is
        // empty.
        const QString base = QFileInfo(name).completeBaseName();
        const qsizetype cut = base.indexOf(QLatin1Char('_'));
        const QString fileNo = cut < 0 ? base : base.left(cut);
        const QString stackNo = cut < 0 ? QString() : base.mid(cut + 1);
        // The user knows the book by its title; a file of no book in the library by its name.
        SBookFacts book;
        const QString what = m_host.GetBook(base, &book) && !book.ebFileName.trimmed().isEmpty()
                                 ? book.ebFileName.trimmed()
                                 : name;
        QByteArray bytes;
        // An unreadable file ends the whole run; posts already made are not undone.
        if (!ReadBounded(contents.filePath(name), &bytes)) {
            result.failedSteps << what;
            result.bAborted = true;
            return result;
        }
        // A damaged file (cut short, garbage, emptied, another document) would replace the
        // server's good copy, the one a fetch brings back: it stays unsent, and the run says so.
        if (!IsReadingDataFile(bytes)) {
            result.failedSteps << what;
            continue;
        }
        const QString text = lks::text::DecodeXmlBytes(bytes);
        // The body starts at the root tag, which drops the declaration and anything before it.
        const qsizetype start = text.indexOf(QStringLiteral("<ebookcontent"));
        if (start < 0) {
            result.failedSteps << what;
            continue;
        }
        if (!PostOne(QStringLiteral("02"), stackNo, fileNo, text.mid(start), stop))
            result.failedSteps << what;
    }

    // Without myfolder.xml there is no shelves step at all, and no failure is recorded.
    const QString myfolder = m_host.MyebookDir() + QStringLiteral("/myfolder.xml");
    if (QFileInfo::exists(myfolder) && !Stopped(stop)) {
        QByteArray bytes;
        if (!ReadBounded(myfolder, &bytes)) {
            result.failedSteps << QStringLiteral("내 책장");
            result.bAborted = true;
            return result;
        }
        const QString text = lks::text::DecodeXmlBytes(bytes);
        // The body runs from "<MyLibrary" up to the wrapper's end tag, or to the end of the text
        // when that tag is missing or comes earlier. For example, start 120 and end 900 give
        // mid(120, 780).
        const qsizetype start = text.indexOf(QStringLiteral("<MyLibrary"));
        const qsizetype end = text.indexOf(QStringLiteral("</TessalyPCViewerSyncData>"));
        const QString body =
            start < 0 ? QString() : text.mid(start, end < start ? -1 : end - start).trimmed();
        std::vector<SShelf> shelves;
        // The shelves are parsed only as a check and the result is discarded; an empty body or
        // unparsable shelves is never posted.
        if (body.isEmpty() ||
            !ShelvesFromXml(bytes, static_cast<const ContentMap*>(nullptr), &shelves) ||
            !PostOne(QStringLiteral("01"), QStringLiteral("0"), QStringLiteral("0"), body, stop))
            result.failedSteps << QStringLiteral("내 책장");
    }
    // A stop raised during the last post still marks the run aborted.
    if (Stopped(stop))
        result.bAborted = true;
    return result;
}

QString CSync::ResultText(bool bToPC, const SSyncResult& result)
{
    const QString what = bToPC ? QStringLiteral("PC로 동기화") : QStringLiteral("서버로 동기화");
    // Ok needs no failed steps and no abort, so an aborted run with an empty list gets only the
    // first line of the failure text.
    if (result.Ok())
        return what + QStringLiteral(" 완료");
    QString text = what + QStringLiteral("하지 못했습니다.");
    if (!result.failedSteps.isEmpty())
        text += QStringLiteral("\n실패: ") + result.failedSteps.join(QStringLiteral(", "));
    return text;
}

}  // namespace lks::viewer
