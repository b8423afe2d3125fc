#include "host/link_opener.h"

namespace lumatrove {

bool isAllowedLinkUrl(std::string_view url) {
    for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
        if (url.starts_with(prefix)) return true;
    }
    return false;
}

}  // namespace lumatrove
