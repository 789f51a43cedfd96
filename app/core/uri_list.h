#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quill {

// The local files a `text/uri-list` names, in its order, as the bytes of their absolute paths:
// each file: URI's percent-escapes decoded to bytes, so a name that is not UTF-8 arrives as it is
// on disk. Comment lines, URIs of other schemes, files on another host, and URIs that are
// malformed or would smuggle a NUL byte into a path are left out. `localHost` is this machine's
// name, which some senders write in place of an empty host.
std::vector<std::string> localPathsOfUriList(std::string_view uriList, std::string_view localHost = {});

}  // namespace quill
