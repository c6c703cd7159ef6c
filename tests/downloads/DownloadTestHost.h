#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "TestSupport.h"
#include "tests/viewer-common/ViewerTestCommon.h"
#include "tools/store-sim/StoreSim.h"
#include "viewer/core/BookActions.h"
#include "viewer/core/LibraryHost.h"

namespace dltest {

struct SBox {
    QString caption;
    QString text;
    unsigned type = 0;
};

// The main window as the download code sees it: the book lists and tables in memory, message
// boxes recorded and answered from a queue (OK when it is empty).
class CTestHost : public lks::viewer::CLibraryHost {
public:
    QString InterfaceUrl(const QString& code) const override;
    QString Puid() const override { return m_strPuid; }
    QString MemberNo() const override { return m_strMemberNo; }
    QString ContentsDir() const override { return m_strContentsDir; }
    QString MyebookDir() const override { return m_strMyebookDir; }
    QString ErrorText(const QString& code) const override;
    QStringList LibraryKeys() const override;
    bool GetBook(const QString& key, lks::viewer::SBookFacts* book) const override;
    void SetBookDates(const QString& key, const QString* firstDate,
                      const QString* lastDate) override;
    void SetBookDownloaded(const QString& key, bool bDownloaded) override;
    int LibraryKind() const override { return m_nLibraryKind; }
    bool IsOnline() override;
    int MessageBox(const QString& text, const QString& caption, unsigned type) override;
    void LibraryChanged() override { ++m_nLibraryChanged; }
    void RelayoutView() override { ++m_nRelayouts; }
    void RefreshLibrary() override { ++m_nRefreshLibrary; }
    void ShowDownloadErrors(const std::map<QString, QString>& errors) override;
    void RemoveFromShelf(const QString& key) override;
    void WriteLog(const QString& line) override;

    std::vector<SBox> Boxes() const;
    // The daily-log steps written, in order, that start with prefix.
    QStringList LogSteps(const QString& prefix) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrLog.filter(
            QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix)));
    }
    // Called as each box opens (on the caller's thread), before it is answered.
    std::function<void(const SBox&)> m_fnOnBox;
    void AnswerNext(int answer);
    // List 1 or 2 the book is in (0: neither).
    int ListOf(const QString& key) const;
    QString LastDate(const QString& key) const;
    // The daily-log texts written so far.
    QStringList Logged() const;

    mutable std::mutex m_mutex;
    std::map<QString, QString> m_mapInterface;
    std::map<QString, lks::viewer::SBookFacts> m_mapBooks;
    std::map<QString, int> m_mapList;
    std::map<QString, QString> m_mapLastDate;
    std::vector<SBox> m_arrBoxes;
    std::deque<int> m_arrAnswers;
    std::vector<std::map<QString, QString>> m_arrErrorDialogs;
    QStringList m_arrShelf;
    QStringList m_arrLog;
    QString m_strPuid, m_strMemberNo, m_strContentsDir, m_strMyebookDir;
    int m_nLibraryKind = 0;
    std::atomic<bool> m_bOnline{true};
    std::atomic<int> m_nProbes{0};
    std::atomic<int> m_nLibraryChanged{0};
    std::atomic<int> m_nRelayouts{0};
    std::atomic<int> m_nRefreshLibrary{0};
};

// A book of the test catalogue.
struct SCatalogueBook {
    int ebFileNo;
    int stackNo;
    QString name;
    QString type;
    QString fileVer;
    QByteArray bytes;
    QString reading;
};

// Store simulator with a small catalogue of its own, an account with this PC registered, and
// the host and download code pointed at it.
class CStoreFixture {
public:
    CStoreFixture();
    ~CStoreFixture();

    bool Start(const std::vector<SCatalogueBook>& books, QString* error);
    // Requests the simulator saw, "PCVIEWER_nnnn" or the path, with their queries.
    std::vector<lks::storesim::SSimRequest> Requests() const { return m_sim.Requests(); }
    int CountRequests(const QString& codeOrPath) const;
    void Fault(const QString& lines);

    lks::storesim::CStoreSim m_sim;
    CTestHost m_host;
    std::unique_ptr<lks::viewer::CBookActions> m_pActions;
    std::vector<SCatalogueBook> m_arrBooks;
    QString m_strCatalogueDir;
};

// Default catalogue: three books in key order 1001_1, 1002_2, 1234_5678.
std::vector<SCatalogueBook> DefaultBooks();

using lkstest::WaitFor;
// Waits until every worker of the program has ended.
bool WaitForWorkers(int timeoutMs = 30000);

using viewertest::ReadAll;

}  // namespace dltest
