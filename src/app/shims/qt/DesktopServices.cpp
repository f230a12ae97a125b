/*
 * Opens a local file through the desktop, or, with a seam installed, only records its name and
 * reports success.
 */
#include "app/shims/DesktopServices.h"

#include <QDesktopServices>
#include <QUrl>

namespace keydec {

bool OpenDocument(const std::string& fileName) {
    if (DesktopSeam* seam = DesktopSeam::Installed()) {
        seam->opened.push_back(fileName);
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(fileName)));
}

}  // namespace keydec
