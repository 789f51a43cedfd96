// The previews over many rows, each next to a hand-written loop doing the same string work for one
// fixed set of inputs, so the cost of the general stages shows as a ratio: once on the direct way that
// a template without dot or separator allows, once on the staged way that a template with a dot takes.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "filelist/file_list.h"
#include "filelist/new_names.h"
#include "rules/name_rules.h"
#include "rules/number.h"

namespace quill {
namespace {

FileList makeList(size_t rows) {
    FileList list;
    std::u16string name;
    for (size_t i = 0; i < rows; ++i) {
        name = u"IMG_";
        appendNumberText(name, static_cast<int32_t>(i), 7);
        name += (i % 3 == 0) ? u".jpeg" : u".jpg";
        list.appendRow(name, u"/home/user/photos/holiday/");
    }
    return list;
}

// The file-name page: template `prefix` 原文件名 `suffix`, start "0001" after, search "IMG" replaced by
// "pic". Without a dot in the template every row takes the direct way; with one, the staged way.
PageInputs baseInputs(std::u16string_view suffix) {
    return {.templateText = u"photo_" + std::u16string(kOriginalNameToken) + std::u16string(suffix),
            .startText = u"0001",
            .position = NumberPosition::After,
            .searchText = u"IMG",
            .replacementText = u"pic"};
}

// The extension page: template 原扩展名 `suffix`, start "01" before, search "jpeg" replaced by "jpg".
PageInputs extensionInputs(std::u16string_view suffix) {
    return {.templateText = std::u16string(kOriginalExtensionToken) + std::u16string(suffix),
            .startText = u"01",
            .searchText = u"jpeg",
            .replacementText = u"jpg"};
}

// What the window and the command line run for a keystroke: one recomputation of every row.
void timeRecompute(benchmark::State& state, NamePart part, const PageInputs& inputs) {
    FileList list = makeList(static_cast<size_t>(state.range(0)));
    std::u16string out;
    for (auto _ : state) {
        recomputeNewNames(list, part, inputs);
        benchmark::DoNotOptimize(list.newName(0).data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A hand-written loop must give exactly the preview's names, or its time says nothing.
void checkSameNames(benchmark::State& state, const FileList& byHand, NamePart part, const PageInputs& inputs) {
    FileList previewed = makeList(byHand.rowCount());
    recomputeNewNames(previewed, part, inputs);
    for (size_t row = 0; row < byHand.rowCount(); ++row) {
        if (byHand.newName(row) != previewed.newName(row)) {
            state.SkipWithError("the hand-written loop gives other names than the preview");
            return;
        }
    }
}

void appendReplacedByHand(std::u16string& out, std::u16string_view text, std::u16string_view search,
                          std::u16string_view replacement) {
    for (size_t i = 0; i < text.size();) {
        if (text.substr(i, search.size()) == search) {
            out.append(replacement);
            i += search.size();
        } else {
            out.push_back(text[i++]);
        }
    }
}

void BM_BaseNamePreview(benchmark::State& state, std::u16string_view suffix) {
    timeRecompute(state, NamePart::BaseName, baseInputs(suffix));
}

// The same result, written out by hand for these inputs: one split, one pass. The template's suffix
// (".bak" or nothing) stays in the base name, ahead of the number.
void BM_BaseNameTightLoop(benchmark::State& state, std::u16string_view suffix) {
    FileList list = makeList(static_cast<size_t>(state.range(0)));
    std::u16string out;
    for (auto _ : state) {
        for (size_t row = 0; row < list.rowCount(); ++row) {
            const std::u16string_view original = list.originalName(row);
            const size_t dot = original.rfind(u'.');
            out.clear();
            out.assign(u"photo_");
            appendReplacedByHand(out, std::u16string_view(original).substr(0, dot), u"IMG", u"pic");
            out.append(suffix);
            appendNumberText(out, static_cast<int32_t>(1 + row), 4);
            out.append(std::u16string_view(original).substr(dot));
            list.setNewName(row, out);
        }
        benchmark::DoNotOptimize(list.newName(0).data());
    }
    checkSameNames(state, list, NamePart::BaseName, baseInputs(suffix));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ExtensionPreview(benchmark::State& state, std::u16string_view suffix) {
    timeRecompute(state, NamePart::Extension, extensionInputs(suffix));
}

void BM_ExtensionTightLoop(benchmark::State& state) {
    FileList list = makeList(static_cast<size_t>(state.range(0)));
    std::u16string out;
    for (auto _ : state) {
        for (size_t row = 0; row < list.rowCount(); ++row) {
            const std::u16string_view original = list.originalName(row);
            const size_t dot = original.rfind(u'.');
            out.clear();
            out.assign(original, 0, dot + 1);
            appendNumberText(out, static_cast<int32_t>(1 + row), 2);
            // A number holds no letters, so matches can only start in the copied extension.
            appendReplacedByHand(out, std::u16string_view(original).substr(dot + 1), u"jpeg", u"jpg");
            list.setNewName(row, out);
        }
        benchmark::DoNotOptimize(list.newName(0).data());
    }
    checkSameNames(state, list, NamePart::Extension, extensionInputs(u""));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// With ".old" after the token the old extension joins the base name and ".old" is the extension the
// number goes into: the whole original name, a dot, the number, "old", in which "jpeg" never occurs.
void BM_ExtensionDotTightLoop(benchmark::State& state) {
    FileList list = makeList(static_cast<size_t>(state.range(0)));
    std::u16string out;
    for (auto _ : state) {
        for (size_t row = 0; row < list.rowCount(); ++row) {
            out.clear();
            out.assign(list.originalName(row)).push_back(u'.');
            appendNumberText(out, static_cast<int32_t>(1 + row), 2);
            out.append(u"old");
            list.setNewName(row, out);
        }
        benchmark::DoNotOptimize(list.newName(0).data());
    }
    checkSameNames(state, list, NamePart::Extension, extensionInputs(u".old"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// "direct": a template without dot or separator, whose splits are known in advance; "staged": a
// template with a dot, every row through the three stages, each splitting again.
BENCHMARK_CAPTURE(BM_BaseNamePreview, direct, u"")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BaseNameTightLoop, direct, u"")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BaseNamePreview, staged, u".bak")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BaseNameTightLoop, staged, u".bak")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExtensionPreview, direct, u"")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtensionTightLoop)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExtensionPreview, staged, u".old")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtensionDotTightLoop)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill

BENCHMARK_MAIN();
