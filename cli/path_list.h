#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::cli {

// The command line's PATHs followed by those of the --from file (`from`, "-" for standard input),
// gathered as gatherPaths() does. The file holds one PATH per line, or ends each in a NUL when
// `separator` is '\0'; empty entries are skipped, and on Windows, where no name holds a carriage
// return, a line may also end in "\r\n". Each path goes to `add` in turn, after `expect` has been told
// how many may come at most, so that a long list is never held whole. `add` gets each path split as
// splitPath() splits it: its folder (drive and directory, ending in a separator) and its name. False,
// with a one-line `error`, when the file or the current directory cannot be read; paths given to
// `add` before that are then not to be used. Where the list is a regular file and no PATH comes
// before it, `first` (if given) is told the folder of its first entry before the file is counted, for
// work that can start on that folder while the rest is read.
bool collectPaths(std::vector<std::string> arguments, const std::optional<std::string>& from, char separator,
                  std::string& error, const std::function<void(size_t)>& expect,
                  const std::function<void(std::u16string_view folder, std::u16string_view name)>& add,
                  const std::function<void(std::u16string_view folder)>& first = {});

}  // namespace quill::cli
