/*
 * Turns the build's address setting into a QString and opens it through QDesktopServices.
 */
#include "app/qt/web_links.h"

#include <QDesktopServices>
#include <QUrl>

namespace quill {

QString productWebAddress() { return QStringLiteral(QUILLMARK_WEB_ADDRESS); }

void openProductWebAddress() { QDesktopServices::openUrl(QUrl(productWebAddress())); }

}  // namespace quill
