#include "engines/epub/EpubOpenAhead.h"

#include "platform/OpenAhead.h"

namespace lks::epub {

namespace {

lks::platform::COpenAhead<CEpubPackage>& TheWork()
{
    static lks::platform::COpenAhead<CEpubPackage> w;
    return w;
}

}  // namespace

void CEpubOpenAhead::Start(const QString& strFile)
{
    TheWork().Start(strFile, [](const QString& path, const std::atomic<bool>&) {
        auto package = std::make_shared<CEpubPackage>();
        // A book that does not open is left to the view, which tells the user.
        return package->Open(path, false) == OpenResult::Ok ? package : nullptr;
    });
}

std::shared_ptr<CEpubPackage> CEpubOpenAhead::Take(const QString& strFile)
{
    return TheWork().Take(strFile);
}

void CEpubOpenAhead::Drop()
{
    TheWork().Drop();
}

bool CEpubOpenAhead::Pending()
{
    return TheWork().Pending();
}

}  // namespace lks::epub
