#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>

#include "common/net/Request.h"

namespace lks::net {

using VariableMap = std::map<QString, QString>;

// The body of a POST, or the query string a GET builds from variables.
class HttpPostData {
public:
    // From a form's variables (names in first-set order): url-encoded, or multipart when a
    // name begins with "&" (a file field whose value is the file's path).
    HttpPostData(const VariableMap& variables, const QStringList& names);
    // Raw bytes; no content type gives "application/x-www-form-urlencoded".
    static HttpPostData FromRaw(const QByteArray& data, const QString& strContentType = {});
    // A file sent as the body; no content type gives the type of the file's extension.
    static HttpPostData FromFile(const QString& strPath, const QString& strContentType = {});
    virtual ~HttpPostData() = default;

    // The url-encoded text of the variables, or the raw bytes.
    QByteArray UrlEncodedText() const;
    bool IsRaw() const { return m_bRaw; }
    bool IsMultipart() const { return m_bMultipart; }
    bool IsFile() const { return !m_strFilePath.isEmpty(); }
    bool IsStreamed() const { return IsMultipart() || IsFile(); }
    const QString& ContentType() const { return m_strContentType; }
    qint64 Length() const { return m_nLength; }
    const QString& BoundaryId() const { return m_strBoundaryId; }

    // Sends a multipart or file body through a started streamed send. 1 when sent; 0 when the
    // progress callback stopped it; -1 when a file cannot be read (error -10) or a write failed.
    int Send(Request& request, ProgressCallback pfnProgress, void* pUserData);

    // Content type of a file: "application/vnd" + its extension, or the registry's
    // "Content Type" of the extension under HKEY_CLASSES_ROOT.
    static QString FileContentType(const QString& strPath);

private:
    HttpPostData() = default;
    QByteArray PartHeader(const QString& strName) const;
    QByteArray ClosingLine() const;
    int SendFile(Request& request, const QString& strPath, qint64& nSent,
                 ProgressCallback pfnProgress, void* pUserData);

    VariableMap m_mapVariables;
    QStringList m_arrNames;
    bool m_bHasVariables = false;
    QByteArray m_raw;
    bool m_bRaw = false;
    QString m_strFilePath;
    QString m_strContentType;
    qint64 m_nLength = 0;
    QString m_strBoundaryId;
    int m_nStreamedParts = 0;
    bool m_bMultipart = false;
};

}  // namespace lks::net
