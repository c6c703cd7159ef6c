// Covers against the store simulator: fetched a few at a time in the background, the image
// server's default picture in place of a missing one, and given up on when the image server
// does not answer.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "tools/store-sim/StoreSim.h"
#include "viewer/core/Covers.h"

using namespace lks::viewer;

namespace {

class Covers : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_sim.Start(lks::storesim::SSimOptions(), &error)) << error.toStdString();
        ASSERT_TRUE(m_dir.isValid());
        for (const auto& b : m_sim.Catalogue().books)
            if (!b.cover.isEmpty())
                m_covers.push_back(m_sim.BaseUrl() + "/img/" + b.cover);
        ASSERT_GE(m_covers.size(), 8u);
    }

    QString Path(const QString& key) const { return m_dir.path() + "/" + key + ".jpg"; }

    int ImageRequests() const
    {
        int n = 0;
        for (const auto& r : m_sim.Requests()) n += r.path.startsWith("/img/") ? 1 : 0;
        return n;
    }

    lks::storesim::CStoreSim m_sim;
    QTemporaryDir m_dir;
    std::vector<QString> m_covers;
};

}  // namespace

TEST_F(Covers, FetchesWhatIsMissingAndStoresTheDefaultPictureForAFailure)
{
    QFile have(Path("1_1"));
    ASSERT_TRUE(have.open(QIODevice::WriteOnly));
    have.write("mine");
    have.close();
    const QString def = m_sim.BaseUrl() + "/2004/images/noimage_200.gif";
    const QString noDefault = m_sim.BaseUrl() + "/img/no-default.gif";
    const std::vector<SCoverJob> jobs = {
        {"1_1", m_covers[0], Path("1_1"), def},                        // there already
        {"2_1", m_covers[1], Path("2_1"), def},                        // fetched
        {"3_1", QString(), Path("3_1"), def},                          // no address: default
        {"4_1", m_sim.BaseUrl() + "/img/none.jpg", Path("4_1"), def},  // 404: default
        {"5_1", "  " + m_covers[2] + " ", Path("5_1"), def},
        {"6_1", m_sim.BaseUrl() + "/img/gone.jpg", Path("6_1"), noDefault},  // neither
    };
    std::vector<QString> arrived;
    std::mutex mutex;
    const SCoverOutcome out = FetchCovers(
        jobs,
        [&](const QString& key) {
            std::lock_guard lock(mutex);
            arrived.push_back(key);
        },
        nullptr);
    EXPECT_EQ(out.nSkipped, 1);
    EXPECT_EQ(out.nFetched, 2);
    EXPECT_EQ(out.nDefaults, 2);
    EXPECT_EQ(out.nFailed, 1);
    EXPECT_FALSE(out.bServerDead);
    std::sort(arrived.begin(), arrived.end());
    EXPECT_EQ(arrived, (std::vector<QString>{"2_1", "3_1", "4_1", "5_1"}));
    QFile mine(Path("1_1"));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "mine");
    EXPECT_GT(QFileInfo(Path("2_1")).size(), 100);
    // The default picture is stored like any other cover, so it is not fetched again.
    EXPECT_GT(QFileInfo(Path("3_1")).size(), 0);
    EXPECT_EQ(QFileInfo(Path("3_1")).size(), QFileInfo(Path("4_1")).size());
    // When the default cannot be had either, the cover is left for the next fetch: one try
    // of each, no loop.
    EXPECT_FALSE(QFileInfo::exists(Path("6_1")));
    int defaults = 0, others = 0;
    for (const auto& r : m_sim.Requests()) {
        defaults += r.path == "/2004/images/noimage_200.gif";
        others += r.path == "/img/gone.jpg" || r.path == "/img/no-default.gif";
    }
    EXPECT_EQ(defaults, 2);
    EXPECT_EQ(others, 2);
    // Nothing half written is left behind.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 5);

    // A second run finds every file but the one that failed, and asks only for that.
    m_sim.ClearRequests();
    const SCoverOutcome again = FetchCovers(jobs, {}, nullptr);
    EXPECT_EQ(again.nSkipped, 5);
    EXPECT_EQ(again.nFailed, 1);
}

