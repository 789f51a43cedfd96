#include "app/qt/quillmark_app.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>

#ifdef QUILL_WARM_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "app/qt/dialog_font.h"
#include "app/qt/first_paint_signal.h"
#include "app/qt/quillmark_dlg.h"
#include "platform/file_name_encoding.h"
#include "platform/path_arguments.h"

namespace quill {
namespace {

constexpr std::string_view kProgram = "quillmark";

std::string utf8(std::u16string_view text) { return platform::encodeFileName(text).value_or(std::string()); }

// Qt ends the process with abort() when no platform plugin can reach a display. While the
// application starts, its fatal message becomes one line and status 1; the plugins' warnings are
// held back and passed on only when the start succeeds.
QtMessageHandler g_previousHandler = nullptr;
std::vector<std::tuple<QtMsgType, QString>>* g_heldMessages = nullptr;

void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr,
                     "%s: cannot open the window: no display could be reached "
                     "(set DISPLAY or WAYLAND_DISPLAY, or run it under xvfb-run)\n",
                     kProgram.data());
        std::_Exit(1);
    }
    if (g_heldMessages && context.category && std::string_view(context.category).starts_with("qt.qpa")) {
        g_heldMessages->emplace_back(type, message);
        return;
    }
    g_previousHandler(type, context, message);
}

}  // namespace

bool installChineseTranslations(QTranslator& translator) {
    if (!translator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}

WindowCommandLine readWindowCommandLine(const std::vector<std::string>& arguments) {
    std::vector<std::u16string> decoded;
    decoded.reserve(arguments.size());
    for (const std::string& argument : arguments) decoded.push_back(platform::decodeFileName(argument));
    WindowCommandLine commandLine = parseWindowCommandLine(decoded);
    if (commandLine.kind != WindowCommandLine::Kind::Open) return commandLine;

    std::vector<std::string> bytes;
    bytes.reserve(commandLine.paths.size());
    for (const std::u16string& path : commandLine.paths) bytes.push_back(utf8(path));
    std::optional<std::vector<std::u16string>> absolute = platform::gatherPaths(bytes);
    if (!absolute) {
        commandLine.kind = WindowCommandLine::Kind::UsageError;
        commandLine.error = u"the current directory cannot be read, so a relative path names no file";
        commandLine.paths.clear();
        return commandLine;
    }
    commandLine.paths = std::move(*absolute);
    return commandLine;
}

int runQuillmark(int argc, char** argv) {
    const WindowCommandLine commandLine =
        readWindowCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (commandLine.kind) {
        case WindowCommandLine::Kind::Help: {
            const std::string help = windowHelpText();
            std::fwrite(help.data(), 1, help.size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        case WindowCommandLine::Kind::Version:
            std::printf("%s\n", std::string(versionText()).c_str());
            return std::fflush(stdout) == 0 ? 0 : 1;
        case WindowCommandLine::Kind::UsageError:
            std::fprintf(stderr, "%s: %s\n", kProgram.data(), utf8(commandLine.error).c_str());
            return 2;
        case WindowCommandLine::Kind::Open: break;
    }

    // Qt's own options (-style, -platform, ...) are not ours to take from a file manager's list
    // of paths: only the program's name goes on.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    std::vector<std::tuple<QtMsgType, QString>> held;
    g_heldMessages = &held;
    g_previousHandler = qInstallMessageHandler(startupMessageHandler);
#ifdef QUILL_WARM_FONTCONFIG
    // fontconfig reads its configuration and its font caches on first use, which the window's first
    // text would wait for; here that overlaps Qt's connection to the display. FcInit is safe on any
    // thread and done once: Qt's own call then finds it made (or, if first, makes it alongside).
    std::thread fontconfigWarmUp([] { FcInit(); });
#endif
    CQuillmarkApp app(qtArgc, qtArgv);
#ifdef QUILL_WARM_FONTCONFIG
    fontconfigWarmUp.join();
#endif
    qInstallMessageHandler(g_previousHandler);
    g_heldMessages = nullptr;
    for (const auto& [type, message] : held) g_previousHandler(type, QMessageLogContext(), message);
    return app.run(commandLine.paths);
}

CQuillmarkApp::CQuillmarkApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt's file dialog keeps a history in the user's settings. The program stores nothing between
    // runs, so whatever Qt writes goes to a folder that is removed when the program ends.
    if (m_scratchSettings.isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_scratchSettings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_scratchSettings.path());
    }
    installChineseTranslations(m_qtTexts);
    // Dates and other texts that Qt's dialogs format follow the interface's language.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    setFont(dialogFont());
}

int CQuillmarkApp::run(const std::vector<std::u16string>& paths) {
    CQuillmarkDlg dialog;
    if (!paths.empty()) dialog.controller().openPaths(paths);
    std::optional<FirstPaintSignal> firstPaint;
    if (const int fd = FirstPaintSignal::requestedDescriptor(); fd >= 0) {
        firstPaint.emplace(fd);
        dialog.installEventFilter(&*firstPaint);
    }
    dialog.exec();
    return 0;
}

}  // namespace quill
