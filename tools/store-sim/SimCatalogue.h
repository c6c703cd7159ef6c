#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace lks::storesim {

// One purchasable book of the demo catalogue (the fields the purchase list carries).
struct SSimBook {
    int prdNo = 0;
    int ebFileNo = 0;
    int stackNo = 0;
    int ebPrdTp = 0;
    int pblctTp = 1;
    int ebSaleTp = 1;
    int downloadTp = 1;
    int downCntPolicy = 0;  // downloads allowed per account; 0: no limit
    int downCntStart = 0;   // downloads already made when the demo starts
    QString prdNm, ebFileName, writer, readEndDts, buyDts, downEndDts, usePeriodStr, fileVer,
        publisher, category, fileType;
    QString file;     // relative to the catalogue folder
    QString cover;    // relative; empty: the purchase list gives no cover address
    QString reading;  // initial reading data (<ebookcontent>...), may be empty

    QString Key() const { return QString("%1_%2").arg(ebFileNo).arg(stackNo); }
};

struct SSimAccount {
    QString id, password, memberNo, country, userNo;
    QString shelves;  // initial <MyLibrary>...</MyLibrary>
};

struct SSimNotice {
    QString title, link, image;  // image: banners only
};

struct SSimCatalogue {
    QString dir;
    std::vector<SSimBook> books;
    std::vector<SSimAccount> accounts;
    std::vector<SSimNotice> notices, recommended, banners;
    QString noimage;

    const SSimBook* FindBook(int ebFileNo, int stackNo) const;
    const SSimAccount* FindAccountById(const QString& id) const;
    const SSimAccount* FindAccountByMember(const QString& memberNo) const;
};

// Reads DIR/catalogue.json.
bool LoadCatalogue(const QString& dir, SSimCatalogue* catalogue, QString* error);

}  // namespace lks::storesim
