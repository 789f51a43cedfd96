#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/attribute_commands.h"
#include "actions/case_format.h"
#include "actions/list_order.h"
#include "rules/name_rules.h"

namespace quill::cli {

enum class Command { Name, Extension, Case, Attribute, Undo };

// Everything the command line asked for. Option texts are decoded losslessly from their bytes and
// kept exactly as given, as the window's fields keep what the user typed.
struct Arguments {
    Command command = Command::Name;
    PageInputs nameInputs = PageInputs::initial(NamePart::BaseName);
    PageInputs extensionInputs = PageInputs::initial(NamePart::Extension);
    CaseOperation caseOperation = CaseOperation::Upper;
    CaseParts caseParts;
    uint32_t attributeBit = 0;
    AttributeChange attributeChange = AttributeChange::Set;
    bool apply = false;
    bool names = false;
    bool json = false;
    std::string journal;              // --journal FILE, bytes; empty: a new file in the journal folder
    std::vector<std::string> paths;   // bytes, as given; for undo at most one, the journal
    std::optional<std::string> from;  // --from: a file of further PATHs, "-" for standard input
    bool nullSeparated = false;       // --null: those PATHs end in NUL, not in a line feed
    std::optional<SortKey> sort;      // --sort: the rows' order before numbering; none keeps PATHs' order
    bool reverse = false;             // --reverse: that order (or the PATHs' order) turned round
    bool resolve = false;             // --resolve: rename in an order that frees each target first
};

struct ParseResult {
    enum class Kind { Run, Help, Version, UsageError };
    Kind kind = Kind::Run;
    Arguments arguments;
    std::string error;  // one line, without the program name, for UsageError
};

ParseResult parseArguments(const std::vector<std::string_view>& args);

std::string_view helpText();

// The command's word on the command line ("name", "ext", "case", "attr", "undo").
std::string_view commandWord(Command command);

}  // namespace quill::cli
