#pragma once
// What every window test shares: one application for the program, the three windows created
// afresh for each test, a ModalSeam answering dialogs, and a scratch folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Modal.h"
#include "QtShims.h"
#include "TApplication.h"
#include "app/Forms.h"
#include "app/U_dat1.h"
#include "app/U_dat2.h"
#include "app/U_main.h"
#include "image/KeyImage.h"
#include "tests/app/TestKeys.h"

namespace keydec {

class GuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QApplication::instance() == nullptr) {
            // Whatever Qt might keep for the user would land here, never in the real home.
            qputenv("HOME", Home().path().toLocal8Bit());
            qputenv("XDG_CONFIG_HOME", Home().filePath(".config").toLocal8Bit());
            static int argc = 1;
            static char name[] = "keydec-gui-test";
            static char* argv[] = {name, nullptr};
            // Held here so that it stays reachable: it lives until the end of the process.
            static TApplication* const application = new TApplication(argc, argv);
            (void)application;
            previousHandler_ = qInstallMessageHandler(DropOffscreenNotices);
        }
    }

    static const QTemporaryDir& Home() {
        static const QTemporaryDir home;
        return home;
    }

    // The offscreen platform says so each time a fixed-size window is shown.
    static void DropOffscreenNotices(QtMsgType type, const QMessageLogContext& context,
                                     const QString& message) {
        if (message.contains("does not support propagateSizeHints")) return;
        if (previousHandler_ != nullptr) {
            previousHandler_(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(message));
        }
    }

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        forms_ = std::make_unique<Forms>();
        Form_Main->Show();
    }

    void TearDown() override { forms_.reset(); }

    QString Path(const QString& name) const { return dir_.filePath(name); }

    static std::filesystem::path FsPath(const QString& name) {
        return FilePath(name.toStdString());
    }

    QString WriteFile(const QString& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(FsPath(Path(name)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }

    QString WriteImage(const QString& name, const KeyImage& image) const {
        return WriteFile(name, std::vector<std::uint8_t>(image.begin(), image.end()));
    }

    static std::vector<std::uint8_t> ReadBytes(const QString& path) {
        std::ifstream in(FsPath(path), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static std::string ReadText(const QString& path) {
        std::ifstream in(FsPath(path), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // "Считать" with "Файл" and the given answer to the open dialog.
    void PressRead(std::optional<QString> answer) {
        seam_.fileAnswers.push_back(answer ? std::optional(answer->toStdString()) : std::nullopt);
        Form_Main->bsSkinButton1.Click();
    }

    // Loads an image through the main window, as the user would.
    void Load(const KeyImage& image, const QString& name = "key.512") {
        PressRead(WriteImage(name, image));
    }

    // A key image that passes the summary's check, with `events` records.
    static KeyImage GoodImage(int events = 3, std::uint16_t limiterId = 4242) {
        return test::GoodImage(events, limiterId);
    }

    ModalSeam seam_;
    static inline QtMessageHandler previousHandler_ = nullptr;

private:
    QTemporaryDir dir_;
    std::unique_ptr<Forms> forms_;
};

}  // namespace keydec
