// The template designer, headless, opened the program's way ("Modifica" of the
// print window) on a company copied from the template: objects and bands added
// and deleted reach the live preview, the saved file and the printed PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_Designer.h"
#include "app/reports/windows/U_Stampa.h"
#include "platform/os/Process.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "CartellaProgramma.h"
#include "app/reports/windows/U_DialoghiDesigner.h"

namespace fs = std::filesystem;
using namespace zel::ui;
using zel::report::Band;
using zel::report::ReportObject;

namespace {

struct Ambiente {
    zel::testing::CompanyCopy azienda{{0}};
    fs::path report = azienda.DataRoot() / "Report";
    fs::path fattura = report / "01-Vendite" / "Fattura.zrp";
    zelvora::TSQLConnection dati;
    TApplication app;
    zelvora::TModuloReport modulo;
    std::vector<std::string> avvisi;

    Ambiente() {
        fs::create_directories(report / "01-Vendite");
        fs::copy_file(fs::path(ZEL_TEST_DATA_DIR) / "Fattura.zrp", fattura);
        dati.SetDatabase(azienda.Params(0).database);
        {
            zelvora::TTransazioneDati t(dati);
            t.Tr().Execute("INSERT INTO CCC (ID_CLI, RAG) VALUES (1, 'Rossi Mario')");
            t.Tr().Execute("INSERT INTO DOCMAST (ID_DOC, ID_CLI, NUMDOC, DATDOC, TOTIMPONIBILE, TOTIVA, TOTALEFATTURA) "
                           "VALUES (7, 1, 12, '2026-03-15', 100, 22, 122)");
            t.Tr().Execute("INSERT INTO DOCDET (ID_DOCDET, ID_DOC, MEMO, QUANTITA, PREZZO, IMPONIBILE, IMPORTO) "
                           "VALUES (1, 7, 'Consulenza', 1, 100, 100, 100)");
            t.Commit();
        }
        modulo.Amb.Dati = &dati;
        zelvora::TDatiReport dr;
        dr.ReportDir = report.string() + "/";
        zelvora::TRepView::Porte porte;
        porte.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        porte.Designer = [](std::shared_ptr<zel::report::Template> t, const std::string& path) {
            zelvora::ApriDesigner(std::move(t), path);
        };
        modulo.RepView = std::make_unique<zelvora::TRepView>(modulo.Amb, [dr] { return dr; }, porte);
        zelvora::ImpostaModuloReport(&modulo);
    }
    ~Ambiente() {
        zelvora::ImpostaModuloReport(nullptr);
        dati.Close();
    }

    // "Modifica" on the invoice in the print window of area 01.
    zelvora::TFDesigner* ApriDesigner() {
        zelvora::TFStampa* f = zelvora::ApriStampa("01", "Report documenti", {"ID_DOC=7"});
        f->ListaReport->UserSelect(0);
        f->BtnDesigner->Click();
        zelvora::TFDesigner* d = nullptr;
        for (int i = 0; i < app.ComponentCount(); ++i)
            if (auto* x = dynamic_cast<zelvora::TFDesigner*>(app.Components(i))) d = x;
        return d;
    }

    // The text of the invoice printed to PDF.
    std::string TestoStampato() {
        const std::string pdf = (azienda.DataRoot() / "fattura.pdf").string();
        modulo.RepView->EsportaPDF({fattura.string(), {"ID_DOC=7"}, {}, false}, pdf);
        return zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText;
    }
};

int Riga(zelvora::TFDesigner& d, const std::string& testo) {
    for (int i = 0; i < d.ListaOggetti->Items().Count(); ++i)
        if (d.ListaOggetti->Items()[i] == testo) return i;
    return -1;
}

// The text of the last warning box, answered by the test.
std::string UltimoAvviso() {
    return ScriptedDialogPort().Shown().empty() ? "" : ScriptedDialogPort().Last().request.text;
}

bool Mostrato(const zelvora::TFDesigner& d, const std::string& testo, const ReportObject* o) {
    for (const auto& it : d.Pagina())
        if (it.text == testo && it.style == o) return true;
    return false;
}

}  // namespace

