#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quill::cli {

// The command line's PATHs followed by those of the --from file (`from`, "-" for standard input),
// gathered as gatherPaths() does. The file holds one PATH per line, or ends each in a NUL when
// `separator` is '\0'; empty entries are skipped, and on Windows, where no name holds a carriage
// return, a line may also end in "\r\n". nullopt, with a one-line `error`, when the file or the current
// directory cannot be read.
std::optional<std::vector<std::u16string>> collectPaths(std::vector<std::string> arguments,
                                                        const std::optional<std::string>& from, char separator,
                                                        std::string& error);

}  // namespace quill::cli
