#include <gtest/gtest.h>

#include <sstream>

#include "eventlog/EventLog.h"
#include "eventlog/Plausibility.h"
#include "image/ImageBuilder.h"
#include "image/Sha256.h"
#include "inspection/Protocol.h"
#include "report/HtmlReport.h"

namespace keydec {
namespace {

const std::string kNbsp = "\xC2\xA0";

// A key with 7,875 cycles at full load (all of A1), installed in August 2021, two events:
// an overload and an ordinary lift.
ImageBuilder Key() {
    ImageBuilder b;
    b.SetSignature().SetVersion(8).SetLimiterId(1473).SetInstallDate(2108);
    b.SetCapacity(1000, 0).SetLoadScaleDivisor(100).SetTransferCoefficient(2).SetSpan(1000, 3000);
    b.SetCycles(4, 7875).SetLoadTime(4, 50, 0);
    EventRecord over;
    over.date = {4, 16};
    over.rawLoad = 12345;  // 123 %
    b.AddEvent(over);
    EventRecord lift;
    lift.rawLoad = 750;
    b.AddEvent(lift);
    return b;
}

struct Doc {
    std::optional<PassportGroup> crane = PassportGroup{LifeSubject::Crane, "A1"};
    std::optional<PassportGroup> mechanism = PassportGroup{LifeSubject::Mechanism, "M1"};
    std::string craneName = "КС-45717 №12";

    std::string Of(const KeyImage& image) const {
        ReportTable summary = MakeSummaryTable({2023, 8, 1});
        summary.SetCell(1, kCraneRow, craneName);
        summary.SetCell(1, kSignatureRow, "Иванов И.И.");
        EXPECT_TRUE(DecodeSummary(image, summary, ","));
        ReportTable events = MakeEventLogTable();
        RebuildEventLog(image, events);
        std::ostringstream out;
        SaveProtocol({image, summary, events, crane, mechanism, {2023, 8, 1}, ","}, out);
        return out.str();
    }
};

bool Has(const std::string& doc, const std::string& text) {
    return doc.find(text) != std::string::npos;
}

TEST(Protocol, HoldsTheRecordAndTheFigures) {
    const KeyImage image = Key().Image();
    const std::string doc = Doc().Of(image);
    ReportTable summary = MakeSummaryTable({2023, 8, 1});
    ASSERT_TRUE(DecodeSummary(image, summary, ","));
    for (std::size_t r = 0; r < kSummaryRows; ++r) {
        EXPECT_TRUE(Has(doc, HtmlEscape(SummaryCaption(r)))) << r;
    }
    for (const char* text :
         {"ПРОТОКОЛ", "КС-45717 №12", "01473", "2021-08", "2023-08-01", "keydec ",
          "по эквивалентным циклам нагружения, по таблицам групп классификации",
          "не заменяет заключения эксперта", "Должность", "Подпись", "Иванов И.И.",
          // A1 is used up; M1 (100 h) half, in two years, full in August 2025.
          "C2/Q1", "100,00 %", "уже выработано", "T2/L1", "50,00 %", "25,00 % в год", "2025-08",
          "Перегрузки (загрузка 100 % и более при исправном датчике)", "123 % (блок 0000",
          "Страница \" counter(page) \" из \" counter(pages)", "Ограничитель № 01473",
          "6. Проверка достоверности данных"}) {
        EXPECT_TRUE(Has(doc, text)) << text;
    }
    EXPECT_TRUE(Has(doc, Sha256Hex(image)));
    EXPECT_TRUE(Has(doc, "7" + kNbsp + "875 эквивалентных циклов"));
    EXPECT_TRUE(Has(doc, "@page { size: A4 portrait;"));
    // Two life bars, two spectrum charts and the histogram, each with its 100 % mark or bars.
    std::size_t svgs = 0;
    for (std::size_t at = doc.find("<svg"); at != std::string::npos; at = doc.find("<svg", at + 1))
        ++svgs;
    EXPECT_EQ(svgs, 5u);
    // Self-contained: nothing is fetched from anywhere.
    for (const char* outside : {"src=", "href=", "url(", "@import", "<link", "<script"}) {
        EXPECT_FALSE(Has(doc, outside)) << outside;
    }
    // The overload is listed with all its columns, the ordinary lift is not.
    EXPECT_TRUE(Has(doc, "<td>0000</td><td>2023-04-16</td>"));
    EXPECT_FALSE(Has(doc, "<td>0001</td>"));
}

TEST(Protocol, EscapesWhatTheUserTyped) {
    Doc d;
    d.craneName = " <b>КС</b>  & \"Co\"\t";
    const std::string doc = d.Of(Key().Image());
    EXPECT_FALSE(Has(doc, "<b>КС"));
    EXPECT_TRUE(Has(doc, "&lt;b&gt;КС&lt;/b&gt;"));
    // The title is one plain line; the tables keep every blank.
    EXPECT_TRUE(Has(doc, "<title>Протокол — &lt;b&gt;КС&lt;/b&gt; &amp; &quot;Co&quot;</title>"));
}

TEST(Protocol, SaysWhatItCannotCompute) {
    ImageBuilder b = Key();
    b.SetInstallDate(2113).SetCycles(1, 65535);  // month 13; a counter at its end
    b.SetLoadScaleDivisor(0);                    // no load defined: nothing to list
    Doc d;
    d.mechanism = PassportGroup{LifeSubject::Mechanism, "T9/L1"};
    const std::string doc = d.Of(b.Image());
    EXPECT_TRUE(Has(doc, "Дата установки ограничителя «2021-13» не может быть датой"));
    EXPECT_TRUE(Has(doc, "Счетчик рабочих циклов достиг 65" + kNbsp + "535"));
    EXPECT_TRUE(Has(doc, "у класса T9 нет верхней границы"));
    EXPECT_TRUE(Has(doc, "Не зарегистрированы."));

    d.crane.reset();
    d.mechanism.reset();
    const std::string none = d.Of(Key().Image());
    EXPECT_TRUE(Has(none, "<td>не задана</td><td>не задана</td>"));
    EXPECT_TRUE(Has(none, "Группа режима по паспорту не задана: выработка ресурса не рассчитана."));
}

}  // namespace
}  // namespace keydec

