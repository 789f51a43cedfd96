/*
 * Holds the show-extensions setting on while a picker runs, and appends the paths it returns to
 * the list.
 */
#include "picker/add_files.h"

#include <utility>

#include "filelist/add_paths.h"
#include "platform/show_extensions.h"

namespace quill {

ShowExtensionsAccess platformShowExtensions() {
    return {&platform::readShowExtensions, &platform::writeShowExtensions};
}

// m_saved is read through m_access, so the class must keep declaring m_access first.
ShowExtensionsForced::ShowExtensionsForced(ShowExtensionsAccess access)
    : m_access(std::move(access)), m_saved(m_access.read()) {
    m_access.write(true);
}

ShowExtensionsForced::~ShowExtensionsForced() { m_access.write(m_saved); }

size_t runAddFiles(FileList& list, const PickFunction& pick, const std::function<void()>& pageSwitch,
                   const ShowExtensionsAccess& setting, const RowsAppended& rowsAppended) {
    const ShowExtensionsForced forced(setting);
    // Taken before the append: new rows go at the end, so they start at the old count.
    const size_t first = list.rowCount();
    size_t appended = 0;
    if (auto paths = pick()) appended = addPaths(list, std::move(*paths));
    if (appended > 0 && rowsAppended) rowsAppended(first, appended);
    pageSwitch();
    return appended;
}

}  // namespace quill