TEST(Designer, AddedObjectsAndBandsAreShownSavedAndPrinted) {
    Ambiente a;
    zelvora::TFDesigner* d = a.ApriDesigner();
    ASSERT_NE(d, nullptr);

    // A text in the page footer, edited and applied.
    d->ListaOggetti->UserSelect(Riga(*d, "[Piede pagina]"));
    d->cxTipoOggetto->UserSelect(0);  // Testo
    d->BtnAggiungiOggetto->Click();
    ReportObject* nota = d->Selezionato();
    ASSERT_NE(nota, nullptr);
    EXPECT_EQ(nota->name, "Testo1");
    EXPECT_TRUE(d->cxTesto->Enabled());
    d->cxTesto->SetText("Nota di prova");
    d->cxY->SetText("6");
    d->BtnApplica->Click();
    EXPECT_TRUE(Mostrato(*d, "Nota di prova", nota));

    // A field of the rows' dataset, offered from what the query returns.
    d->ListaOggetti->UserSelect(Riga(*d, "[Dati Righe]"));
    int memo = -1;
    for (int i = 0; i < d->cxCampo->Items().Count(); ++i) {
        EXPECT_EQ(d->cxCampo->Items()[i].rfind("Righe.", 0), 0u);  // the band's dataset only
        if (d->cxCampo->Items()[i] == "Righe.MEMO") memo = i;
    }
    ASSERT_GE(memo, 0);
    d->cxCampo->UserSelect(memo);
    d->cxTipoOggetto->UserSelect(1);  // Campo
    d->BtnAggiungiOggetto->Click();
    ReportObject* campo = d->Selezionato();
    ASSERT_NE(campo, nullptr);
    EXPECT_EQ(campo->text, "[Righe.MEMO]");
    EXPECT_TRUE(Mostrato(*d, "Consulenza", campo));

    // A frame and a line go into the same band, each with a free name.
    d->ListaOggetti->UserSelect(Riga(*d, "[Piede pagina]"));
    d->cxTipoOggetto->UserSelect(3);  // Riquadro
    d->BtnAggiungiOggetto->Click();
    EXPECT_EQ(d->Selezionato()->kind, ReportObject::Kind::Rect);
    EXPECT_EQ(d->BandaSelezionata()->height, 10);  // tall enough already

    // A title band the invoice lacks, with a text; a second page header is refused.
    d->cxTipoBanda->UserSelect(0);  // Titolo
    d->BtnAggiungiBanda->Click();
    ASSERT_NE(d->BandaSelezionata(), nullptr);
    EXPECT_EQ(d->BandaSelezionata()->kind, Band::Kind::Title);
    d->cxTipoOggetto->UserSelect(0);
    d->BtnAggiungiOggetto->Click();
    d->cxTesto->SetText("Titolo di prova");
    d->BtnApplica->Click();
    ScriptedDialogPort().Answer(mrOk);
    d->cxTipoBanda->UserSelect(1);  // Intestazione pagina
    d->BtnAggiungiBanda->Click();
    EXPECT_EQ(UltimoAvviso(), "Il report ha già la banda Intestazione pagina");
    // Every dataset of the invoice has its band already.
    ScriptedDialogPort().Answer(mrOk);
    d->ListaOggetti->UserSelect(Riga(*d, "[Dati Doc]"));
    d->cxTipoBanda->UserSelect(5);  // Dati
    d->BtnAggiungiBanda->Click();
    EXPECT_EQ(UltimoAvviso(), "Nessun dataset del report resta da mostrare in una nuova banda dati");
    EXPECT_EQ(ScriptedDialogPort().Pending(), 0);

    d->SalvaClick();
    d->Close();
    a.app.ProcessPosted();

    auto salvato = zel::report::LoadTemplateFile(a.fattura.string());
    const Band* titolo = nullptr;
    for (const Band& b : salvato.pageBands)
        if (b.kind == Band::Kind::Title) titolo = &b;
    ASSERT_NE(titolo, nullptr);
    ASSERT_EQ(titolo->objects.size(), 1u);
    EXPECT_EQ(titolo->objects[0].text, "Titolo di prova");
    const std::string testo = a.TestoStampato();
    EXPECT_NE(testo.find("Titolo di prova"), std::string::npos) << testo;
    EXPECT_NE(testo.find("Nota di prova"), std::string::npos) << testo;

    // Reopened: the title band and the note are deleted (the note with the Delete key).
    d = a.ApriDesigner();
    ASSERT_NE(d, nullptr);
    const int riga = Riga(*d, "[Titolo]");
    ASSERT_GE(riga, 0);
    d->ListaOggetti->UserSelect(riga);
    ScriptedDialogPort().Answer(mrCancel);  // asked first: "Annulla" keeps it
    d->BtnElimina->Click();
    EXPECT_EQ(UltimoAvviso(), "Eliminare la banda [Titolo] con tutto ciò che contiene?");
    EXPECT_EQ(Riga(*d, "[Titolo]"), riga);
    ScriptedDialogPort().Answer(mrOk);
    d->BtnElimina->Click();
    EXPECT_EQ(Riga(*d, "[Titolo]"), -1);
    EXPECT_EQ(Riga(*d, "Titolo: Titolo di prova"), -1);
    d->ListaOggetti->UserSelect(Riga(*d, "Piede pagina: Nota di prova"));
    d->ListaOggetti->SetFocus();
    d->PressKey(VK_DELETE);
    EXPECT_EQ(Riga(*d, "Piede pagina: Nota di prova"), -1);
    for (const auto& it : d->Pagina()) EXPECT_NE(it.text, "Nota di prova");

    // The rows' band goes with its group; added again under the document's band,
    // it prints the rows once more (without their old objects).
    d->ListaOggetti->UserSelect(Riga(*d, "[Dati Righe]"));
    ScriptedDialogPort().Answer(mrOk);
    d->BtnElimina->Click();
    EXPECT_EQ(Riga(*d, "[Intestazione gruppo Righe]"), -1);
    for (const auto& it : d->Pagina()) EXPECT_NE(it.text, "Consulenza");
    d->ListaOggetti->UserSelect(Riga(*d, "[Dati Doc]"));
    d->cxTipoBanda->UserSelect(5);  // Dati
    d->BtnAggiungiBanda->Click();
    EXPECT_EQ(d->ListaOggetti->Items()[d->ListaOggetti->ItemIndex()], "[Dati Righe]");
    d->cxTipoBanda->UserSelect(7);  // Piede dati
    d->BtnAggiungiBanda->Click();
    EXPECT_EQ(d->BandaSelezionata()->kind, Band::Kind::Footer);
    d->SalvaClick();
    d->Close();
    a.app.ProcessPosted();

    salvato = zel::report::LoadTemplateFile(a.fattura.string());
    for (const Band& b : salvato.pageBands) EXPECT_NE(b.kind, Band::Kind::Title);
    ASSERT_EQ(salvato.data.size(), 1u);
    ASSERT_EQ(salvato.data[0]->details.size(), 1u);
    EXPECT_EQ(salvato.data[0]->details[0]->dataset, "Righe");
    EXPECT_TRUE(salvato.data[0]->details[0]->groups.empty());
    EXPECT_NE(salvato.data[0]->details[0]->footer, nullptr);
    const std::string dopo = a.TestoStampato();
    EXPECT_EQ(dopo.find("Titolo di prova"), std::string::npos) << dopo;
    EXPECT_EQ(dopo.find("Nota di prova"), std::string::npos) << dopo;
    EXPECT_EQ(dopo.find("Consulenza"), std::string::npos) << dopo;
    EXPECT_NE(dopo.find("Totale fattura"), std::string::npos) << dopo;
}

