/*
 * Turns the window's arguments into paths to open or into one outcome that ends parsing, and
 * supplies the help and version texts. Arguments are read left to right, and the first option
 * other than `--` decides: `a.txt --help --bad` gives Help, and `--bad` is not looked at.
 */
#include "app/core/command_line.h"

#include <utility>

namespace quill {
namespace {

// Starts from a fresh result, so paths gathered before the option are dropped.
WindowCommandLine only(WindowCommandLine::Kind kind, std::u16string error = {}) {
    WindowCommandLine result;
    result.kind = kind;
    result.error = std::move(error);
    return result;
}

}  // namespace

WindowCommandLine parseWindowCommandLine(const std::vector<std::u16string>& arguments) {
    WindowCommandLine result;
    bool onlyPaths = false;
    for (const std::u16string& argument : arguments) {
        // A lone `-` is too short for an option and is kept as a path.
        if (onlyPaths || argument.size() < 2 || argument[0] != u'-') {
            // An empty argument names no file; a file manager never passes one.
            if (!argument.empty()) result.paths.push_back(argument);
            continue;
        }
        if (argument == u"--") {
            // Only the first `--` is swallowed; a second one is listed as a path.
            onlyPaths = true;
        } else if (argument == u"--help" || argument == u"-h") {
            return only(WindowCommandLine::Kind::Help);
        } else if (argument == u"--version") {
            return only(WindowCommandLine::Kind::Version);
        } else {
            return only(WindowCommandLine::Kind::UsageError,
                        u"未知选项 " + argument + u"（见 --help；以 '-' 开头的路径前请加 --）");
        }
    }
    return result;
}

// The raw string is printed as laid out here, line breaks and indentation included. The toolbar
// tips and menu captions in captions.h repeat several of these keys, so a changed shortcut has to
// be edited in both places.
std::string windowHelpText() {
    // In the window's language; the option names and the keys' names stay as typed.
    return R"(用法: quillmark [--] [路径...]
      quillmark --help | --version

打开 Quillmark 窗口，批量重命名文件和文件夹。启动时列出每个路径（文件或文件夹），与“添加文件(夹)”
列出所选路径的方式相同：重复的路径只列一次；文件夹是一行（重命名的是文件夹本身，而不是其中的内容）。
相对路径从当前目录算起。从文件管理器拖放到列表上的文件和文件夹也这样列出。

键盘:
  Ctrl+O               添加文件和文件夹
  Delete               删除选中的行（列表有焦点时）；不删除任何文件
  Alt+Up, Alt+Down     把选中的行上移或下移（列表中）；编号随行移动
  Shift+F10, Menu      列表的菜单：按名称、日期、大小、类型或路径排序，反向，移动，删除
  F5, Ctrl+Enter       开始处理（重命名）
  Ctrl+Z               撤销上次处理，把它重命名的文件改回原名，再按一次撤销之前的处理
                       （处理之后在字段中输入过，则在该字段中撤销输入）
  Tab, Shift+Tab       在字段之间移动；方向键在一对单选按钮之间选择
  Ctrl+Tab, Ctrl+PgDn  下一页；Ctrl+Shift+Tab, Ctrl+PgUp: 上一页
  Esc                  关闭窗口

选项:
  --                   之后的每个参数都是路径，即使以 '-' 开头
  -h, --help           显示本说明
  --version            显示程序版本

退出状态: 窗口关闭后为 0；无法打开窗口（没有显示器）时为 1；未知选项为 2。
)";
}

// The view owns no characters, so QUILLMARK_VERSION has to be text that outlives the call, as a
// string literal does.
std::string_view versionText() { return QUILLMARK_VERSION; }

}  // namespace quill
