#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace quill::cli {

// Appends the PATHs that `in` holds, each ended by `separator` ('\n' or '\0'; the last one may lack
// it), as bytes; empty ones are skipped. On Windows, where no name holds a carriage return, a line
// may also end in "\r\n". False when reading failed.
bool readPathList(std::FILE* in, char separator, std::vector<std::string>& paths);

// The command line's PATHs followed by those of the --from file (`from`, "-" for standard input),
// gathered as gatherPaths() does. nullopt, with a one-line `error`, when the file or the current
// directory cannot be read.
std::optional<std::vector<std::u16string>> collectPaths(std::vector<std::string> arguments,
                                                        const std::optional<std::string>& from, char separator,
                                                        std::string& error);

}  // namespace quill::cli
