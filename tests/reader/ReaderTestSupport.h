#pragma once

// What the reader's tests share: an account on this test's system root (registry, local
// settings, interface table pointed at a store simulator), book files from the demo catalogue,
// and a recorder that answers message boxes.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <memory>

#include "TestSupport.h"
#include "common/store/LocalFiles.h"
#include "platform/Paths.h"
#include "reader/IpdFile.h"
#include "tests/viewer-common/ViewerTestCommon.h"
#include "tools/store-sim/StoreSim.h"

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace readertest {

using viewertest::BoxRecorder;
using viewertest::DataRoot;
using viewertest::SetRegValue;

inline const QString kPuid = QStringLiteral("0011AABBCCDD");

inline QString InstallDir()
{
    return lks::platform::SystemRoot() + QStringLiteral("/install");
}

// The demo catalogue's book file of a key ("10001_50001"), or one of the fixture books.
inline QString CatalogueBook(const QString& name)
{
    const QString dir = lks::storesim::CStoreSim::DefaultCatalogueDir();
    for (const QString& candidate : {dir + "/books/" + name, dir + "/fixtures/" + name})
        if (QFileInfo::exists(candidate))
            return candidate;
    return dir + "/books/" + name;
}

// A signed-in account of the home store ("LKS") with the interface table of sim (or a table
// whose addresses lead nowhere when sim is null).
inline void WriteAccount(lks::storesim::CStoreSim* sim, const QString& country = "LKS",
                         const QString& userId = "demo", const QString& memberNo = "M1001")
{
    QDir().mkpath(InstallDir());
    SetRegValue(QStringLiteral("InstallDir"), InstallDir());
    SetRegValue(QStringLiteral("Puid"), kPuid);
    QDir().mkpath(DataRoot());
    ASSERT_TRUE(lks::viewer::WriteLocalSettings(
        DataRoot() + QStringLiteral("/Localsettings.xml"),
        {{"memberNo", memberNo}, {"userID", userId}, {"country", country}, {"puid", kPuid}}));
    const QString tree = country == QLatin1String("LKS") ? "USER" : "GLOBAL_USER";
    QDir().mkpath(DataRoot() + "/ebook/" + tree + "/" + userId + "/Myebook");
    QDir().mkpath(DataRoot() + "/ebook/" + tree + "/" + userId + "/Contents");
    if (sim) {
        QString error;
        ASSERT_TRUE(sim->WriteInterfaceXml(InstallDir() + "/Interface.xml", &error));
    }
}

// The store with the demo account's device registered, and that account signed in here.
inline void StartSignedInStore(lks::storesim::CStoreSim* sim)
{
    QString error;
    ASSERT_TRUE(sim->Start({}, &error)) << error.toStdString();
    ASSERT_TRUE(sim->RegisterDevice("demo", kPuid));
    WriteAccount(sim, "LKS", "demo", "100001");
}

inline QString ContentsDir(const QString& userId = "demo")
{
    return DataRoot() + "/ebook/USER/" + userId + "/Contents";
}

inline QString SettingsPath(const QString& userId = "demo")
{
    return DataRoot() + "/ebook/USER/" + userId + "/Myebook/settings.xml";
}

// Copies a catalogue book into the Contents folder as the library keeps it ("<key>.lkb").
inline QString PlaceLibraryBook(const QString& catalogueName, const QString& key)
{
    const QString to = ContentsDir() + "/" + key + ".lkb";
    QFile::remove(to);
    QFile::copy(CatalogueBook(catalogueName), to);
    return to;
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The page the PDF reader takes from a per-book file when it opens the book; -1 when it
// reads no page (no file, no lastpage element, or a file it moves aside).
inline int IpdLastPage(const QString& path)
{
    lks::reader::SIpdData data;
    return lks::reader::LoadIpdData(path, &data) == lks::reader::IpdLoad::Loaded ? data.nLastPage
                                                                                  : -1;
}

}  // namespace readertest
