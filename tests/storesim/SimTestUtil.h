#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "common/text/Cp949.h"
#include "common/text/Xml.h"
#include "tools/store-sim/StoreSim.h"

namespace simtest {

struct SReply {
    int status = 0;  // 0: no HTTP reply at all
    QByteArray body;
    QString contentType;
};

// GET or POST of a path (with query) on 127.0.0.1:port.
SReply Get(int port, const QByteArray& target, int timeoutMs = 10000);
SReply PostForm(int port, const QByteArray& path, const QByteArray& body);
SReply GetUrl(const QString& url);

// Sends a GET by hand and returns every byte the server sent until it closed.
QByteArray RawGet(int port, const QByteArray& target);

// ebook-response/result/resultCode of a parsed reply; -1 when missing.
int ResultCode(lks::text::CXmlDoc& doc);

// The form encoder of the clients: letters, digits and "*-._" stay, every other byte is %XX.
QByteArray FormEncode(const QByteArray& bytes);
// The URL encoder of the clients (reserved characters, bytes < 33 and > 122 encoded).
QByteArray UrlEncode(const QByteArray& bytes);

// A simulator on a free port with the generated catalogue and state in memory.
std::unique_ptr<lks::storesim::CStoreSim> StartSim(const QString& stateDir = {});

// Signs `id` in with `puid` through PCVIEWER_0002; returns the result code.
int SignIn(int port, const QByteArray& id, const QByteArray& pwd, const QByteArray& puid,
           const QByteArray& site = "LKS");

// Interface request: "/ebook/PCViewerInterface.do?_method=PVnnnn&site=LKS" + suffix.
QByteArray Iface(const char* digits, const QByteArray& suffix = {}, const QByteArray& site = "LKS");

}  // namespace simtest
