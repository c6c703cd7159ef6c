// Covers against the store simulator: fetched a few at a time in the background, never stored
// as the default picture, and given up on when the image server does not answer.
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

TEST_F(Covers, FetchesWhatIsMissingAndLeavesNoFileForAFailure)
{
    QFile have(Path("1_1"));
    ASSERT_TRUE(have.open(QIODevice::WriteOnly));
    have.write("mine");
    have.close();
    const std::vector<SCoverJob> jobs = {
        {"1_1", m_covers[0], Path("1_1")},                        // there already
        {"2_1", m_covers[1], Path("2_1")},                        // fetched
        {"3_1", QString(), Path("3_1")},                          // no address
        {"4_1", m_sim.BaseUrl() + "/img/none.jpg", Path("4_1")},  // 404
        {"5_1", "  " + m_covers[2] + " ", Path("5_1")},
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
    EXPECT_EQ(out.nFailed, 2);
    EXPECT_FALSE(out.bServerDead);
    std::sort(arrived.begin(), arrived.end());
    EXPECT_EQ(arrived, (std::vector<QString>{"2_1", "5_1"}));
    QFile mine(Path("1_1"));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "mine");
    EXPECT_GT(QFileInfo(Path("2_1")).size(), 100);
    // Neither a picture nor the default picture under the cover's name: a placeholder is drawn
    // and the next refresh tries again.
    EXPECT_FALSE(QFileInfo::exists(Path("3_1")));
    EXPECT_FALSE(QFileInfo::exists(Path("4_1")));
    for (const auto& r : m_sim.Requests()) EXPECT_FALSE(r.path.contains("noimage")) << r.path.toStdString();
    EXPECT_EQ(ImageRequests(), 3);
    // Nothing half written is left behind.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 3);
}

// A picture over the size cap never reaches the disk; a fetched one is the owner's alone.
TEST_F(Covers, OversizedPicturesStayOffTheDisk)
{
    const QString big = m_covers[0];
    const SCoverOutcome capped =
        FetchCovers({{"1_1", big, Path("1_1")}}, nullptr, nullptr, kCoverFetchParallel, 100);
    EXPECT_EQ(capped.nFailed, 1);
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    const SCoverOutcome fetched = FetchCovers({{"1_1", big, Path("1_1")}}, nullptr, nullptr);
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
        jobs.push_back({key, m_covers[size_t(i) % m_covers.size()], Path(key)});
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
        jobs.push_back({key, m_covers[size_t(i) % m_covers.size()], Path(key)});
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
