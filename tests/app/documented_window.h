#pragma once

// The main window as its documentation tables give it, written out here rather than read from the
// program's constants, so that a wrong constant cannot pass.

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/dialog_template.h"

namespace quill::documented {

struct Control {
    int id;
    ControlKind kind;
    const char* caption;  // UTF-8; empty where the control has none
    DialogUnitRect rect;
    int page;  // 0 to 3, -1 for the tab control and the list
};

using K = ControlKind;

// Template order, which is also the keyboard and stacking order.
inline const std::array<Control, 41> kControls = {{
    {1040, K::Label, "新文件名:", {9, 47, 37, 8}, 0},
    {1003, K::Edit, "", {9, 60, 126, 14}, 0},
    {1041, K::Label, "起始值:", {9, 89, 29, 8}, 0},
    {1031, K::Edit, "", {9, 102, 67, 14}, 0},
    {1042, K::Label, "递增量:", {9, 122, 29, 8}, 0},
    {1034, K::Edit, "", {9, 135, 55, 14}, 0},
    {1036, K::UpDown, "", {65, 135, 11, 14}, 0},
    {1006, K::RadioButton, "递增量在文件名之前", {9, 155, 88, 10}, 0},
    {1007, K::RadioButton, "递增量在文件名之后", {9, 169, 88, 10}, 0},
    {1043, K::Label, "替换:", {9, 196, 21, 8}, 0},
    {1009, K::Edit, "", {9, 209, 45, 12}, 0},
    {1044, K::Label, "替换为:", {58, 210, 29, 8}, 0},
    {1008, K::Edit, "", {88, 209, 45, 12}, 0},
    {1045, K::Label, "新扩展名:", {507, 25, 37, 8}, 1},
    {1011, K::Edit, "", {507, 41, 126, 14}, 1},
    {1046, K::Label, "起始值:", {507, 69, 29, 8}, 1},
    {1032, K::Edit, "", {507, 81, 67, 14}, 1},
    {1047, K::Label, "递增量:", {507, 101, 29, 8}, 1},
    {1012, K::Edit, "", {507, 113, 55, 14}, 1},
    {1037, K::UpDown, "", {563, 113, 11, 14}, 1},
    {1014, K::RadioButton, "递增量在扩展名之前", {507, 135, 88, 10}, 1},
    {1015, K::RadioButton, "递增量在扩展名之后", {507, 149, 88, 10}, 1},
    {1048, K::Label, "替换:", {507, 175, 21, 8}, 1},
    {1017, K::Edit, "", {507, 187, 45, 12}, 1},
    {1049, K::Label, "替换为:", {555, 189, 29, 8}, 1},
    {1016, K::Edit, "", {587, 187, 45, 12}, 1},
    {1018, K::PushButton, "添加\"只读\"属性", {507, 217, 81, 14}, 2},
    {1019, K::PushButton, "去掉\"只读\"属性", {507, 233, 81, 14}, 2},
    {1020, K::PushButton, "添加\"隐藏\"属性", {507, 253, 81, 14}, 2},
    {1021, K::PushButton, "去掉\"隐藏\"属性", {507, 271, 81, 14}, 2},
    {1022, K::PushButton, "添加\"系统\"属性", {507, 291, 81, 14}, 2},
    {1023, K::PushButton, "去掉\"系统\"属性", {507, 309, 81, 14}, 2},
    {1024, K::PushButton, "添加\"存档\"属性", {507, 331, 81, 14}, 2},
    {1025, K::PushButton, "去掉\"存档\"属性", {507, 349, 81, 14}, 2},
    {1026, K::CheckBox, "格式化文件名", {658, 27, 64, 10}, 3},
    {1027, K::CheckBox, "格式化扩展名", {658, 43, 64, 10}, 3},
    {1028, K::PushButton, "全部大写", {658, 61, 81, 14}, 3},
    {1029, K::PushButton, "全部小写", {658, 81, 81, 14}, 3},
    {1030, K::PushButton, "首字母大写", {658, 101, 81, 14}, 3},
    {1039, K::Tab, "", {3, 28, 139, 270}, -1},
    {1001, K::List, "", {148, 28, 351, 270}, -1},
}};

// Each page's controls in the order the page switch shows or hides them; the extension page's rows
// take the places of the file-name page's, row for row.
inline const std::array<std::vector<int>, 4> kPages = {{
    {1040, 1003, 1041, 1031, 1042, 1034, 1036, 1006, 1007, 1043, 1009, 1044, 1008},
    {1045, 1011, 1046, 1032, 1047, 1012, 1037, 1014, 1015, 1048, 1017, 1049, 1016},
    {1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025},
    {1026, 1027, 1028, 1029, 1030},
}};

inline const Control& control(int id) {
    for (const Control& c : kControls) {
        if (c.id == id) return c;
    }
    throw std::out_of_range("no control " + std::to_string(id));
}

inline int pageOf(int id) { return control(id).page; }

// The 32 controls a rename run disables, in this order, then enables again in the same order; 59392
// is the toolbar.
inline const std::vector<int> kRunDisableOrder = {
    59392, 1039, 1001, 1003, 1031, 1034, 1036, 1006, 1007, 1009, 1008, 1011, 1032, 1012, 1037, 1014,
    1015,  1017, 1016, 1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030,
};

}  // namespace quill::documented