// "Salva con nome" and "Apri": a name that a file cannot carry is refused while
// typed, an existing file is replaced only when confirmed, the designer goes on
// with the saved file; another template of the folder is opened in its place.
// The sizes are read as every typed number is; what cannot be read is refused
// with its message and nothing of the object changes.
// A chart added on the rows' band: the chosen field makes the bars, drawn on the
// page and kept by the saved template.
TEST(Designer, AChartIsAddedDrawnAndSaved) {
    Ambiente a;
    zelvora::TFDesigner* d = a.ApriDesigner();
    ASSERT_NE(d, nullptr);
    d->ListaOggetti->UserSelect(Riga(*d, "[Piede pagina]"));
    int importo = -1;
    for (int i = 0; i < d->cxCampo->Items().Count(); ++i)
        if (d->cxCampo->Items()[i] == "Righe.IMPORTO") importo = i;
    ASSERT_GE(importo, 0);
    d->cxCampo->UserSelect(importo);
    d->cxTipoOggetto->UserSelect(6);  // Grafico
    const std::size_t avvisi = ScriptedDialogPort().Shown().size();
    d->BtnAggiungiOggetto->Click();
    ReportObject* g = d->Selezionato();
    ASSERT_NE(g, nullptr) << UltimoAvviso();
    EXPECT_EQ(g->kind, ReportObject::Kind::Chart);
    EXPECT_EQ(g->name, "Grafico1");
    EXPECT_EQ(g->dataset, "Righe");
    EXPECT_EQ(g->value, "Righe.IMPORTO");
    EXPECT_EQ(g->category, "Righe.ID_DOCDET");
    EXPECT_GE(Riga(*d, "Piede pagina: grafico Grafico"), 0);
    const zel::report::PlacedItem* disegnato = nullptr;
    for (const auto& it : d->Pagina())
        if (it.style == g) disegnato = &it;
    ASSERT_NE(disegnato, nullptr);
    ASSERT_EQ(disegnato->bars.size(), 1u);
    EXPECT_DOUBLE_EQ(disegnato->bars[0].second, 100);
    EXPECT_EQ(ScriptedDialogPort().Shown().size(), avvisi) << UltimoAvviso();

    d->SalvaClick();
    d->Close();
    a.app.ProcessPosted();
    auto salvato = zel::report::LoadTemplateFile(a.fattura.string());
    const ReportObject* letto = nullptr;
    for (const Band& b : salvato.pageBands)
        for (const ReportObject& o : b.objects)
            if (o.kind == ReportObject::Kind::Chart) letto = &o;
    ASSERT_NE(letto, nullptr);
    EXPECT_EQ(letto->value, "Righe.IMPORTO");
    const std::string testo = a.TestoStampato();
    EXPECT_NE(testo.find("Grafico"), std::string::npos) << testo << UltimoAvviso();
}

