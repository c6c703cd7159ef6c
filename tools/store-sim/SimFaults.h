#pragma once

#include <QByteArray>
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

namespace lks::storesim {

// One scripted fault. It applies to requests whose interface code ("PCVIEWER_0004") or path
// prefix ("/img/cover/") matches, for the next `count` of them (0: until cleared).
struct SFault {
    QString match;
    int count = 1;
    int resultCode = -1;           // reply with this result code instead
    int httpStatus = 0;            // reply with this HTTP status
    int delayMs = 0;               // wait before replying
    long long cutAfter = -1;       // send the full length but only this many body bytes, then close
    long long shortLength = -1;    // announce (and send) only this many body bytes: a length
                                   // header smaller than the body
    bool closeConnection = false;  // close the connection before any reply byte
    bool notXml = false;           // a reply that is not XML
    bool emptyBody = false;        // HTTP 200 with an empty body
    QString dropElement;           // leave this element out of the reply
    QString xmlBodyEndTag;         // "upper" (</xmlBody>) or "lower" (</xmlbody>)
};

// Parses "MATCH key=value ... flag" lines; '#' starts a comment. Keys: count, result, status,
// delay, cut, short, drop, xmlbody; flags: close, notxml, empty. Returns false with a message on a
// bad line.
bool ParseFaults(const QString& text, std::vector<SFault>* faults, QString* error);

class CFaultList {
public:
    void Add(const std::vector<SFault>& faults);
    void Clear();
    // Takes the first fault that matches (counting it down); none when nothing matches.
    std::optional<SFault> Take(const QString& code, const QString& path);

private:
    std::mutex m_mutex;
    std::vector<SFault> m_arrFaults;
};

}  // namespace lks::storesim
