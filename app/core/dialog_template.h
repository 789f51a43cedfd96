#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "app/core/control_ids.h"
#include "app/core/geometry.h"

namespace quill {

enum class ControlKind { Label, Edit, UpDown, RadioButton, PushButton, CheckBox, Tab, List };

// A rectangle in dialog units of the dialog's font.
struct DialogUnitRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct TemplateControl {
    ControlId id;
    ControlKind kind;
    DialogUnitRect rect;
    int page;  // 0 to 3, or kNoPage; the one record of which page a control is on
};

// The main window's 41 controls in template order, which is also the keyboard order and the stacking
// order (the first lies on top). Captions belong to the front end, which translates them.
inline constexpr std::array<TemplateControl, 41> kMainTemplate = {{
    {kNameLabel, ControlKind::Label, {9, 47, 37, 8}, 0},
    {kNameTemplate, ControlKind::Edit, {9, 60, 126, 14}, 0},
    {kNameStartLabel, ControlKind::Label, {9, 89, 29, 8}, 0},
    {kNameStart, ControlKind::Edit, {9, 102, 67, 14}, 0},
    {kNameIncrementLabel, ControlKind::Label, {9, 122, 29, 8}, 0},
    {kNameIncrement, ControlKind::Edit, {9, 135, 55, 14}, 0},
    {kNameUpDown, ControlKind::UpDown, {65, 135, 11, 14}, 0},
    {kNameBefore, ControlKind::RadioButton, {9, 155, 88, 10}, 0},
    {kNameAfter, ControlKind::RadioButton, {9, 169, 88, 10}, 0},
    {kNameSearchLabel, ControlKind::Label, {9, 196, 21, 8}, 0},
    {kNameSearch, ControlKind::Edit, {9, 209, 45, 12}, 0},
    {kNameReplacementLabel, ControlKind::Label, {58, 210, 29, 8}, 0},
    {kNameReplacement, ControlKind::Edit, {88, 209, 45, 12}, 0},
    {kExtLabel, ControlKind::Label, {507, 25, 37, 8}, 1},
    {kExtTemplate, ControlKind::Edit, {507, 41, 126, 14}, 1},
    {kExtStartLabel, ControlKind::Label, {507, 69, 29, 8}, 1},
    {kExtStart, ControlKind::Edit, {507, 81, 67, 14}, 1},
    {kExtIncrementLabel, ControlKind::Label, {507, 101, 29, 8}, 1},
    {kExtIncrement, ControlKind::Edit, {507, 113, 55, 14}, 1},
    {kExtUpDown, ControlKind::UpDown, {563, 113, 11, 14}, 1},
    {kExtBefore, ControlKind::RadioButton, {507, 135, 88, 10}, 1},
    {kExtAfter, ControlKind::RadioButton, {507, 149, 88, 10}, 1},
    {kExtSearchLabel, ControlKind::Label, {507, 175, 21, 8}, 1},
    {kExtSearch, ControlKind::Edit, {507, 187, 45, 12}, 1},
    {kExtReplacementLabel, ControlKind::Label, {555, 189, 29, 8}, 1},
    {kExtReplacement, ControlKind::Edit, {587, 187, 45, 12}, 1},
    {kSetReadOnly, ControlKind::PushButton, {507, 217, 81, 14}, 2},
    {kClearReadOnly, ControlKind::PushButton, {507, 233, 81, 14}, 2},
    {kSetHidden, ControlKind::PushButton, {507, 253, 81, 14}, 2},
    {kClearHidden, ControlKind::PushButton, {507, 271, 81, 14}, 2},
    {kSetSystem, ControlKind::PushButton, {507, 291, 81, 14}, 2},
    {kClearSystem, ControlKind::PushButton, {507, 309, 81, 14}, 2},
    {kSetArchive, ControlKind::PushButton, {507, 331, 81, 14}, 2},
    {kClearArchive, ControlKind::PushButton, {507, 349, 81, 14}, 2},
    {kFormatBaseName, ControlKind::CheckBox, {658, 27, 64, 10}, 3},
    {kFormatExtension, ControlKind::CheckBox, {658, 43, 64, 10}, 3},
    {kUpperCase, ControlKind::PushButton, {658, 61, 81, 14}, 3},
    {kLowerCase, ControlKind::PushButton, {658, 81, 81, 14}, 3},
    {kCapitalize, ControlKind::PushButton, {658, 101, 81, 14}, 3},
    {kTab, ControlKind::Tab, {3, 28, 139, 270}, kNoPage},
    {kList, ControlKind::List, {148, 28, 351, 270}, kNoPage},
}};

namespace detail {

struct OnPage {
    int page;
    constexpr bool operator()(const TemplateControl& control) const { return control.page == page; }
};

struct PageInput {
    constexpr bool operator()(const TemplateControl& control) const {
        return control.page != kNoPage && control.kind != ControlKind::Label;
    }
};

// The ids of the template's controls that `Pick` accepts, in template order.
template <auto Pick>
constexpr auto pickedIds() {
    constexpr size_t count = [] {
        size_t n = 0;
        for (const TemplateControl& control : kMainTemplate) n += Pick(control) ? 1 : 0;
        return n;
    }();
    std::array<ControlId, count> ids{};
    size_t n = 0;
    for (const TemplateControl& control : kMainTemplate) {
        if (Pick(control)) ids[n++] = control.id;
    }
    return ids;
}

}  // namespace detail

// Each page's controls in template order, which is also the order in which the page switch shows and
// hides them. The extension page's rows are the file-name page's twins, row for row.
inline constexpr auto kNamePage = detail::pickedIds<detail::OnPage{0}>();
inline constexpr auto kExtPage = detail::pickedIds<detail::OnPage{1}>();
inline constexpr auto kAttributePage = detail::pickedIds<detail::OnPage{2}>();
inline constexpr auto kCasePage = detail::pickedIds<detail::OnPage{3}>();
static_assert(kNamePage.size() == kExtPage.size());

// What a rename run disables first and enables again afterwards, in this order: the toolbar, the tab
// control, the list, then every input of the four pages in template order.
inline constexpr auto kRunDisableOrder = [] {
    constexpr auto inputs = detail::pickedIds<detail::PageInput{}>();
    std::array<ControlId, 3 + inputs.size()> ids{kToolbar, kTab, kList};
    for (size_t i = 0; i < inputs.size(); ++i) ids[3 + i] = inputs[i];
    return ids;
}();

inline constexpr DialogUnitRect kMainTemplateSize = {0, 0, 685, 398};

// The window's outer size at start, which is also the smallest it can be dragged to.
inline constexpr Size kMainWindowOuterSize = {763, 503};

// The about box's template: its size and its controls (icon, the six lines, the OK button).
inline constexpr DialogUnitRect kAboutTemplateSize = {0, 0, 240, 126};
inline constexpr DialogUnitRect kAboutIcon = {11, 10, 20, 20};
inline constexpr DialogUnitRect kAboutVersion = {40, 10, 51, 8};
inline constexpr DialogUnitRect kAboutAuthor = {40, 24, 141, 8};
inline constexpr DialogUnitRect kAboutOk = {177, 7, 50, 14};
inline constexpr DialogUnitRect kAboutDate = {40, 39, 141, 8};
inline constexpr DialogUnitRect kAboutAddress = {40, 54, 141, 8};
inline constexpr DialogUnitRect kAboutWeb = {40, 69, 141, 8};
inline constexpr DialogUnitRect kAboutMail = {40, 84, 141, 8};
inline constexpr DialogUnitRect kAboutCode = {40, 99, 145, 8};

const TemplateControl* findTemplateControl(ControlId id);

// The dialog font's base units in pixels: its average character width and its character height.
struct DialogBaseUnits {
    int averageCharWidth = 0;
    int charHeight = 0;
};

// One horizontal unit is a quarter of the average width, one vertical unit an eighth of the height.
// Each edge is converted on its own and rounded half away from zero, so adjacent rectangles stay
// adjacent in pixels.
Rect toPixels(const DialogUnitRect& rect, const DialogBaseUnits& units);

}  // namespace quill
