#include "DesktopServices.h"

#include <QDesktopServices>
#include <QUrl>

namespace keydec {

namespace {
DesktopSeam* installed = nullptr;
}

DesktopSeam::DesktopSeam() : previous_(installed) { installed = this; }
DesktopSeam::~DesktopSeam() { installed = previous_; }
DesktopSeam* DesktopSeam::Installed() { return installed; }

bool OpenDocument(const std::string& fileName) {
    if (DesktopSeam* seam = DesktopSeam::Installed()) {
        seam->opened.push_back(fileName);
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(fileName)));
}

}  // namespace keydec
