#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/core/control_ids.h"
#include "filelist/file_list.h"

namespace quill {

// Every text the main window and the about box show, in one place for both front ends (and the
// generated Windows resources), so no caption can differ between them.

inline constexpr std::u16string_view kWindowTitle = u"Quillmark 5.0";
inline constexpr std::u16string_view kEditMenuTitle = u"编辑(&E)";
// The text after the tab is the item's shortcut column.
inline constexpr std::u16string_view kEditMenuUndo = u"撤销上次处理(&Z)\tCtrl+Z";
inline constexpr std::u16string_view kEditMenuResolveOrder = u"自动调整处理顺序(&O)";
// The tip of a new name that fails only because a later row of the run still holds it.
inline constexpr std::u16string_view kFreedLaterTip =
    u"新文件已存在：后面的行会腾出这个名称（可在“编辑”菜单中选择“自动调整处理顺序”）";
inline constexpr std::u16string_view kHelpMenuTitle = u"帮助(&H)";
inline constexpr std::u16string_view kHelpMenuHelp = u"使用帮助...";
inline constexpr std::u16string_view kHelpMenuAbout = u"关于Quillmark...";
inline constexpr std::u16string_view kSystemMenuAbout = u"关于 Quillmark(&A)...";

inline constexpr std::array<std::u16string_view, kPageCount> kPageCaptions = {u"文件名", u"扩展名", u"文件属性",
                                                                              u"格式化"};

inline constexpr std::array<std::u16string_view, kColumnCount> kColumnCaptions = {u"原文件名", u"新文件名", u"状态",
                                                                                  u"路径"};

struct ToolbarButton {
    int command;
    std::u16string_view caption;
    // The button's tooltip and the name a screen reader speaks: its caption and its key.
    std::u16string_view tip;
};
inline constexpr std::array<ToolbarButton, 3> kToolbarButtons = {{
    {kCommandAddFiles, u"添加文件(夹)", u"添加文件(夹) (Ctrl+O)"},
    {kCommandDelete, u"删除文件", u"删除文件 (Delete)"},
    {kCommandRename, u"开始处理", u"开始处理 (F5)"},
}};

// The list's context menu, top to bottom; a command of 0 is a separator. The text after the tab is
// the item's shortcut column.
struct MenuItem {
    int command;
    std::u16string_view caption;
};
inline constexpr std::array<MenuItem, 11> kListMenu = {{
    {kCommandSortByName, u"按名称排序"},
    {kCommandSortByModified, u"按修改日期排序"},
    {kCommandSortBySize, u"按大小排序"},
    {kCommandSortByType, u"按类型排序"},
    {kCommandSortByPath, u"按路径排序"},
    {kCommandReverse, u"反向"},
    {0, {}},
    {kCommandMoveUp, u"上移\tAlt+Up"},
    {kCommandMoveDown, u"下移\tAlt+Down"},
    {0, {}},
    {kCommandDelete, u"删除\tDelete"},
}};

// What a screen reader says for the two up-downs, which have no caption of their own.
inline constexpr std::u16string_view kUpDownAccessibleName = u"调整递增量";
inline constexpr std::u16string_view kListAccessibleName = u"文件列表";

// The caption of a control of the main template; empty for edits, up-downs, the tab and the list.
constexpr std::u16string_view captionOf(ControlId id) {
    switch (id) {
        case kNameLabel: return u"新文件名:";
        case kNameStartLabel: return u"起始值:";
        case kNameIncrementLabel: return u"递增量:";
        case kNameBefore: return u"递增量在文件名之前";
        case kNameAfter: return u"递增量在文件名之后";
        case kNameSearchLabel: return u"替换:";
        case kNameReplacementLabel: return u"替换为:";
        case kExtLabel: return u"新扩展名:";
        case kExtStartLabel: return u"起始值:";
        case kExtIncrementLabel: return u"递增量:";
        case kExtBefore: return u"递增量在扩展名之前";
        case kExtAfter: return u"递增量在扩展名之后";
        case kExtSearchLabel: return u"替换:";
        case kExtReplacementLabel: return u"替换为:";
        case kSetReadOnly: return u"添加\"只读\"属性";
        case kClearReadOnly: return u"去掉\"只读\"属性";
        case kSetHidden: return u"添加\"隐藏\"属性";
        case kClearHidden: return u"去掉\"隐藏\"属性";
        case kSetSystem: return u"添加\"系统\"属性";
        case kClearSystem: return u"去掉\"系统\"属性";
        case kSetArchive: return u"添加\"存档\"属性";
        case kClearArchive: return u"去掉\"存档\"属性";
        case kFormatBaseName: return u"格式化文件名";
        case kFormatExtension: return u"格式化扩展名";
        case kUpperCase: return u"全部大写";
        case kLowerCase: return u"全部小写";
        case kCapitalize: return u"首字母大写";
        default: return {};
    }
}

// The about box: its caption, its OK button and its lines top to bottom. The web line shows the
// product web address after this prefix.
inline constexpr std::u16string_view kAboutTitle = u"关于 Quillmark";
inline constexpr std::u16string_view kAboutOkCaption = u"确定";
inline constexpr std::u16string_view kAboutVersionLine = u"Version: 5.0";
inline constexpr std::u16string_view kAboutAuthorLine = u"作者: Quillmark 开发组";
inline constexpr std::u16string_view kAboutDateLine = u"Date: 2010.05.03 16:33:00";
inline constexpr std::u16string_view kAboutAddressLine = u"地址: 示例路 1 号 (仅作示例)";
inline constexpr std::u16string_view kAboutWebPrefix = u"网址: ";
inline constexpr std::u16string_view kAboutMailLine = u"邮箱: support@quillmark.example";
inline constexpr std::u16string_view kAboutCodeLine = u"产品编号: QM-5000";

// The progress box of a long run, undo or attribute command: its caption and its line, "n / m".
inline constexpr std::u16string_view kProgressTitle = u"正在处理";
inline std::u16string progressText(size_t done, size_t total) {
    const auto digits = [](size_t n) {
        const std::string text = std::to_string(n);
        return std::u16string(text.begin(), text.end());
    };
    return u"已完成 " + digits(done) + u" / " + digits(total);
}
inline constexpr std::u16string_view kProgressCancel = u"取消";
// Above the progress line once the window was asked to close while a command works.
inline constexpr std::u16string_view kProgressCloseQuestion = u"处理结束后窗口将关闭。要现在停止吗?请按“取消”。";
// Before the summary of a command that 取消 stopped: the counts that follow are those of the rows reached.
inline constexpr std::u16string_view kCommandCancelled = u"已取消,其余的文件未处理。\n";

// The run record: a run whose record cannot be written renames nothing beyond it, and a run cut off
// is reported once at the next start.
inline constexpr std::u16string_view kRecordRefusedRun = u"无法写入处理记录，没有重命名任何文件。";
inline constexpr std::u16string_view kRecordStoppedRun = u"处理记录无法写入，其余文件未处理。\n";
inline constexpr std::u16string_view kRecordUnreadable = u"无法读取上次处理的记录，没有重命名任何文件。";
inline std::u16string interruptedRunText(size_t renamed) {
    const std::string text = std::to_string(renamed);
    return u"上次处理被中断，已重命名 " + std::u16string(text.begin(), text.end()) +
           u" 个文件。\n可用“编辑”菜单的“撤销上次处理”撤回。";
}

}  // namespace quill
