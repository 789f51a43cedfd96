#pragma once

namespace quill {

// Controls of the main window by their numeric ids; the Qt view uses them as object names too.
using ControlId = int;

// File-name page, in template order, which is the order of its rows.
inline constexpr ControlId kNameLabel = 1040;
inline constexpr ControlId kNameTemplate = 1003;
inline constexpr ControlId kNameStartLabel = 1041;
inline constexpr ControlId kNameStart = 1031;
inline constexpr ControlId kNameIncrementLabel = 1042;
inline constexpr ControlId kNameIncrement = 1034;
inline constexpr ControlId kNameUpDown = 1036;
inline constexpr ControlId kNameBefore = 1006;
inline constexpr ControlId kNameAfter = 1007;
inline constexpr ControlId kNameSearchLabel = 1043;
inline constexpr ControlId kNameSearch = 1009;
inline constexpr ControlId kNameReplacementLabel = 1044;
inline constexpr ControlId kNameReplacement = 1008;

// Extension page, row for row the twin of the file-name page.
inline constexpr ControlId kExtLabel = 1045;
inline constexpr ControlId kExtTemplate = 1011;
inline constexpr ControlId kExtStartLabel = 1046;
inline constexpr ControlId kExtStart = 1032;
inline constexpr ControlId kExtIncrementLabel = 1047;
inline constexpr ControlId kExtIncrement = 1012;
inline constexpr ControlId kExtUpDown = 1037;
inline constexpr ControlId kExtBefore = 1014;
inline constexpr ControlId kExtAfter = 1015;
inline constexpr ControlId kExtSearchLabel = 1048;
inline constexpr ControlId kExtSearch = 1017;
inline constexpr ControlId kExtReplacementLabel = 1049;
inline constexpr ControlId kExtReplacement = 1016;

// Attribute page, top to bottom.
inline constexpr ControlId kSetReadOnly = 1018;
inline constexpr ControlId kClearReadOnly = 1019;
inline constexpr ControlId kSetHidden = 1020;
inline constexpr ControlId kClearHidden = 1021;
inline constexpr ControlId kSetSystem = 1022;
inline constexpr ControlId kClearSystem = 1023;
inline constexpr ControlId kSetArchive = 1024;
inline constexpr ControlId kClearArchive = 1025;

// Case page, top to bottom.
inline constexpr ControlId kFormatBaseName = 1026;
inline constexpr ControlId kFormatExtension = 1027;
inline constexpr ControlId kUpperCase = 1028;
inline constexpr ControlId kLowerCase = 1029;
inline constexpr ControlId kCapitalize = 1030;

inline constexpr ControlId kTab = 1039;
inline constexpr ControlId kList = 1001;
inline constexpr ControlId kToolbar = 59392;

// Commands: toolbar, help menu, and the system-menu item.
inline constexpr int kCommandAddFiles = 32774;
inline constexpr int kCommandDelete = 32775;
inline constexpr int kCommandRename = 32776;
inline constexpr int kCommandHelp = 32771;
inline constexpr int kCommandWebAddress = 32772;
inline constexpr int kCommandAbout = 32773;
inline constexpr int kCommandUndo = 32777;          // the edit menu's undo of the last run
inline constexpr int kCommandResolveOrder = 32778;  // the edit menu's check item: renames that free targets first
// The list's context menu; its delete item is kCommandDelete.
inline constexpr int kCommandSortByName = 32780;
inline constexpr int kCommandSortByModified = 32781;
inline constexpr int kCommandSortBySize = 32782;
inline constexpr int kCommandSortByType = 32783;
inline constexpr int kCommandSortByPath = 32784;
inline constexpr int kCommandReverse = 32785;
inline constexpr int kCommandMoveUp = 32786;
inline constexpr int kCommandMoveDown = 32787;
inline constexpr unsigned kSystemCommandAbout = 16;

inline constexpr int kPageCount = 4;
inline constexpr int kNoPage = -1;  // controls that belong to no page: the tab control and the list

}  // namespace quill