namespace keydec {
namespace {

// The check's remarks stand in the protocol as `keydec check` gives them; the faulted loads
// are counted apart from the overloads, and the Q5 counter stands beside them.
TEST(ProtocolCheck, RemarksAndTheOverloadRule) {
    ImageBuilder b = Key();
    b.SetReadingDate(5, 21, 14, 7).SetEngineHours(10, 0).SetCycles(5, 0);
    EventRecord faulted;
    faulted.date = {4, 17};
    faulted.rawLoad = 16300;  // 163 % with the sensor fault
    faulted.status = 0x21;
    b.AddEvent(faulted);
    const KeyImage image = b.Image();
    ReportTable summary = MakeSummaryTable({2026, 8, 1});
    ASSERT_TRUE(DecodeSummary(image, summary, ","));
    ReportTable events = MakeEventLogTable();
    RebuildEventLog(image, events);
    std::ostringstream out;
    SaveProtocol({image,
                  summary,
                  events,
                  std::nullopt,
                  std::nullopt,
                  {2026, 8, 1},
                  ",",
                  Date{2026, 5, 21},
                  "k.512"},
                 out);
    const std::string doc = out.str();
    for (const auto& r : CheckPlausibility(image, {2026, 5, 21}))
        EXPECT_NE(doc.find(HtmlEscape(r.text)), std::string::npos) << r.text;
    for (const char* text :
         {"«Количество моточасов» 10 ч 00 мин", "в журнале больше перегрузок, чем насчитал счетчик",
          "<td>Перегрузки (загрузка 100 % и более при исправном датчике)</td><td class=\"num\">1<",
          "<td>Загрузка 100 % и более при неисправном датчике</td><td class=\"num\">1<",
          "<td>0002</td><td>2026-04-17</td>", "123 % (блок 0000"}) {
        EXPECT_NE(doc.find(text), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace keydec
