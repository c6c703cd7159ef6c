#include "common/text/HitContext.h"

namespace lks::text {

namespace {

bool IsBreak(QChar ch)
{
    return ch.isSpace() || ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator ||
           ch == QChar::ObjectReplacementCharacter || ch == QChar::Nbsp;
}

}  // namespace

QString HitContext(const QString& body, qsizetype nPos, qsizetype nLength, int nBefore, int nTotal)
{
    nPos = qBound(qsizetype(0), nPos, body.size());
    nLength = qBound(qsizetype(0), nLength, body.size() - nPos);
    qsizetype from = qMax(qsizetype(0), nPos - nBefore);
    // Begin at the start of a word: the one cut into when it starts a few characters earlier,
    // else the next one (never past the hit).
    if (from > 0 && !IsBreak(body.at(from - 1))) {
        qsizetype back = from - 1;
        while (back > 0 && back > from - 4 && !IsBreak(body.at(back - 1))) --back;
        if (back == 0 || IsBreak(body.at(back - 1))) {
            from = back;
        } else {
            for (qsizetype i = from; i < nPos; ++i) {
                if (IsBreak(body.at(i))) {
                    from = i + 1;
                    break;
                }
            }
        }
    }
    // Plenty of characters past the cut: white space shrinks when it is simplified.
    QString text = body.mid(from, nPos - from + nLength + 2 * nTotal);
    for (QChar& ch : text)
        if (IsBreak(ch))
            ch = QLatin1Char(' ');
    text = text.simplified();
    return text.left(nTotal);
}

}  // namespace lks::text
