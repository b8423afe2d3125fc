/*
 * Checks which link addresses isAllowedLinkUrl lets through, from web, mail and phone links to
 * other schemes and misspelt ones.
 */
#include "host/link_opener.h"

#include <gtest/gtest.h>

namespace lumatrove {
namespace {

TEST(LinkOpener, OpensOnlyWebMailAndPhoneAddresses) {
    // Matching starts at the very first character, so a leading blank is enough for a no, as are
    // missing slashes after https.
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://example.org/a?b#c", true},
        {"http://example.org", true},
        {"mailto:someone@example.org", true},
        {"tel:+12345", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"lumatrove://app/", false},
        {"HTTPS://example.org", false},  // the page hands over parsed URLs, whose schemes are lower case
        {"https:example.org", false},
        {" https://example.org", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isAllowedLinkUrl(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace lumatrove
