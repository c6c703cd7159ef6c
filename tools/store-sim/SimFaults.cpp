/*
 * Turns a plain-text fault script into SFault records and hands them out to matching requests.
 * ParseFaults reads one fault per non-blank line, and CFaultList keeps the parsed faults in the
 * order they were added. Take picks the first fault whose match fits a request's interface code or
 * path, and counts that fault down. A mutex guards the list, since requests may call Take while
 * faults are added or cleared.
 */
#include "tools/store-sim/SimFaults.h"

#include <QStringList>

namespace lks::storesim {

namespace {

// An empty value fails, so bare flags such as "close" are never numeric. Text with non-digits,
// such as "12abc", also fails.
bool ToNumber(const QString& value, long long* out)
{
    bool ok = false;
    *out = value.toLongLong(&ok);
    return ok;
}

}  // namespace

// For example, "PCVIEWER_0004 count=2 result=500" gives a fault for that code with count 2 and
// resultCode 500. A line holding only "count=3" is rejected, because count is not an action.
bool ParseFaults(const QString& text, std::vector<SFault>* faults, QString* error)
{
    const QStringList lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        // Everything from the first '#' to the end of the line is dropped, so a line that holds
        // only a comment becomes blank.
        const int hash = line.indexOf('#');
        if (hash >= 0)
            line.truncate(hash);
        // simplified() folds tabs and runs of spaces into single spaces, so items may be split by
        // any whitespace.
        const QStringList words = line.simplified().split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        SFault fault;
        fault.match = words[0];
        bool hasAction = false;
        for (int i = 1; i < words.size(); ++i) {
            const QString& word = words[i];
            const int eq = word.indexOf('=');
            const QString key = eq < 0 ? word : word.left(eq);
            const QString value = eq < 0 ? QString() : word.mid(eq + 1);
            long long number = 0;
            // Every word is tried as a number; only the numeric keys look at the result, and each
            // key also checks the range it needs.
            const bool numeric = ToNumber(value, &number);
            bool ok = true;
            if (key == "close") {
                fault.closeConnection = true;
            } else if (key == "notxml") {
                fault.notXml = true;
            } else if (key == "empty") {
                fault.emptyBody = true;
            } else if (key == "count" && numeric && number >= 0) {
                fault.count = int(number);
                continue;  // not an action by itself
            } else if (key == "result" && numeric && number >= 0) {
                fault.resultCode = int(number);
            } else if (key == "status" && numeric && number >= 100 && number <= 599) {
                fault.httpStatus = int(number);
            } else if (key == "delay" && numeric && number >= 0) {
                fault.delayMs = int(number);
            } else if (key == "cut" && numeric && number >= 0) {
                fault.cutAfter = number;
            } else if (key == "short" && numeric && number >= 0) {
                fault.shortLength = number;
            } else if (key == "drop" && !value.isEmpty()) {
                fault.dropElement = value;
            } else if (key == "xmlbody" && (value == "upper" || value == "lower")) {
                fault.xmlBodyEndTag = value;
            } else {
                ok = false;
            }
            if (!ok) {
                if (error)
                    *error = QString("line %1: bad item '%2'").arg(n + 1).arg(word);
                return false;
            }
            hasAction = true;
        }
        // A line with a match but no action would build a fault that does nothing, so it is
        // rejected like a bad item.
        if (!hasAction) {
            if (error)
                *error = QString("line %1: no fault given for '%2'").arg(n + 1).arg(fault.match);
            return false;
        }
        faults->push_back(fault);
    }
    return true;
}

void CFaultList::Add(const std::vector<SFault>& faults)
{
    std::lock_guard lock(m_mutex);
    m_arrFaults.insert(m_arrFaults.end(), faults.begin(), faults.end());
}

void CFaultList::Clear()
{
    std::lock_guard lock(m_mutex);
    m_arrFaults.clear();
}

// A match starting with '/' is a path prefix. Any other match must equal the code, ignoring case,
// and never matches an empty code.
std::optional<SFault> CFaultList::Take(const QString& code, const QString& path)
{
    std::lock_guard lock(m_mutex);
    // Faults are tried in the order they were added, so an earlier fault hides a later one with
    // the same match until the earlier one runs out.
    for (auto it = m_arrFaults.begin(); it != m_arrFaults.end(); ++it) {
        const bool matches =
            it->match.startsWith('/')
                ? path.startsWith(it->match)
                : (!code.isEmpty() && it->match.compare(code, Qt::CaseInsensitive) == 0);
        if (!matches)
            continue;
        SFault fault = *it;
        // The copy is taken before the count drops, so the caller sees the count as it was. With
        // count 0 the fault is never erased and applies to every matching request.
        if (it->count > 0 && --it->count == 0)
            m_arrFaults.erase(it);
        return fault;
    }
    return std::nullopt;
}

}  // namespace lks::storesim
