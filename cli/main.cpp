#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"

int main(int argc, char** argv) {
    using namespace quill::cli;
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParseResult parsed = parseArguments(args);
    switch (parsed.kind) {
        case ParseResult::Kind::Help: {
            const std::string_view help = helpText();
            std::fwrite(help.data(), 1, help.size(), stdout);
            return std::fflush(stdout) == 0 ? kExitOk : kExitRowFailed;
        }
        case ParseResult::Kind::UsageError:
            std::fprintf(stderr, "quillmark-cli: %s\n", parsed.error.c_str());
            return kExitUsage;
        case ParseResult::Kind::Run:
            break;
    }
    return run(parsed.arguments);
}
