/*
 * Checks the helpers that turn web addresses into local file names and classify addresses. The
 * first test runs a table of URLs through UrlFileName and then SafeLocalFileName. Each result is
 * checked both for an exact expected name and against the rule that it holds no "..", slash or
 * backslash. The second test asserts site roots, extension changes and URL recognition directly,
 * then walks one list of inputs IsWebAddress must accept and one it must refuse.
 */
#include "QtTestPrint.h"
#include "WebAddressRules.h"

#include <gtest/gtest.h>

TEST(WebAddressRules, LocalNamesFromAddressesStayInsideTheirFolder)
{
    // Each case pairs an address with the exact local name expected once both helpers have run on
    // it.
    struct TCase {
        const char* Url;
        const char* Local;
    };
    // The expected names show that an address with no file part, or only "..", falls back to
    // "download". Escapes such as %2F stay undecoded ("2F" survives), and a leading dot is dropped
    // (".hidden" gives "hidden").
    for (const TCase c : {TCase{"http://h.org/rel/Pelundo64.rar", "Pelundo64.rar"},
                          TCase{"http://h.org/a/..", "download"},
                          TCase{"http://h.org/a/..\\..\\evil.ini", "_._evil.ini"},
                          TCase{"http://h.org/a/..%2F..%2Fevil", "_2F._2Fevil"},
                          TCase{"http://h.org/", "download"},
                          TCase{"http://h.org/x.rar?v=1 2", "x.rar_v_1_2"},
                          TCase{"http://h.org/.hidden", "hidden"}}) {
        // Tags any failure inside the loop with the URL, so the failing case can be told apart.
        SCOPED_TRACE(c.Url);
        const QString local = SafeLocalFileName(UrlFileName(QString::fromUtf8(c.Url)));
        EXPECT_EQ(local, QString::fromUtf8(c.Local));
        // This is checked apart from the exact value, so every expected string in the table is
        // also held to the rule that a name cannot reach another folder.
        EXPECT_FALSE(local.contains("..") || local.contains('/') || local.contains('\\'));
    }
}

TEST(WebAddressRules, SiteRootsExtensionsAndWebAddresses)
{
    // The root keeps scheme, host and port and drops the path; a root that already has no path
    // comes back unchanged.
    EXPECT_EQ(UrlSiteRoot("http://127.0.0.1:8080/a/b.ini"), "http://127.0.0.1:8080");
    EXPECT_EQ(UrlSiteRoot("https://host.org"), "https://host.org");
    // The expected values show the last extension (".ini") replaced by the new suffix, and a name
    // with no extension simply getting the suffix appended.
    EXPECT_EQ(ChangeFileExt("Pelundo_WebUpdateInfo.ini", "_download.ini"), "Pelundo_WebUpdateInfo_download.ini");
    EXPECT_EQ(ChangeFileExt("noext", "_WebUpdateInfo.ini"), "noext_WebUpdateInfo.ini");
    EXPECT_TRUE(LooksLikeUrl("http://h.org/x"));
    // A dotless host such as localhost, or a host without a scheme, is not taken for a URL.
    EXPECT_FALSE(LooksLikeUrl("http://localhost"));
    EXPECT_FALSE(LooksLikeUrl("h.org"));

    // Scheme letter case does not matter, and surrounding spaces are tolerated.
    for (const char* web : {"http://h.org/page", "HTTPS://h.org", " https://h.org/x?y=1 "})
        EXPECT_TRUE(IsWebAddress(web)) << web;
    // These are refused: other schemes, local paths, a scheme with no host, plain text and the
    // empty string.
    for (const char* other : {"file:///etc/passwd", "/usr/bin/xterm", "C:\\x.exe", "javascript:alert(1)",
                              "ftp://h.org/x", "http://", "Add New here", ""})
        EXPECT_FALSE(IsWebAddress(other)) << other;
}
