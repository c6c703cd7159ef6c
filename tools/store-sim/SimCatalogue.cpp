/*
 * Loads a store simulator's catalogue from catalogue.json in a folder and offers linear lookups
 * over it. LoadCatalogue parses books, accounts, three notice lists and a noimage entry. A missing
 * numeric field becomes 0, except pblctTp, ebSaleTp and downloadTp, which become 1. The Find
 * methods return pointers into the catalogue's vectors, which stay valid only while those vectors
 * are not changed.
 */
#include "tools/store-sim/SimCatalogue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lks::storesim {

// When several books share the same pair, the first match in file order wins. nullptr is returned
// when none match.
const SSimBook* SSimCatalogue::FindBook(int ebFileNo, int stackNo) const
{
    for (const SSimBook& book : books)
        if (book.ebFileNo == ebFileNo && book.stackNo == stackNo)
            return &book;
    return nullptr;
}

const SSimAccount* SSimCatalogue::FindAccountById(const QString& id) const
{
    for (const SSimAccount& account : accounts)
        if (account.id == id)
            return &account;
    return nullptr;
}

// An empty memberNo never matches, not even an account whose memberNo is also empty.
const SSimAccount* SSimCatalogue::FindAccountByMember(const QString& memberNo) const
{
    for (const SSimAccount& account : accounts)
        if (!memberNo.isEmpty() && account.memberNo == memberNo)
            return &account;
    return nullptr;
}

namespace {

std::vector<SSimNotice> ReadNotices(const QJsonArray& array)
{
    std::vector<SSimNotice> out;
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        out.push_back({o["title"].toString(), o["link"].toString(), o["image"].toString()});
    }
    return out;
}

}  // namespace

// *catalogue is replaced only on success, so a failed load leaves the caller's catalogue as it was
// and sets *error.
bool LoadCatalogue(const QString& dir, SSimCatalogue* catalogue, QString* error)
{
    QFile file(dir + "/catalogue.json");
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "cannot read " + file.fileName();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        *error = file.fileName() + ": " + parseError.errorString();
        return false;
    }
    const QJsonObject root = doc.object();
    SSimCatalogue c;
    c.dir = dir;
    // An entry that is not an object reads as an empty object, so it becomes a book holding only
    // the default values.
    for (const QJsonValue& v : root["books"].toArray()) {
        const QJsonObject o = v.toObject();
        SSimBook b;
        b.prdNo = o["prdNo"].toInt();
        b.ebFileNo = o["ebFileNo"].toInt();
        b.stackNo = o["stackNo"].toInt();
        b.ebPrdTp = o["ebPrdTp"].toInt();
        // pblctTp, ebSaleTp and downloadTp default to 1, while the other numbers default to 0.
        b.pblctTp = o["pblctTp"].toInt(1);
        b.ebSaleTp = o["ebSaleTp"].toInt(1);
        b.downloadTp = o["downloadTp"].toInt(1);
        b.downCntPolicy = o["downCntPolicy"].toInt();
        b.downCntStart = o["downCntStart"].toInt();
        b.prdNm = o["prdNm"].toString();
        b.ebFileName = o["ebFileName"].toString();
        b.writer = o["writer"].toString();
        b.readEndDts = o["readEndDts"].toString();
        b.buyDts = o["buyDts"].toString();
        b.downEndDts = o["downEndDts"].toString();
        b.usePeriodStr = o["usePeriodStr"].toString();
        b.fileVer = o["fileVer"].toString();
        b.publisher = o["publisher"].toString();
        b.category = o["category"].toString();
        b.fileType = o["fileType"].toString();
        b.file = o["file"].toString();
        b.cover = o["cover"].toString();
        b.reading = o["reading"].toString();
        c.books.push_back(b);
    }
    for (const QJsonValue& v : root["accounts"].toArray()) {
        const QJsonObject o = v.toObject();
        c.accounts.push_back({o["id"].toString(), o["password"].toString(),
                              o["memberNo"].toString(), o["country"].toString(),
                              o["userNo"].toString(), o["shelves"].toString()});
    }
    c.notices = ReadNotices(root["notices"].toArray());
    c.recommended = ReadNotices(root["recommended"].toArray());
    c.banners = ReadNotices(root["banners"].toArray());
    c.noimage = root["noimage"].toString();
    // The load fails unless the file has at least one book and at least one account.
    if (c.books.empty() || c.accounts.empty()) {
        *error = file.fileName() + ": no books or no accounts";
        return false;
    }
    *catalogue = std::move(c);
    return true;
}

}  // namespace lks::storesim
