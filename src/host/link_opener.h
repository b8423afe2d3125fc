// The page-to-host bridge for external links: the page-side script and the host's URL check.
#pragma once

#include <string_view>

namespace lumatrove {

// The click-interception script injected at document start (text of src/host/link_opener.js).
std::string_view linkOpenerScript();

// Only web, mail and phone addresses may leave the program.
bool isAllowedLinkUrl(std::string_view url);

// The name of the script message handler the page side posts to.
inline constexpr std::string_view kOpenLinkHandler = "openLink";

}  // namespace lumatrove
