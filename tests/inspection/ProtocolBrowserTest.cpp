// The protocol of the demo key printed to PDF by a real browser (headless Chromium) and read
// back with pdftotext: the figures are there, the page is A4, and the summary table stands
// whole on the first page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "DemoKey.h"
#include "image/ImageBuilder.h"
#include "image/ImageFile.h"
#include "image/Sha256.h"
#include "summary/SummaryTable.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace keydec {
namespace {

const std::string kDemo = KEYDEC_SOURCE_DIR "/samples/demo.512";

// The text without its blanks, lines kept apart. Where pdftotext puts a blank depends on the
// font: the heading's letter spacing reads as "ПРО ТО К ОЛ" in Liberation Sans.
std::string Unspaced(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.substr(i, 2) == "\xC2\xA0") {
            ++i;
        } else if (s[i] != ' ' && s[i] != '\t') {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(Unspaced(line));
    return lines;
}

class ProtocolBrowserTest : public ::testing::Test {
protected:
    void SetUp() override { Print(kDemo); }

    void Print(const std::string& image) {
        html_ = dir_ / "Протокол.htm";
        pdf_ = dir_ / "protocol.pdf";
        const auto made = Run(KEYDEC_CLI, {"protocol", image, "--crane-group", "A5",
                                           "--mechanism-group", "M5", "--crane", "КС-45717 №12",
                                           "--signature", "Иванов И.И.", "-o", html_.string()});
        ASSERT_EQ(made.status, 0) << made.err;

        std::vector<std::string> args = {"--headless",
                                         "--disable-gpu",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--user-data-dir=" + (dir_ / "profile").string(),
                                         "--no-pdf-header-footer",
                                         "--print-to-pdf=" + pdf_.string()};
        if (::geteuid() == 0) args.push_back("--no-sandbox");  // Chromium refuses root otherwise
        args.push_back("file://" + html_.string());
        const auto printed = Run("chromium", args);
        ASSERT_EQ(printed.status, 0) << "chromium: " << printed.err;
        ASSERT_TRUE(std::filesystem::exists(pdf_)) << printed.err;
    }

    test::ProgramResult Run(const std::string& program, const std::vector<std::string>& args) {
        return test::RunProgram(program, args,
                                {"LC_ALL=C.UTF-8", "TZ=UTC", "HOME=" + dir_.Path().string(),
                                 "PATH=/usr/local/bin:/usr/bin:/bin"},
                                dir_.Path());
    }

    int PageCount() {
        const auto info = Run("pdfinfo", {pdf_.string()});
        const std::size_t at = info.out.find("Pages:");
        return at == std::string::npos ? 0 : std::atoi(info.out.c_str() + at + 6);
    }

