#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

namespace lks::viewer {

class CBookActions;
class CLibraryHost;

// How a synchronisation went: the steps that failed, in order ("" each: none failed).
struct SSyncResult {
    QStringList failedSteps;
    bool bAborted = false;  // ended early (a file that cannot be read, or the program ending)
    bool Ok() const { return failedSteps.isEmpty() && !bAborted; }
};

// The two synchronisations of reading data and shelves with the store. Each request is judged
// by its own reply only; a failed one changes nothing locally and the next step still runs.
// Runs on a worker; stop (the worker's flag) ends it between and inside requests.
class CSync {
public:
    CSync(CLibraryHost& host, CBookActions& actions) : m_host(host), m_actions(actions) {}

    // PCVIEWER_0032: the reading data of each of bookKeys (the downloaded books), then the
    // shelves, written over the local files.
    SSyncResult ToPC(const QStringList& bookKeys, const std::atomic<bool>* stop);
    // PCVIEWER_0031: every per-book file of the Contents folder, then myfolder.xml. A per-book
    // file that cannot be read ends the run (what was sent stays sent); one that does not read
    // as a per-book file is not sent and is a failed step.
    SSyncResult ToServer(const std::atomic<bool>* stop);

    // One synchronisation at a time in the program: false when one runs already.
    static bool TryBegin();
    static void End();

    // The user's texts for a result: "PC로 동기화 완료" or which steps failed.
    static QString ResultText(bool bToPC, const SSyncResult& result);

private:
    // A GET of the fetch request; the reply handled only when the request itself succeeded.
    // bookKey: the book the request names; empty for the shelves request.
    bool FetchOne(const QString& url, const QString& bookKey, const std::atomic<bool>* stop);
    bool PostOne(const QString& dataTp, const QString& stackSeq, const QString& ebFileNo,
                 const QString& xmlBody, const std::atomic<bool>* stop);
    QString Base(const QString& code) const;

    CLibraryHost& m_host;
    CBookActions& m_actions;
};

}  // namespace lks::viewer