TEST(Designer, TypedSizesAreReadByTheOneRuleAndWhatCannotBeReadIsRefused) {
    Ambiente a;
    zelvora::TFDesigner* d = a.ApriDesigner();
    ASSERT_NE(d, nullptr);
    d->ListaOggetti->UserSelect(Riga(*d, "[Piede pagina]"));
    d->cxTipoOggetto->UserSelect(0);  // Testo
    d->BtnAggiungiOggetto->Click();
    ReportObject* o = d->Selezionato();
    ASSERT_NE(o, nullptr);
    const struct {
        const char *x, *size;
        double attesoX, attesoSize;
        const char* rifiutato;  // the message, or null
    } casi[] = {
        {"12,5", "9", 12.5, 9, nullptr},
        {"1.5", "10.5", 1.5, 10.5, nullptr},
        {"8x", "11", 1.5, 10.5, "Valore non valido: 8x"},  // was 8, and the size taken
        {"20", "1,500.00", 1.5, 10.5, "Valore non valido: 1,500.00"},
    };
    for (const auto& c : casi) {
        const std::size_t prima = ScriptedDialogPort().Shown().size();
        if (c.rifiutato) ScriptedDialogPort().Answer(mrOk);
        d->cxX->SetText(c.x);
        d->cxSize->SetText(c.size);
        d->BtnApplica->Click();
        ASSERT_EQ(ScriptedDialogPort().Shown().size(), prima + (c.rifiutato ? 1 : 0)) << c.x;
        if (c.rifiutato) EXPECT_EQ(UltimoAvviso(), c.rifiutato);
        EXPECT_DOUBLE_EQ(o->x, c.attesoX) << c.x;
        EXPECT_DOUBLE_EQ(o->fontSize, c.attesoSize) << c.x;
    }
    // A size is shown as the user types it, whole: applying what the box shows changes nothing.
    d->cxX->SetText("123,4567");
    d->cxSize->SetText("10,5");
    d->BtnApplica->Click();
    d->OggettoClick();  // the boxes shown again from the object
    EXPECT_EQ(d->cxX->Text(), "123,4567");
    EXPECT_EQ(d->cxSize->Text(), "10,5");
    d->BtnApplica->Click();
    EXPECT_DOUBLE_EQ(o->x, 123.4567);
    d->Close();
    a.app.ProcessPosted();
}

