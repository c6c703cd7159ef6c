// Address parsing, query strings and base addresses of the HTTP client.
#include <gtest/gtest.h>

#include "common/net/HttpForm.h"
#include "common/net/HttpPostData.h"
#include "common/net/Request.h"

using lks::net::CHttpForm;

TEST(HttpFormUrl, ParsingCases)
{
    struct Case {
        QString formUrl;
        int formPort;
        QString opUrl;  // empty: constructor only
        QString scheme, host, path;
        int port;
        bool secure;
    } cases[] = {
        // A host ending in ":8080" wins over the form's port 80.
        {"http://store.example:8080/ebook/x.do",
         80,
         {},
         "http",
         "store.example",
         "/ebook/x.do",
         8080,
         false},
        {"http://store.example:8080/ebook/x.do", 80, "/other", "http", "store.example", "/other",
         8080, false},
        {"store.example", 80, "/a/b?c=1", "http", "store.example", "/a/b?c=1", 80, false},
        {"store.example", 80, "a/b", "http", "store.example", "/a/b", 80, false},
        {"store.example", 80, "", "http", "store.example", "/", 80, false},
        {"http://h/", 80, "http://img.example", "http", "img.example", "/", 80, false},
        // An https address without a port uses 443, not the form's 80.
        {"http://h/", 80, "https://secure.example/x", "https", "secure.example", "/x", 443, true},
        {"https://secure.example/x", 80, {}, "https", "secure.example", "/x", 443, true},
        {"https://secure.example/x", 0, {}, "https", "secure.example", "/x", 443, true},
        {"https://secure.example/", 443, "http://plain.example/y", "http", "plain.example", "/y",
         80, false},
        {"http://h/", 80, "https://secure.example:8443/x", "https", "secure.example", "/x", 8443,
         true},
        // A port other than a default one, set earlier, stays when the address names none.
        {"http://h:8080/", 80, "https://secure.example/x", "https", "secure.example", "/x", 8080,
         true},
        {"HTTP://Store.Example/x", 80, "/y", "HTTP", "Store.Example", "/y", 80, false},
    };
    for (const Case& c : cases) {
        CHttpForm form(c.formUrl, c.formPort);
        if (!c.opUrl.isNull())
            form.ParseUrl(c.opUrl);
        const QString label = c.formUrl + " | " + c.opUrl;
        EXPECT_EQ(form.Scheme(), c.scheme) << qPrintable(label);
        EXPECT_EQ(form.Host(), c.host) << qPrintable(label);
        EXPECT_EQ(form.Path(), c.path) << qPrintable(label);
        EXPECT_EQ(form.Port(), c.port) << qPrintable(label);
        EXPECT_EQ(form.IsSecure(), c.secure) << qPrintable(label);
    }
}

TEST(HttpFormUrl, InvalidAddressesFailWithTheirText)
{
    struct Case {
        QString formUrl, opUrl, error;
    } cases[] = {
        // The scheme must be exactly "http" or "https".
        {"h", "HTTP://h/x", "ERROR: Invalid URL(HTTP://h:80/x)"},
        {"h", "http:///x", "ERROR: Invalid URL(http://:80/x)"},
        {"", "/x", "ERROR: Invalid URL(http://:80/x)"},
        // The query string (which may hold account data) stays out of the text.
        {"h", "Https://h/x?memberNo=123&puid=ABC", "ERROR: Invalid URL(Https://h:80/x)"},
    };
    for (const Case& c : cases) {
        CHttpForm form(c.formUrl, 80);
        EXPECT_EQ(form.Get(c.opUrl), 0) << qPrintable(c.opUrl);
        EXPECT_EQ(form.GetErrorCode(), -1) << qPrintable(c.opUrl);
        EXPECT_EQ(form.GetErrorText(), c.error) << qPrintable(c.opUrl);
    }
}

TEST(HttpFormUrl, QueryStringFromVariables)
{
    {
        CHttpForm form("h", 80);
        form.ParseUrl("/a.do?x=1");
        EXPECT_EQ(form.PathWithQuery(), "/a.do?x=1");  // no variables: unchanged
        form.SetVariable("name", "v w");
        EXPECT_EQ(form.PathWithQuery(), "/a.do?x=1&name=v%20w");
        form.ParseUrl("/a.do");
        EXPECT_EQ(form.PathWithQuery(), "/a.do?name=v%20w");
    }
    {
        // First-set order; a later set keeps the place; control variables, headers, file
        // fields and cookies stay out; an empty value is still written; "%20" is encoded again.
        CHttpForm form("h", 80);
        form.SetVariable("b", "2");
        form.SetVariable("a", "1");
        form.SetVariable("?POST_DATA?", "raw");
        form.SetVariable("X-Test:", "hdr");
        form.SetVariable("&file", "/tmp/f");
        form.SetVariable("Cookie:", "s=1");
        form.SetVariable("empty", "");
        form.SetVariable("enc", "%20");
        form.SetVariable("b", "3");
        form.SetVariable("이름", "값");
        form.ParseUrl("/q");
        EXPECT_EQ(form.PathWithQuery(), "/q?b=3&a=1&empty=&enc=%2520&%C0%CC%B8%A7=%B0%AA");
    }
}

TEST(HttpPostData, UrlEncodedAndMultipartLayout)
{
    lks::net::VariableMap vars{{"b", "x y"}, {"a", "1"}};
    const lks::net::HttpPostData body(vars, {"b", "a"});
    EXPECT_EQ(body.ContentType(), "application/x-www-form-urlencoded");
    EXPECT_EQ(body.UrlEncodedText(), "b=x%20y&a=1");
    EXPECT_EQ(body.Length(), 11);
    EXPECT_FALSE(body.IsStreamed());

    const auto raw = lks::net::HttpPostData::FromRaw("<x/>");
    EXPECT_EQ(raw.ContentType(), "application/x-www-form-urlencoded");
    EXPECT_EQ(raw.UrlEncodedText(), "<x/>");

    const auto file = lks::net::HttpPostData::FromFile("/nonexistent/data.ipd");
    EXPECT_EQ(file.Length(), 0);
    EXPECT_EQ(file.ContentType(), "application/vnd.ipd");
}

TEST(RequestBaseUrl, PortLeftOutOnlyForTheSchemesDefault)
{
    struct Case {
        bool secure;
        int port;
        QString url;
    } cases[] = {
        {false, 80, "http://h.example/"},        {false, 8080, "http://h.example:8080/"},
        {false, 443, "http://h.example:443/"},   {true, 443, "https://h.example/"},
        {true, 8443, "https://h.example:8443/"}, {true, 80, "https://h.example:80/"},
    };
    for (const Case& c : cases) EXPECT_EQ(lks::net::BaseUrl(c.secure, "h.example", c.port), c.url);
    // A host holding place markers is never filled in by the port.
    EXPECT_EQ(lks::net::BaseUrl(false, "h%1%2F", 8080), "http://h%1%2F:8080/");
}

TEST(HttpFormUrl, AddressesHoldingPlaceMarkersStayAsTheyAre)
{
    CHttpForm form("h%2Fx", 80);
    EXPECT_EQ(form.Get("HTTP://h%1/x%2F"), 0);
    EXPECT_EQ(form.GetErrorText(), "ERROR: Invalid URL(HTTP://h%1:80/x%2F)");
}
