// The previews over many rows, each next to a hand-written loop doing the same string work for one
// fixed set of inputs, so the cost of the general stages shows as a ratio.
#include <benchmark/benchmark.h>

#include <string>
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

// Template "photo_原文件名", start "0001" after, search "IMG" replaced by "pic".
PageInputs baseInputs() {
    return {.templateText = u"photo_" + std::u16string(kOriginalNameToken),
            .startText = u"0001",
            .position = NumberPosition::After,
            .searchText = u"IMG",
            .replacementText = u"pic"};
}

void BM_BaseNamePreview(benchmark::State& state) {
    FileList list = makeList(static_cast<size_t>(state.range(0)));
    const PageInputs inputs = baseInputs();
    for (auto _ : state) {
        recomputeNewNames(list, NamePart::BaseName, inputs);
        benchmark::DoNotOptimize(list.newName(0).data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same result, written out by hand for these inputs: one split, one pass.
void BM_BaseNameTightLoop(benchmark::State& state) {
    FileList list = makeList(static_cast<size_t>(state.range(0)));
    const std::u16string_view prefix = u"photo_", search = u"IMG", replacement = u"pic";
    for (auto _ : state) {
        for (size_t row = 0; row < list.rowCount(); ++row) {
            const std::u16string& original = list.originalName(row);
            const size_t dot = original.rfind(u'.');
            const std::u16string_view base = std::u16string_view(original).substr(0, dot);
            std::u16string& out = list.newNameBuffer(row);
            out.clear();
            out.append(prefix);
            for (size_t i = 0; i < base.size();) {
                if (base.substr(i, search.size()) == search) {
                    out.append(replacement);
                    i += search.size();
                } else {
                    out.push_back(base[i++]);
                }
            }
            appendNumberText(out, static_cast<int32_t>(1 + row), 4);
            out.append(std::u16string_view(original).substr(dot));
        }
        benchmark::DoNotOptimize(list.newName(0).data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Template "原扩展名", start "01" before, search "jpeg" replaced by "jpg".
void BM_ExtensionPreview(benchmark::State& state) {
    FileList list = makeList(static_cast<size_t>(state.range(0)));
    const PageInputs inputs{.templateText = std::u16string(kOriginalExtensionToken),
                            .startText = u"01",
                            .searchText = u"jpeg",
                            .replacementText = u"jpg"};
    for (auto _ : state) {
        recomputeNewNames(list, NamePart::Extension, inputs);
        benchmark::DoNotOptimize(list.newName(0).data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ExtensionTightLoop(benchmark::State& state) {
    FileList list = makeList(static_cast<size_t>(state.range(0)));
    const std::u16string_view search = u"jpeg", replacement = u"jpg";
    for (auto _ : state) {
        for (size_t row = 0; row < list.rowCount(); ++row) {
            const std::u16string& original = list.originalName(row);
            const size_t dot = original.rfind(u'.');
            const std::u16string_view ext = std::u16string_view(original).substr(dot + 1);
            std::u16string& out = list.newNameBuffer(row);
            out.assign(original, 0, dot + 1);
            appendNumberText(out, static_cast<int32_t>(1 + row), 2);
            // A number holds no letters, so matches can only start in the copied extension.
            for (size_t i = 0; i < ext.size();) {
                if (ext.substr(i, search.size()) == search) {
                    out.append(replacement);
                    i += search.size();
                } else {
                    out.push_back(ext[i++]);
                }
            }
        }
        benchmark::DoNotOptimize(list.newName(0).data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_BaseNamePreview)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaseNameTightLoop)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtensionPreview)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtensionTightLoop)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill

BENCHMARK_MAIN();
