// The report engine on a 1,000-row list: filling (expressions, totals, page
// breaks) and writing the PDF, beside the bare QPainter/QPdfWriter drawing the
// same 1,000 lines of text.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdlib>
#include <filesystem>

#include "bench/Ratios.h"
#include "platform/report/Engine.h"
#include "platform/report/Output.h"

using namespace zel;

namespace {

// The columns start at x 0, 30 and 150 with widths 30, 120 and 40, so a row covers the full 190 of
// the header band. The footer sums the same field the rows print, which makes the fill accumulate
// a total as well as format each price.
const char* kLista = R"X(<report name="Lista">
  <band kind="pageheader" height="8"><text x="0" y="0" w="190" h="6" bold="1">Elenco articoli</text></band>
  <data name="A" dataset="A" height="5">
    <text x="0" y="0" w="30" h="5">[A.CODICE]</text>
    <text x="30" y="0" w="120" h="5">[A.DESCRIZIONE]</text>
    <text x="150" y="0" w="40" h="5" align="right">[FormatFloat('#,##0.00', A.PREZZO)]</text>
    <footer height="6"><text x="100" y="0" w="90" h="5" align="right">[FormatFloat('#,##0.00', SUM(A.PREZZO))]</text></footer>
  </data>
  <band kind="pagefooter" height="6"><text x="150" y="0" w="40" h="5" align="right">Pagina [Page]</text></band>
</report>)X";

// Every row gets its own code, description and price, the raw price running from 12345 to 112245
// in steps of 100.
db::Dataset Righe() {
    db::Dataset a = db::Dataset::CreateInMemory(
        {{"CODICE", db::FieldType::String}, {"DESCRIZIONE", db::FieldType::String}, {"PREZZO", db::FieldType::Numeric, 0, 2}});
    for (int i = 0; i < 1000; ++i)
        a.LoadRow({"A" + std::to_string(i), "Articolo numero " + std::to_string(i), Currency::FromRaw(12345 + i * 100)});
    return a;
}

// Parsing the template and building the rows happen before the loop, so the time covers preparing
// the input and filling, with nothing written to disk.
void BM_ReportFill(benchmark::State& state) {
    auto t = std::make_shared<report::Template>(report::LoadTemplate(kLista, "lista"));
    db::Dataset a = Righe();
    for (auto _ : state) {
        report::FillInput in;
        in.report = t;
        // The dataset goes in by address, so it has to outlive the loop. The key is the name the
        // template uses in dataset="A".
        in.datasets = {{"A", &a}};
        benchmark::DoNotOptimize(report::Fill(in));
    }
}
BENCHMARK(BM_ReportFill)->Unit(benchmark::kMillisecond);

void BM_ReportFillAndPdf(benchmark::State& state) {
    auto t = std::make_shared<report::Template>(report::LoadTemplate(kLista, "lista"));
    db::Dataset a = Righe();
    std::string pdf = (std::filesystem::temp_directory_path() / "zel_bench_report.pdf").string();
    for (auto _ : state) {
        report::FillInput in;
        in.report = t;
        in.datasets = {{"A", &a}};
        // The fill is repeated here, so the figure covers both stages. Each iteration writes to
        // the same path, and the file is removed once after the loop.
        report::WritePdf(report::Fill(in), pdf);
    }
    std::filesystem::remove(pdf);
}
BENCHMARK(BM_ReportFillAndPdf)->Unit(benchmark::kMillisecond);

// The bare thing underneath: the same 1,000 rows of three texts drawn straight.
void BM_BareQtPdf(benchmark::State& state) {
    std::string pdf = (std::filesystem::temp_directory_path() / "zel_bench_bare.pdf").string();
    for (auto _ : state) {
        QPdfWriter w(QString::fromStdString(pdf));
        w.setResolution(300);
        w.setPageSize(QPageSize(QPageSize::A4));
        // Declared after the writer and so destroyed before it: painting ends while the writer
        // still exists, and both finish inside the timed iteration.
        QPainter p(&w);
        p.setFont(QFont("DejaVu Sans", 10));
        // Dots per millimetre at the 300 dpi set above, about 11.81, so a 5 mm row is about 59
        // dots high.
        const double mm = 300 / 25.4;
        double y = 10;
        for (int i = 0; i < 1000; ++i) {
            // Rows sit at y = 10, 15, up to 280, which is 55 to a page; the next one would be at
            // 285 and starts a new page. 1,000 rows therefore take 19 pages.
            if (y > 280) {
                w.newPage();
                y = 10;
            }
            p.drawText(QRectF(10 * mm, y * mm, 30 * mm, 5 * mm), QString("A%1").arg(i));
            p.drawText(QRectF(40 * mm, y * mm, 120 * mm, 5 * mm), QString("Articolo numero %1").arg(i));
            p.drawText(QRectF(160 * mm, y * mm, 40 * mm, 5 * mm), Qt::AlignRight, QString::number(123.45 + i, 'f', 2));
            y += 5;
        }
    }
    std::filesystem::remove(pdf);
}
BENCHMARK(BM_BareQtPdf)->Unit(benchmark::kMillisecond);

ZEL_BENCH_RATIO(.measured = "BM_ReportFillAndPdf", .bare = "BM_BareQtPdf");

}  // namespace

int main(int argc, char** argv) {
    // Has to precede the QGuiApplication, which picks its platform plugin when constructed. The
    // final 0 keeps a value already set in the environment; otherwise no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    return zel::bench::Main(argc, argv);
}
