/*
 * Turns the text of a `text/uri-list` into decoded local paths. localPathsOfUriList() cuts the
 * text into lines, trims them, and passes those that are neither empty nor comments to
 * localPathOf(), which checks scheme and host before it decodes the escapes. A nullopt from there
 * drops that one line and leaves the others in order.
 */
#include "app/core/uri_list.h"

#include <optional>
#include <utility>

namespace quill {
namespace {

// Gives -1 for a character that is no hex digit, which localPathOf() tests before it combines two
// digits.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<std::string> localPathOf(std::string_view uri, std::string_view localHost) {
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size() || !equalsIgnoringAsciiCase(uri.substr(0, kScheme.size()), kScheme)) {
        return std::nullopt;
    }
    uri.remove_prefix(kScheme.size());
    const size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && !equalsIgnoringAsciiCase(host, "localhost") &&
        (localHost.empty() || !equalsIgnoringAsciiCase(host, localHost))) {
        return std::nullopt;
    }
    // A query or a fragment is not part of the path; a '?' or '#' of a name comes escaped.
    std::string_view encoded = uri.substr(slash);
    encoded = encoded.substr(0, encoded.find_first_of("?#"));

    std::string path;
    path.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            path.push_back(encoded[i]);
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2 and 0 + 2 >= 2 rejects it, while
        // "%41" has size 3 and passes.
        if (i + 2 >= encoded.size()) return std::nullopt;
        const int high = hexValue(encoded[i + 1]), low = hexValue(encoded[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%E5" gives 14 * 16 + 5 = 229, kept as one raw byte.
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0') return std::nullopt;
        path.push_back(byte);
        i += 2;
    }
    return path;
}

}  // namespace

std::vector<std::string> localPathsOfUriList(std::string_view uriList, std::string_view localHost) {
    std::vector<std::string> paths;
    while (!uriList.empty()) {
        const size_t end = uriList.find('\n');
        std::string_view line = uriList.substr(0, end);
        // Advanced before the `continue` below, so a skipped line cannot be read again and again.
        uriList = end == std::string_view::npos ? std::string_view() : uriList.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (std::optional<std::string> path = localPathOf(line, localHost)) paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace quill
