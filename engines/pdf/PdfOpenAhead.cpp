#include "engines/pdf/PdfOpenAhead.h"

#include "platform/OpenAhead.h"

namespace lks::pdf {

namespace {

struct Work {
    lks::platform::COpenAhead<CPdfDocument> ahead;
    QString strCjkFont;  // as set when the work started
};

Work& TheWork()
{
    static Work w;
    return w;
}

}  // namespace

void CPdfOpenAhead::Start(const QString& strFile)
{
    Work& w = TheWork();
    w.ahead.Drop();
    w.strCjkFont = CPdfDocument::CjkFontFile();
    w.ahead.Start(strFile, [](const QString& path, const std::atomic<bool>& bStop) {
        auto doc = CPdfDocument::Open(path, QString());
        if (doc) {
            doc->PreparePage(0);
            // The other pages' sizes too, while there is time: the view then needs no worker
            // for them.
            doc->ReadPageSizes(&bStop);
        }
        return doc;
    });
}

std::shared_ptr<CPdfDocument> CPdfOpenAhead::Take(const QString& strFile,
                                                  const QString& strPassword)
{
    Work& w = TheWork();
    auto doc = w.ahead.Take(strFile, [&] {
        return strPassword.isEmpty() && CPdfDocument::CjkFontFile() == w.strCjkFont;
    });
    if (doc)
        doc->AdoptOnThisThread();
    return doc;
}

void CPdfOpenAhead::Drop()
{
    TheWork().ahead.Drop();
}

bool CPdfOpenAhead::Pending()
{
    return TheWork().ahead.Pending();
}

}  // namespace lks::pdf
