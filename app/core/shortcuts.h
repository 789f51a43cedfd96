#pragma once

#include <array>
#include <string_view>

#include "app/core/control_ids.h"

namespace quill {

// Keys the window binds to its commands, in a form each front end maps onto its own key codes.
enum class ShortcutKey { O, Delete, F5, Return, KeypadEnter, Z, Up, Down };

struct Shortcut {
    int command;
    ShortcutKey key;
    bool control;
    // Only while the file list has the keyboard focus: Delete must keep its meaning in the fields.
    bool listOnly;
    // Not while an edit field has the focus: there Ctrl+Z undoes the typing, as in every field.
    bool notInEdits = false;
    bool alt = false;
};

inline constexpr std::array<Shortcut, 8> kShortcuts{{
    {kCommandAddFiles, ShortcutKey::O, true, false},
    {kCommandDelete, ShortcutKey::Delete, false, true},
    {kCommandRename, ShortcutKey::F5, false, false},
    {kCommandRename, ShortcutKey::Return, true, false},
    {kCommandRename, ShortcutKey::KeypadEnter, true, false},
    {kCommandUndo, ShortcutKey::Z, true, false, true},
    {kCommandMoveUp, ShortcutKey::Up, false, true, false, true},
    {kCommandMoveDown, ShortcutKey::Down, false, true, false, true},
}};

}  // namespace quill
