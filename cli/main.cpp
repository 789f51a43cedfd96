/*
 * Turns the process arguments into an exit code. Both entry points end in runCommandLine(), which
 * answers help, version and usage errors itself and passes only a successful parse on to run().
 * The argument views own no text, so argv, or on Windows the converted strings, must stay alive
 * until that call returns.
 */
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/output.h"
#ifdef _WIN32
#include "cli/win/console.h"
#endif

namespace {

int runCommandLine(const std::vector<std::string_view>& args) {
    using namespace quill::cli;
    const ParseResult parsed = parseArguments(args);
    switch (parsed.kind) {
        case ParseResult::Kind::Help: {
            // stdio may hold the text back, so a full disk can show up only at the flush; both
            // steps must succeed for kExitOk.
            const bool written = writeText(stdout, helpText());
            return written && std::fflush(stdout) == 0 ? kExitOk : kExitRowFailed;
        }
        case ParseResult::Kind::Version:
            return writeText(stdout, QUILLMARK_VERSION "\n") && std::fflush(stdout) == 0 ? kExitOk : kExitRowFailed;
        case ParseResult::Kind::UsageError:
            writeText(stderr, "quillmark-cli: " + parsed.error + "\n");
            return kExitUsage;
        case ParseResult::Kind::Run: break;
    }
    return run(parsed.arguments);
}

}  // namespace

#ifdef _WIN32
// Wide arguments, so that every name the system can hold reaches the program.
int wmain(int argc, wchar_t** argv) {
    using namespace quill::cli;
    prepareWindowsStreams();
    const ArgumentBytes converted = argumentBytes(argc, argv);
    if (converted.badArgument) {
        std::fprintf(stderr, "quillmark-cli: argument %zu is not valid Unicode (it holds a lone surrogate)\n",
                     *converted.badArgument);
        return kExitUsage;
    }
    return runCommandLine(std::vector<std::string_view>(converted.arguments.begin(), converted.arguments.end()));
}
#else
int main(int argc, char** argv) {
    // With argc 0 there is no program name to skip, and starting at argv + 1 would put the start
    // past the end.
    return runCommandLine(std::vector<std::string_view>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
