#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#ifdef _WIN32
#include "cli/win/console.h"
#endif

namespace {

int runCommandLine(const std::vector<std::string_view>& args) {
    using namespace quill::cli;
    const ParseResult parsed = parseArguments(args);
    switch (parsed.kind) {
        case ParseResult::Kind::Help: {
            const std::string_view help = helpText();
            std::fwrite(help.data(), 1, help.size(), stdout);
            return std::fflush(stdout) == 0 ? kExitOk : kExitRowFailed;
        }
        case ParseResult::Kind::Version:
            std::fputs(QUILLMARK_VERSION "\n", stdout);
            return std::fflush(stdout) == 0 ? kExitOk : kExitRowFailed;
        case ParseResult::Kind::UsageError:
            std::fprintf(stderr, "quillmark-cli: %s\n", parsed.error.c_str());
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
    return runCommandLine(std::vector<std::string_view>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