    // The text of pages `first` to `last` (0: to the end), laid out as printed.
    std::string PageText(int first, int last = 0) {
        std::vector<std::string> args = {"-layout", "-f", std::to_string(first)};
        if (last > 0) args.insert(args.end(), {"-l", std::to_string(last)});
        args.insert(args.end(), {pdf_.string(), "-"});
        const auto r = Run("pdftotext", args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    test::TempDir dir_;
    std::filesystem::path html_;
    std::filesystem::path pdf_;
};

TEST_F(ProtocolBrowserTest, PrintsToA4WithTheFiguresAndCharts) {
    const auto info = Run("pdfinfo", {pdf_.string()});
    EXPECT_NE(info.out.find("(A4)"), std::string::npos) << info.out;

    const std::string all = Unspaced(PageText(1));
    // Every page numbered, none with the browser's own header or footer (a file:// address).
    const int pages = PageCount();
    EXPECT_LE(pages, 8);
    for (int p = 1; p <= pages; ++p) {
        const std::string page = Unspaced(PageText(p, p));
        EXPECT_NE(
            page.find(Unspaced("Страница " + std::to_string(p) + " из " + std::to_string(pages))),
            std::string::npos)
            << p;
        EXPECT_NE(page.find("01473"), std::string::npos) << p;
        EXPECT_EQ(page.find("file://"), std::string::npos) << p;
    }
    for (const char* text :
         {"ПРОТОКОЛ", "КС-45717 №12", "01473", "2021-08", "05-21 14:07", "keydec 8.0.0",
          // The classification beside the passport groups, and the life used.
          "Группа режима по паспорту A5 M5", "по клетке C6/Q1", "0.44 %", "по клетке T6/L1",
          "1.76 %", "100 %", "по эквивалентным циклам нагружения, по таблицам групп",
          "не заменяет заключения эксперта",
          // Bar values of the load bands, the event statistics and the overload list.
          "980", "760", "455", "210", "72.4", "48.2",
          "Наибольшая загрузка при исправном датчике 118 % (блок",
          "Перегрузки (загрузка 100 % и более при исправном датчике) 17",
          "Счетчик ограничителя «Циклов с загрузкой Q5» 17",
          "Загрузка 100 % и более при неисправном датчике 3", "Неисправности датчика 3",
          "-04-16 11:44:57 163 Ошибка", "Замечаний нет.",
          "Ограничитель № 01473 · образ ключа SHA-256", "Страница 1 из", "Протокол составил",
          "Должность", "Фамилия, инициалы Иванов И.И.", "Подпись"}) {
        EXPECT_NE(all.find(Unspaced(text)), std::string::npos) << text;
    }
    KeyImage image{};
    ASSERT_FALSE(LoadImageFile(kDemo, image));
    EXPECT_NE(all.find(Sha256Hex(image)), std::string::npos);
}

// A full key, every record an overload, a sensor fault or a bypass event: the lists are bounded
// and the protocol stays within eight numbered pages.
TEST_F(ProtocolBrowserTest, AFullKeyFitsEightPages) {
    ImageBuilder b(MakeDemoKey());
    b.SetLengthWord(0);
    for (unsigned i = 0; i < 5455; ++i) {
        EventRecord e;
        e.date = {static_cast<std::uint8_t>(1 + i / 500),
                  static_cast<std::uint8_t>(1 + i / 20 % 25)};
        e.time = {static_cast<std::uint8_t>(8 + i % 10), static_cast<std::uint8_t>(i % 60), 0};
        e.rawLoad = static_cast<std::uint16_t>(400 * (90 + i % 30));
        e.status = static_cast<std::uint8_t>((i % 7 == 0 ? 0x20 : 0) | (i % 3 == 0 ? 0x08 : 0) |
                                             (i % 5 == 0 ? 0x10 : 0));
        b.AddEvent(e);
    }
    const std::filesystem::path full = dir_ / "full.512";
    ASSERT_FALSE(SaveImageFile(full, b.Image()));
    Print(full.string());
    const int pages = PageCount();
    EXPECT_GE(pages, 4);
    EXPECT_LE(pages, 8);
    const std::string all = Unspaced(PageText(1));
    EXPECT_NE(
        all.find(Unspaced("Страница " + std::to_string(pages) + " из " + std::to_string(pages))),
        std::string::npos);
    EXPECT_NE(all.find(Unspaced("Весь список: keydec events")), std::string::npos);
    EXPECT_NE(all.find(Unspaced("Неисправности датчика по дням")), std::string::npos);
}

TEST_F(ProtocolBrowserTest, TheSummaryStandsWholeOnTheFirstPage) {
    // Each row of the summary table on one line of page 1: caption and value together.
    // Today as keydec, which runs in UTC here, takes it.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ReportTable summary = MakeSummaryTable(Today());
    summary.SetCell(1, kCraneRow, "КС-45717 №12");
    summary.SetCell(1, kSignatureRow, "Иванов И.И.");
    KeyImage image{};
    ASSERT_FALSE(LoadImageFile(kDemo, image));
    ASSERT_TRUE(DecodeSummary(image, summary, "."));
    const std::vector<std::string> page1 = Lines(PageText(1, 1));
    for (std::size_t r = 0; r < kSummaryRows; ++r) {
        const std::string caption = Unspaced(summary.Cell(0, r));
        if (caption.empty()) continue;
        const std::string row = caption + Unspaced(summary.Cell(1, r));
        EXPECT_NE(std::find(page1.begin(), page1.end(), row), page1.end()) << row;
    }
    EXPECT_EQ(PageText(2, 2).find(" Дата установки ограничителя:"), std::string::npos);
}

}  // namespace
}  // namespace keydec
