#pragma once

#include <array>
#include <string>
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

// A key as the desktop names it in tool tips and menus.
constexpr std::u16string_view keyName(const Shortcut& shortcut) {
    switch (shortcut.key) {
        case ShortcutKey::O: return u"Ctrl+O";
        case ShortcutKey::Delete: return u"Delete";
        case ShortcutKey::F5: return u"F5";
        case ShortcutKey::Return:
        case ShortcutKey::KeypadEnter: return u"Ctrl+Enter";
        case ShortcutKey::Z: return u"Ctrl+Z";
        case ShortcutKey::Up: return u"Alt+Up";
        case ShortcutKey::Down: return u"Alt+Down";
    }
    return {};
}

// A toolbar button's tool tip and accessible name: its caption and, in brackets, the first key bound
// to its command ("添加文件(夹) (Ctrl+O)").
inline std::u16string toolTipOf(int command, std::u16string_view caption) {
    std::u16string text(caption);
    for (const Shortcut& shortcut : kShortcuts) {
        if (shortcut.command != command) continue;
        text += u" (";
        text += keyName(shortcut);
        text += u")";
        break;
    }
    return text;
}

}  // namespace quill
