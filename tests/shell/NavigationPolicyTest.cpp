/*
 * Checks IsAllowedInMainWindow against a table of addresses. Each address is asked twice with the
 * same domain list: once as the page of the main frame and once as the page of a frame inside it.
 */
#include "shell/browser/NavigationPolicy.h"

#include <gtest/gtest.h>

TEST(NavigationPolicy, TheMainWindowsPageIsOnlyEverAServicePageWhileItsFramesMayStartBlank)
{
    // An address is expected to pass only when its host matches one of these domains. The
    // evil.example row with kalvetor.pl in its query shows that the domain appearing elsewhere in
    // the address does not count.
    const QStringList Domains{u"127.0.0.1"_qs, u"kalvetor.pl"_qs};
    // Blank, srcdoc and blob addresses from a listed origin are expected only inside frames. A
    // blob whose inner origin is unlisted, or is a file address, is refused in both places.
    const struct {
        const char* Url;
        bool Page;  // allowed in the main frame
        bool Frame; // allowed in a frame of the page
    } Cases[] = {
        {"https://app.kalvetor.pl/sprzedaz", true, true},
        {"http://127.0.0.1:8080/app.html", true, true},
        {"https://evil.example/", false, false},
        {"https://evil.example/?kalvetor.pl", false, false},
        {"file://kalvetor.pl/etc/hostname", false, false},
        {"about:blank", false, true},
        {"ABOUT:BLANK", false, true},
        {"about:srcdoc", false, true},
        {"about:blank#blocked", false, true},
        {"about:invalid", false, false},
        {"data:text/html,<form>", false, false},
        {"javascript:alert(1)", false, false},
        {"blob:https://app.kalvetor.pl/0b1d6b9e-7c55-4a8e-9d5a-2f7a1f7c7f10", false, true},
        {"blob:http://127.0.0.2:8080/0b1d6b9e-7c55-4a8e-9d5a-2f7a1f7c7f10", false, false},
        {"blob:file://kalvetor.pl/x", false, false},
        {"kalvetor-ui://bridge/values", false, false},
    };
    for (const auto& Case : Cases) {
        const QUrl Url(QString::fromLatin1(Case.Url));
        // The second argument says whether the address is for the main frame. Streaming Case.Url
        // names the failing row in the test output.
        EXPECT_EQ(IsAllowedInMainWindow(Url, true, Domains), Case.Page) << Case.Url;
        EXPECT_EQ(IsAllowedInMainWindow(Url, false, Domains), Case.Frame) << Case.Url;
    }
}