TEST(Designer, SavesUnderANewNameAndOpensAnotherTemplate) {
    Ambiente a;
    auto risposte = zelvora::prova::ProgrammaDiProva(a.azienda.DataRoot(), a.app);
    zelvora::TFDesigner* d = a.ApriDesigner();
    ASSERT_NE(d, nullptr);
    const fs::path copia = a.report / "01-Vendite" / "Copia.zrp";
    auto nome = [&](const std::string& digitato) {
        risposte->passi.push_back([digitato](TForm& f) {
            auto& s = dynamic_cast<zelvora::TFSalvaReport&>(f);
            s.NomeReport->SetFocus();
            s.TypeText(digitato);
            s.BtnOk->Click();
        });
    };
    nome("Co/pia");
    d->BtnSalvaConNome->Click();
    ASSERT_EQ(risposte->testi.size(), 1u);
    EXPECT_EQ(risposte->testi[0], "i nomi di files non possono contenere i seguenti caratteri:  \\ / : * ? \" < > |");
    ASSERT_TRUE(fs::exists(copia));
    EXPECT_EQ(d->Percorso(), copia.string());
    EXPECT_EQ(*d->Modello()->FindVariable("ReportFileName"), zel::report::QuotedLiteral(copia.string()));
    auto salvata = zel::report::LoadTemplateFile(copia.string());
    EXPECT_EQ(*salvata.FindVariable("DbParam"), "''");

    // The same name again: "Annulla" keeps the file as it was, "OK" replaces it.
    d->ListaOggetti->UserSelect(Riga(*d, "[Piede pagina]"));
    d->BtnAggiungiOggetto->Click();
    d->cxTesto->SetText("Aggiunto");
    d->BtnApplica->Click();
    nome("Copia");
    risposte->annulla = {true};
    d->BtnSalvaConNome->Click();
    EXPECT_EQ(risposte->testi.back(), "Il file è già presente sovrascriverlo?");
    EXPECT_EQ(zel::report::SaveTemplate(zel::report::LoadTemplateFile(copia.string())).find("Aggiunto"), std::string::npos);
    nome("Copia.zrp");
    d->BtnSalvaConNome->Click();
    EXPECT_NE(zel::report::SaveTemplate(zel::report::LoadTemplateFile(copia.string())).find("Aggiunto"), std::string::npos);
    // Not confirmed: nothing written.
    risposte->passi.push_back([](TForm& f) { dynamic_cast<zelvora::TFSalvaReport&>(f).BtnAnnulla->Click(); });
    d->BtnSalvaConNome->Click();
    EXPECT_EQ(d->Percorso(), copia.string());

    // "Apri": the folder's templates offered; cancelled, nothing changes; chosen, it is designed.
    std::vector<std::string> offerti;
    risposte->passi.push_back([&](TForm& f) {
        auto& o = dynamic_cast<zelvora::TFApriReport&>(f);
        offerti = o.ListaReport->Items().Items();
        o.ListaReport->UserSelect(0);
        o.BtnAnnulla->Click();
    });
    d->BtnApri->Click();
    std::sort(offerti.begin(), offerti.end());
    EXPECT_EQ(offerti, (std::vector<std::string>{"Copia.zrp", "Fattura.zrp"}));
    EXPECT_EQ(d->Percorso(), copia.string());
    risposte->passi.push_back([](TForm& f) {
        auto& o = dynamic_cast<zelvora::TFApriReport&>(f);
        for (int i = 0; i < o.ListaReport->Items().Count(); ++i)
            if (o.ListaReport->Items()[i] == "Fattura.zrp") o.ListaReport->UserSelect(i);
        o.BtnOk->Click();
    });
    d->BtnApri->Click();
    EXPECT_EQ(d->Percorso(), a.fattura.string());
    EXPECT_EQ(Riga(*d, "Piede pagina: Aggiunto"), -1);
    EXPECT_EQ(d->Modello()->description, "01-Vendite");
    EXPECT_FALSE(d->Pagina().empty());  // the live preview shows it
    d->Close();
    a.app.ProcessPosted();
}
