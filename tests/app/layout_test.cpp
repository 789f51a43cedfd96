/*
 * Checks the arithmetic behind the main window against numbers worked out by hand: page columns,
 * list column widths, resizing, dialog units to pixels, the control template, the up-down and the
 * menu's web address. No window is opened; each test passes plain values to functions of app/core
 * and compares what comes back. The template and the id lists are compared with
 * tests/app/documented_window.h, which holds its own copy of the numbers, so a change to either
 * side alone fails here. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/core/dialog_template.h"
#include "app/core/layout.h"
#include "app/core/up_down.h"
#include "app/core/web_address.h"
#include "tests/app/documented_window.h"

namespace quill {
namespace {

// The gap is 6 pixels inside a pair and 13 between pairs: 70 + 21 + 6 = 97, then 97 + 21 + 13 =
// 131.
TEST(PageLayout, AttributeButtonsStackInPairs) {
    const auto column = attributeColumn({14, 70}, {122, 21});
    const int tops[] = {70, 97, 131, 158, 192, 219, 253, 280};
    for (size_t i = 0; i < column.size(); ++i) {
        // The parentheses around the braced Rect are needed: the preprocessor would otherwise
        // split the macro's arguments at the commas.
        EXPECT_EQ(column[i], (Rect{14, tops[i], 122, 21})) << "button " << i;
    }
    EXPECT_EQ(column.back().bottom(), 301);
}

// The gaps are 6, 8, 6 and 6 pixels, which add up to the 26 in the last check; the 8 separates the
// two check boxes from the three buttons.
TEST(PageLayout, CaseControlsStackUnderTheCheckBoxes) {
    const auto column = caseColumn({14, 70}, {96, 15}, {122, 21});
    const int tops[] = {70, 91, 114, 141, 168};
    for (size_t i = 0; i < column.size(); ++i) {
        EXPECT_EQ(column[i].left, 14);
        EXPECT_EQ(column[i].top, tops[i]) << "control " << i;
        EXPECT_EQ(column[i].size(), i < 2 ? (Size{96, 15}) : (Size{122, 21}));
    }
    EXPECT_EQ(column.back().bottom(), 70 + 2 * 15 + 3 * 21 + 26);
}

// The first two columns take a third each, the third takes a third less 8, and the folder column
// stays 2 wide. For 773 that is 257, 257 and 249. Negative results become zero.
TEST(ColumnWidths, ThirdsThenTheFolderHidden) {
    struct Case {
        int width;
        std::array<int, 4> widths;
    };
    const Case cases[] = {
        {600, {200, 200, 192, 2}},
        {773, {257, 257, 249, 2}},  // client width 1000, list left 222
        {20, {6, 6, 0, 2}},         // a status column below zero is zero
        {-30, {0, 0, 0, 2}},        // a minimised window
    };
    for (const Case& c : cases) EXPECT_EQ(columnWidths(c.width), c.widths) << c.width;
}

// The tab ends 4 pixels above the client bottom, 551 - 42 - 4 = 505. The list keeps 5 pixels at
// the right and bottom: 1000 - 222 - 5 = 773 and 551 - 42 - 5 = 504. A client area too small for
// that gives size zero, never a negative one.
TEST(ResizeRule, MovesOnlyTheRightAndBottomEdges) {
    const Rect tab{5, 42, 208, 405}, list{222, 42, 526, 400};
    EXPECT_EQ(tabAfterResize(tab, 551), (Rect{5, 42, 208, 505}));
    EXPECT_EQ(listAfterResize(list, 1000, 551), (Rect{222, 42, 773, 504}));
    EXPECT_EQ(listAfterResize(list, 1100, 651).right() - listAfterResize(list, 1000, 551).right(), 100);
    EXPECT_EQ(tabAfterResize(tab, 0), (Rect{5, 42, 208, 0}));
    EXPECT_EQ(listAfterResize(list, 0, 0), (Rect{222, 42, 0, 0}));
}

// On a screen of 144 or 192 dpi every pixel size of the rules grows by 1.5 or 2; sizes taken from the
// controls (already scaled by their font) stay as given.
TEST(PageLayout, PixelRulesScaleWithTheScreensDpi) {
    const auto attributes = attributeColumn({21, 105}, {183, 32}, 144);
    EXPECT_EQ(attributes[1].top, 105 + 32 + 9);
    EXPECT_EQ(attributes[2].top, attributes[1].bottom() + 20);  // 13 * 1.5, rounded
    const auto cases = caseColumn({28, 140}, {192, 30}, {244, 42}, 192);
    EXPECT_EQ(cases[1].top, 140 + 30 + 12);
    EXPECT_EQ(cases[2].top, cases[1].bottom() + 16);
    EXPECT_EQ(columnWidths(1200, 144), (std::array<int, 4>{400, 400, 388, 3}));
    EXPECT_EQ(tabAfterResize({8, 63, 312, 600}, 800, 192), (Rect{8, 63, 312, 800 - 8 - 63}));
    // The list's margin of 5 becomes 7.5 at 144 dpi and rounds up to 8.
    EXPECT_EQ(listAfterResize({333, 63, 789, 600}, 1500, 800, 144), (Rect{333, 63, 1500 - 8 - 333, 800 - 8 - 63}));
    EXPECT_EQ(scaledPixels(5, 120), 6);  // 6.25 rounds down
}

TEST(DialogUnits, EdgesRoundHalfAwayFromZero) {
    const DialogBaseUnits units{6, 12};  // a 12-pixel font: 1.5 pixels per unit either way
    // The edges are rounded, not the sizes: left 13.5 becomes 14 and right 46 * 1.5 is 69, so the
    // width is 55, where 37 * 1.5 rounded alone would give 56.
    EXPECT_EQ(toPixels({9, 47, 37, 8}, units), (Rect{14, 71, 55, 12}));
    EXPECT_EQ(toPixels({148, 28, 351, 270}, units), (Rect{222, 42, 527, 405}));
    EXPECT_EQ(toPixels({507, 217, 81, 14}, units).size(), (Size{121, 21}));
    // Adjacent in units, adjacent in pixels.
    const Rect a = toPixels({9, 135, 55, 14}, {7, 15});
    const Rect b = toPixels({64, 135, 11, 14}, {7, 15});
    EXPECT_EQ(a.right(), b.left);
}

TEST(MainTemplate, IsTheDocumentedTable) {
    // Stops the test on a mismatch, because the loop indexes both tables with one counter.
    ASSERT_EQ(kMainTemplate.size(), documented::kControls.size());
    for (size_t i = 0; i < kMainTemplate.size(); ++i) {
        const TemplateControl& got = kMainTemplate[i];
        const documented::Control& want = documented::kControls[i];
        EXPECT_EQ(got.id, want.id) << "entry " << i;
        EXPECT_EQ(got.kind, want.kind) << want.id;
        EXPECT_EQ((std::array{got.rect.x, got.rect.y, got.rect.width, got.rect.height}),
                  (std::array{want.rect.x, want.rect.y, want.rect.width, want.rect.height}))
            << want.id;
        EXPECT_EQ(got.page, want.page) << want.id;
        // Comparing addresses also catches a repeated id, since a search from the front would
        // return the earlier entry.
        EXPECT_EQ(findTemplateControl(want.id), &got) << want.id;
    }
    EXPECT_EQ(findTemplateControl(4711), nullptr);
    EXPECT_EQ((std::array{kMainTemplateSize.width, kMainTemplateSize.height}), (std::array{685, 398}));
}

TEST(MainTemplate, PageListsAndTheRunsDisableOrderAreTheDocumentedOnes) {
    // Copies into a vector so that lists of other container types compare too; the order of the
    // ids counts.
    const auto ids = [](const auto& list) { return std::vector<int>(list.begin(), list.end()); };
    EXPECT_EQ(ids(kNamePage), documented::kPages[0]);
    EXPECT_EQ(ids(kExtPage), documented::kPages[1]);
    EXPECT_EQ(ids(kAttributePage), documented::kPages[2]);
    EXPECT_EQ(ids(kCasePage), documented::kPages[3]);
    EXPECT_EQ(ids(kRunDisableOrder), documented::kRunDisableOrder);
}

TEST(UpDownAttach, FieldNarrowsByTheUpDown) {
    // The up-down keeps its width and moves inside the field's old right edge: 83 - 16 = 67, and
    // 14 + 67 = 81.
    const auto attached = attachUpDown({14, 203, 83, 21}, {98, 203, 16, 21});
    EXPECT_EQ(attached.field, (Rect{14, 203, 67, 21}));
    EXPECT_EQ(attached.upDown, (Rect{81, 203, 16, 21}));
}

// The number in the field wins over the stored position, which serves only when the text does not
// read or lies out of range. An empty result means the field already shows the number reached, as
// 32767 does after a step up.
TEST(UpDownStep, StartsFromTheFieldAndStopsAtTheEnds) {
    struct Case {
        const char* what;
        int position;
        std::u16string field;
        int delta;
        std::optional<std::u16string> written;
        int after;
    };
    const Case cases[] = {
        {"up from the field", 1, u"1", +1, u"2", 2},
        {"down below zero", 1, u"0", -1, u"-1", -1},
        {"field read, not the position", 1, u"41", +1, u"42", 42},
        {"blanks and a sign read", 7, u" +9 ", -1, u"8", 8},
        {"unreadable field: from the position", 5, u"abc", +1, u"6", 6},
        {"grouped text does not read", 5, u"1,000", +1, u"6", 6},
        {"out of range: from the position", 3, u"40000", -1, u"2", 2},
        {"no wrap at the top", 32766, u"32767", +1, std::nullopt, 32767},
        {"no wrap at the bottom", 1, u"-32767", -1, std::nullopt, -32767},
        {"no grouping in what is written", 999, u"999", +1, u"1000", 1000},
        {"top written when the field is unreadable", 32767, u"x", +1, u"32767", 32767},
    };
    for (const Case& c : cases) {
        UpDown upDown;
        upDown.setPosition(c.position);
        EXPECT_EQ(upDown.step(c.field, c.delta), c.written) << c.what;
        EXPECT_EQ(upDown.position(), c.after) << c.what;
    }
    UpDown upDown;
    upDown.setPosition(999);
    const auto written = upDown.step(u"999", +1);
    // Must be an assertion that ends the test, because the next line dereferences the optional.
    ASSERT_TRUE(written);
    EXPECT_EQ(UpDown::readField(*written), 1000);
}

TEST(WebAddress, MenuTextDropsTheScheme) {
    // Only the scheme and its slashes go; a trailing slash stays, and text without a scheme comes
    // back unchanged.
    EXPECT_EQ(withoutScheme(u"http://www.quillmark.example"), u"www.quillmark.example");
    EXPECT_EQ(withoutScheme(u"https://a.example/"), u"a.example/");
    EXPECT_EQ(withoutScheme(u"www.b.example"), u"www.b.example");
}

}  // namespace
}  // namespace quill