TEST(DefaultCoverUrl, TheImageServersNoImagePicture)
{
    const struct {
        const char* img;
        const char* store;
        const char* expected;
    } cases[] = {
        {"http://img.example.com:8080/covers/1.jpg?x=1", "http://store.example.com/a.do",
         "http://img.example.com:8080/2004/images/noimage_200.gif"},
        {"", "https://store.example.com/ebook/PCViewerInterface.do?_method=PV0004",
         "https://store.example.com/2004/images/noimage_200.gif"},
        {"  ", "http://127.0.0.1:18102/x", "http://127.0.0.1:18102/2004/images/noimage_200.gif"},
        {"file:///etc/passwd", "", ""},  // only a web server's picture
        {"not a url", "also not", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultCoverUrl(QString::fromUtf8(c.img), QString::fromUtf8(c.store)),
                  QString::fromUtf8(c.expected))
            << c.img;
}

// A picture over the size cap never reaches the disk; a fetched one is the owner's alone.
TEST_F(Covers, OversizedPicturesStayOffTheDisk)
{
    const QString big = m_covers[0];
    const SCoverOutcome capped =
        FetchCovers({{"1_1", big, Path("1_1"), {}}}, nullptr, nullptr, kCoverFetchParallel, 100);
    EXPECT_EQ(capped.nFailed, 1);
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    const SCoverOutcome fetched = FetchCovers({{"1_1", big, Path("1_1"), {}}}, nullptr, nullptr);
    EXPECT_EQ(fetched.nFetched, 1);
    EXPECT_EQ(QFileInfo(Path("1_1")).permissions() & (QFile::ReadGroup | QFile::ReadOther |
                                                        QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

TEST_F(Covers, ADeadImageServerIsGivenUpOnAfterAFewAttempts)
{
    QString error;
    ASSERT_TRUE(m_sim.AddFaults("/img/ close count=0", &error)) << error.toStdString();
    std::vector<SCoverJob> jobs;
    for (int i = 0; i < 40; ++i) {
        const QString key = QString::number(100 + i) + "_1";
        jobs.push_back({key, m_covers[size_t(i) % m_covers.size()], Path(key), {}});
    }
    const SCoverOutcome out = FetchCovers(jobs, {}, nullptr);
    EXPECT_TRUE(out.bServerDead);
    EXPECT_EQ(out.nFailed, 40);
    EXPECT_LE(ImageRequests(), kCoverDeadServerAttempts + kCoverFetchParallel - 1);
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());

    // A slow server is not a dead one: a bounded number wait at a time, all arrive.
    m_sim.ClearFaults();
    m_sim.ClearRequests();
    ASSERT_TRUE(m_sim.AddFaults("/img/ delay=300 count=0", &error));
    jobs.resize(8);
    QElapsedTimer t;
    t.start();
    const SCoverOutcome slow = FetchCovers(jobs, {}, nullptr);
    EXPECT_EQ(slow.nFetched, 8);
    EXPECT_GE(t.elapsed(), 2 * 300);  // 8 covers, 4 at a time
    EXPECT_EQ(ImageRequests(), 8);
}

TEST_F(Covers, AStopEndsTheRun)
{
    QString error;
    ASSERT_TRUE(m_sim.AddFaults("/img/ delay=3000 count=0", &error));
    std::vector<SCoverJob> jobs;
    for (int i = 0; i < 20; ++i) {
        const QString key = QString::number(100 + i) + "_1";
        jobs.push_back({key, m_covers[size_t(i) % m_covers.size()], Path(key), {}});
    }
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    QElapsedTimer t;
    t.start();
    const SCoverOutcome out = FetchCovers(jobs, {}, &stop);
    stopper.join();
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_EQ(out.nFetched, 0);
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
}
