#include "app/documents/windows/U_DocumentiAccompagnatori.h"

#include <filesystem>
#include <optional>

#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionFinestre.h"
#include "app/reports/windows/U_IndyMail.h"
#include "app/reports/windows/U_NotaCliente.h"
#include "app/reports/windows/U_PivaPop.h"
#include "app/stock/windows/U_FGiacenza.h"
#include "app/documents/windows/U_FinestreDocumento.h"
#include "app/documents/U_RecordLaterali.h"
#include "app/documents/windows/U_RicercheDocumento.h"
#include "app/journal/U_FaiPrimaNotaFatturaPA.h"
#include "app/records/windows/U_ComuniForm.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

ZEL_FORM(U_DocumentiAccompagnatori)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFDocumentiAccompagnatori::Classe), true);

TAmbienteDocumenti& Ambiente() {
    static TAmbienteDocumenti a;
    return a;
}

int Intero(const std::string& t) {
    const std::string s = zel::Trim(t);
    if (s.empty()) return 0;
    try {
        return std::stoi(s);
    } catch (const std::exception&) {
        return 0;
    }
}

zel::Currency Importo(const std::string& t) { return zel::ParseTypedAmount(t).value_or(zel::Currency()); }

std::string Euro(zel::Currency c) { return zel::FormatCurr("#,##0.00", c); }

const char* const kAgg = "DOCDET_AGG";

// The extra columns the company added to the rows; none when the table cannot be read.
std::vector<TColonnaAggiuntiva> ColonneRighe(const TAmbienteRecord& rec) {
    if (!rec.Dati) return {};
    try {
        return ColonneAggiuntive(*rec.Dati, kAgg, "ID_DOCDET_AGG", "ID_DOCDET");
    } catch (const std::exception&) {
        return {};
    }
}

zel::db::FieldDefs CampiRighe(const std::vector<TColonnaAggiuntiva>& agg) {
    zel::db::FieldDefs d{{"ORD", zel::db::FieldType::Integer},
                         {"CODICE", zel::db::FieldType::Integer},
                         {"DESCRIZIONE", zel::db::FieldType::String},
                         {"QUANTITA", zel::db::FieldType::Numeric, 0, 4},
                         {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
                         {"SCONTO", zel::db::FieldType::String},
                         {"IMPONIBILE", zel::db::FieldType::Numeric, 0, 4},
                         {"ID_IVA", zel::db::FieldType::Integer}};
    // Typed as the card types them: text, read back by the extra-data writer.
    for (const TColonnaAggiuntiva& c : agg) d.push_back({c.Nome, zel::db::FieldType::String});
    return d;
}
}  // namespace

void ImpostaAmbienteDocumenti(TAmbienteDocumenti amb) { Ambiente() = std::move(amb); }
const TAmbienteDocumenti& AmbienteDocumenti() { return Ambiente(); }

void RegistraFinestreDocumenti() {
    RegistraFinestra("TFDocumentiAccompagnatori", [](TComponent* owner) -> TForm* {
        return new TFDocumentiAccompagnatori(owner, AmbienteDocumenti());
    });
    RegistraFinestreNumerazione();
    RegistraRicercheDocumento();
}

const TWindowClass& TFDocumentiAccompagnatori::Classe() {
    using T = TFDocumentiAccompagnatori;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFDocumentiAccompagnatori", zel::forms::U_DocumentiAccompagnatori, "TShapedForm");
        c.On("NuovoClick", &T::NuovoClick).On("SalvaClick", &T::SalvaClick).On("AnnullaClick", &T::AnnullaClick)
            .On("ModificaClick", &T::ModificaClick).On("CancellaClick", &T::CancellaClick)
            .On("StampaClick", &T::StampaClick).On("InviaClick", &T::InviaClick)
            .On("AggiungiRigaClick", &T::AggiungiRigaClick).On("NomeDocExit", &T::NomeDocExit).On("DataDocExit", &T::DataDocExit).On("IvaExit", &T::IvaExit).On("ListinoExit", &T::ListinoExit).On("SpeseExit", &T::SpeseExit)
            .On("ClienteExit", &T::ClienteExit).On("ModificaRigaClick", &T::ModificaRigaClick)
            .On("EliminaRigaClick", &T::EliminaRigaClick).On("ControlloSerieClick", &T::ControlloSerieClick)
            .On("NuovaDestinazioneClick", &T::NuovaDestinazioneClick).On("FatturaPAClick", &T::FatturaPAClick).On("NumeratoriClick", &T::NumeratoriClick)
            .On("CercaClick", &T::CercaClick).On("RicercaDestinazioneClick", &T::RicercaDestinazioneClick)
            .On("ListiniClick", &T::ListiniClick);
        c.Component("BtnNuovo", &T::BtnNuovo).Component("BtnSalva", &T::BtnSalva).Component("BtnAnnulla", &T::BtnAnnulla)
            .Component("BtnModifica", &T::BtnModifica).Component("BtnCancella", &T::BtnCancella)
            .Component("BtnStampa", &T::BtnStampa).Component("BtnInvia", &T::BtnInvia)
            .Component("BtnAggiungiRiga", &T::BtnAggiungiRiga).Component("NOMEDOC", &T::NOMEDOC)
            .Component("CLIENTE", &T::CLIENTE).Component("NUMDOC", &T::NUMDOC).Component("DATDOC", &T::DATDOC)
            .Component("RigaArticolo", &T::RigaArticolo).Component("RigaDescrizione", &T::RigaDescrizione)
            .Component("RigaQuantita", &T::RigaQuantita).Component("RigaPrezzo", &T::RigaPrezzo)
            .Component("RigaSconto", &T::RigaSconto).Component("RigaIva", &T::RigaIva)
            .Component("RigaLotto", &T::RigaLotto).Component("RigaColli", &T::RigaColli)
            .Component("RigaProvvigione", &T::RigaProvvigione).Component("RigaLordo", &T::RigaLordo)
            .Component("RigaPezzi", &T::RigaPezzi).Component("RigaTara", &T::RigaTara)
            .Component("TRATTAMENTO_IVA", &T::TRATTAMENTO_IVA).Component("LISTINO", &T::LISTINO).Component("COLLI", &T::COLLI)
            .Component("PESO", &T::PESO).Component("ASPETTOEST", &T::ASPETTOEST)
            .Component("LOTTO_RIGA", &T::LOTTO_RIGA).Component("SP1", &T::SP1).Component("SP2", &T::SP2)
            .Component("SP3", &T::SP3).Component("LabSP1", &T::LabSP1).Component("LabSP2", &T::LabSP2)
            .Component("LabSP3", &T::LabSP3)
            .Component("RAGIONE", &T::RAGIONE).Component("ALFADOC", &T::ALFADOC)
            .Component("TOTIMPONIBILE", &T::TOTIMPONIBILE).Component("TOTIVA", &T::TOTIVA)
            .Component("TOTALEFATTURA", &T::TOTALEFATTURA).Component("STATO", &T::STATO)
            .Component("BtnModificaRiga", &T::BtnModificaRiga).Component("BtnEliminaRiga", &T::BtnEliminaRiga)
            .Component("BtnControlloSerie", &T::BtnControlloSerie).Component("DsRighe", &T::DsRighe).Component("Righe", &T::Righe)
            .Component("BtnNuovaDestinazione", &T::BtnNuovaDestinazione).Component("btnFatturaPA", &T::btnFatturaPA).Component("BtnListini", &T::BtnListini)
            .Component("DES_RAG", &T::DES_RAG).Component("BtnNumeratori", &T::BtnNumeratori)
            .Component("BtnCerca", &T::BtnCerca).Component("BtnRicercaDestinazione", &T::BtnRicercaDestinazione).Component("DsScelte", &T::DsScelte);
        return c;
    }();
    return c;
}

TFDocumentiAccompagnatori::TFDocumentiAccompagnatori(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      doc_([this] {
          TAmbienteDocumento d = amb_.Documento;
          // A customer without VAT number or fiscal code is asked for them.
          if (!d.ChiediPiva && d.Rec.Dati) {
              TSQLConnection* dati = d.Rec.Dati;
              d.ChiediPiva = [dati](int id) { EsistePiva(dati->Connessione(), id, ApriPivaPop); };
          }
          if (!d.NotaCliente) d.NotaCliente = [](int id) { ApriNotaCliente(id); };
          // Short stock opens the item alarm window of the stock, when the program has it.
          if (!d.AllarmeArticolo) {
              d.AllarmeArticolo = [this](int ID_AAA, int ID_M, const std::string& caption) {
                  auto* w = dynamic_cast<TFAllarmeArticoli*>(
                      FinestraRegistrata("TFAllarmeArticoli") ? CreaFinestraUnaVolta("TFAllarmeArticoli") : nullptr);
                  if (!w) {
                      Avvisa(caption);
                      return;
                  }
                  w->ID_AAA = ID_AAA;
                  w->ID_M = ID_M;
                  w->Messaggio->SetCaption(caption);
                  w->Carica();
                  w->ShowModal();
              };
          }
          if (!d.CondizioniCliente) {
              const TAmbienteRecord rec = d.Rec;
              d.CondizioniCliente = [rec](int id, std::vector<TCondizioneCliente> c) {
                  ApriCondizioniCliente(rec, id, std::move(c));
              };
          }
          return d;
      }()),
      agg_(ColonneRighe(amb.Documento.Rec)),
      righe_(zel::db::Dataset::CreateInMemory(CampiRighe(agg_))),
      scelte_(zel::db::Dataset::CreateInMemory({{"ID_CLI", zel::db::FieldType::Integer},
                                                {"ID_AAA", zel::db::FieldType::Integer}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    DsRighe->SetDataSet(&righe_);
    righe_.AfterScroll = [this](zel::db::Dataset&) { MostraLotto(); };
    scelte_.Append();
    DsScelte->SetDataSet(&scelte_);
    scelte_.FieldByName("ID_CLI").SetOnChange([this](zel::db::Field f) {
        if (!carica_) Cliente(f.IsNull() ? 0 : f.AsInteger());
    });
    if (TFComuniForm* c = FComuni()) {
        CLIENTE->SetRepositoryItem(c->Item("cxPopCCC"));
        RigaArticolo->SetRepositoryItem(c->Item("cxPopAAA"));
    }
    Righe->AddColumn("ORD", "Riga", 40);
    Righe->AddColumn("CODICE", "Articolo", 60);
    Righe->AddColumn("DESCRIZIONE", "Descrizione", 300);
    Righe->AddColumn("QUANTITA", "Quantità", 80);
    Righe->AddColumn("PREZZO", "Prezzo", 90);
    Righe->AddColumn("SCONTO", "Sconto", 60);
    Righe->AddColumn("IMPONIBILE", "Importo", 100);
    Righe->AddColumn("ID_IVA", "Iva", 40);
    if (!agg_.empty()) {
        // Only the company's own columns are typed in the grid.
        for (int i = 0; i < Righe->ColumnCount(); ++i) Righe->Columns(i).ReadOnly = true;
        for (const TColonnaAggiuntiva& c : agg_) {
            TColumn& col = Righe->AddColumn(c.Nome, c.Descrizione, c.Editor == TEditorAggiuntivo::Memo ? 100 : 80);
            col.ReadOnly = false;
            righe_.FieldByName(c.Nome).SetOnChange([this](zel::db::Field) {
                if (!carica_) ScriviAggiuntivi();
            });
        }
        Righe->SetReadOnly(false);
        DsRighe->SetAutoEdit(true);
    }
    btnFatturaPA->SetVisible(amb_.Debug);
    // The expense boxes are captioned by the company's three default expenses.
    if (amb_.Documento.Rec.Dati) {
        try {
            const TdbSpeseFattura spese(amb_.Documento.Rec);
            TLabel* etichette[] = {LabSP1, LabSP2, LabSP3};
            for (int k = 0; k < 3; ++k)
                if (!zel::Trim(spese.Spesa[k].SPESE).empty()) etichette[k]->SetCaption(zel::Trim(spese.Spesa[k].SPESE));
        } catch (const std::exception& e) {
            Avvisa(std::string("Spese della fattura non lette\n") + e.what());
        }
    }
    Mostra();
}

TFDocumentiAccompagnatori::~TFDocumentiAccompagnatori() {
    // The document search goes with its editor.
    if (auto* r = dynamic_cast<TFRicercaDocAcc*>(IstanzaFinestra("TFRicercaDocAcc"))) {
        r->SetEditor(nullptr);
        r->Close();
    }
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (DsScelte) DsScelte->SetDataSet(nullptr);
}

void TFDocumentiAccompagnatori::Avvisa(const std::string& t) {
    if (amb_.Documento.Attenzione) amb_.Documento.Attenzione(t);
}

void TFDocumentiAccompagnatori::Mostra() {
    const rDOCMAST& t = doc_.Testa();
    NUMDOC->SetText(t.NUMDOC() > 0 ? std::to_string(t.NUMDOC()) : "");
    ALFADOC->SetCaption(t.ALFADOC());
    DATDOC->SetText(t.DATDOC() ? zel::FormatDateTime("dd/mm/yyyy", *t.DATDOC()) : "");
    NOMEDOC->SetText(t.ID_NOMEDOC() > 0 ? std::to_string(t.ID_NOMEDOC()) : "");
    const bool modifica = doc_.Stato() != TStatoDoc::stBrowse;
    carica_ = true;
    if (scelte_.State() == zel::db::DataSetState::Browse) scelte_.Edit();
    scelte_.FieldByName("ID_CLI").SetValue(t.ID_CLI() > 0 ? zel::db::Value(t.ID_CLI()) : zel::db::Value());
    carica_ = false;
    // A document in browse state gets no search.
    DsScelte->SetAutoEdit(modifica);
    RAGIONE->SetCaption("");
    if (t.ID_CLI() > 0)
        Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "Select RAG From CCC Where ID_CLI = :C");
            s.Set("C", t.ID_CLI());
            if (s.Next() && !s.IsNull(0)) RAGIONE->SetCaption(s.GetString(0));
        });
    carica_ = true;
    righe_.EmptyDataSet();
    for (const rDOCDET& r : doc_.Righe()) {
        std::vector<zel::db::Value> v{r.ORD(), r.ID_AAA() > 0 ? zel::db::Value(r.ID_AAA()) : zel::db::Value(),
                                      r.ID_AAA() == -1 ? r.MEMO() : r.CODICE(), r.QUANTITA(),
                                      zel::Currency::FromDouble(t.IVAINC() != 0 ? r.PREZZOIVATO() : r.PREZZO()),
                                      r.SCONTO(), r.IMPONIBILE(), r.ID_IVA()};
        if (!agg_.empty()) {
            std::map<std::string, std::string> valori;
            if (r.ID_DOCDET() > 0) valori = ValoriAggiuntivi(*amb_.Documento.Rec.Dati, kAgg, "ID_DOCDET", r.ID_DOCDET(), agg_);
            for (const TColonnaAggiuntiva& c : agg_) v.push_back(valori[c.Nome]);
        }
        righe_.LoadRow(std::move(v));
    }
    righe_.First();
    carica_ = false;
    MostraLotto();
    TOTIMPONIBILE->SetCaption(Euro(t.TOTIMPONIBILE()));
    TOTIVA->SetCaption(Euro(t.TOTIVA()));
    TOTALEFATTURA->SetCaption(Euro(t.TOTALEFATTURA()));
    COLLI->SetCaption(std::to_string(t.COLLI()));
    PESO->SetCaption(zel::FormatCurr("#,##0.###", t.PESO()));
    ASPETTOEST->SetCaption(t.ASPETTOEST());
    TRATTAMENTO_IVA->SetText(t.ID_IVA() > 0 ? std::to_string(t.ID_IVA()) : "");
    LISTINO->SetText(t.ID_LISTINO() > 0 ? std::to_string(t.ID_LISTINO()) : "");
    SP1->SetText(t.SP1().IsZero() ? "" : Euro(t.SP1()));
    SP2->SetText(t.SP2().IsZero() ? "" : Euro(t.SP2()));
    SP3->SetText(t.SP3().IsZero() ? "" : Euro(t.SP3()));
    STATO->SetCaption(doc_.Stato() == TStatoDoc::stInsert ? "Nuovo documento"
                      : doc_.Stato() == TStatoDoc::stEdit ? "Modifica"
                                                          : "");
    BtnSalva->SetEnabled(modifica);
    BtnAnnulla->SetEnabled(modifica);
    BtnAggiungiRiga->SetEnabled(modifica);
    BtnModificaRiga->SetEnabled(modifica && !doc_.Righe().empty());
    BtnEliminaRiga->SetEnabled(modifica && !doc_.Righe().empty());
    BtnModifica->SetEnabled(!modifica && t.ID_DOC() > 0);
    BtnCancella->SetEnabled(!modifica && t.ID_DOC() > 0);
    BtnStampa->SetEnabled(!modifica && t.ID_DOC() > 0);
    BtnInvia->SetEnabled(!modifica && t.ID_DOC() > 0);
    BtnNuovaDestinazione->SetEnabled(modifica && t.ID_CLI() > 0);
    BtnNumeratori->SetEnabled(t.ID_NOMEDOC() > 0);
    BtnRicercaDestinazione->SetEnabled(modifica && t.ID_CLI() > 0);
    btnFatturaPA->SetEnabled(t.ID_DOC() > 0);
    DES_RAG->SetCaption("");
    if (t.ID_DES() > 0)
        Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "Select RAG From DESTINAS Where ID_DES = :D");
            s.Set("D", t.ID_DES());
            if (s.Next() && !s.IsNull(0)) DES_RAG->SetCaption(s.GetString(0));
        });
}

void TFDocumentiAccompagnatori::ListiniClick() {
    if (!amb_.Listini) return;
    // The grid shows the document's rows in their order.
    int articolo = 0;
    const int r = righe_.RecNo();
    if (r > 0 && r <= static_cast<int>(doc_.Righe().size())) articolo = doc_.Righe()[static_cast<std::size_t>(r - 1)].ID_AAA();
    amb_.Listini(doc_.Testa().ID_CLI(), articolo, doc_.Testa().ID_DOC(), doc_.Testa().IVAINC());
}

void TFDocumentiAccompagnatori::NuovaDestinazioneClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse || doc_.Testa().ID_CLI() < 1) return;
    std::unique_ptr<TFNuovaDestinazioneMerce> f(new TFNuovaDestinazioneMerce(this, amb_.Documento.Rec));
    f->Prepara(doc_.Testa().ID_CLI());
    f->ShowModal();
    if (f->Salvata() > 0) {
        doc_.ImpostaDestinazione(f->Salvata());
        Mostra();
    }
}

void TFDocumentiAccompagnatori::FatturaPAClick() {
    const int id = doc_.Testa().ID_DOC();
    if (id < 1) return;
    const TAziendaControlliPA az = amb_.AziendaPA ? amb_.AziendaPA() : TAziendaControlliPA{};
    const auto errori = ControlliPA(DatiControlliPA(amb_.Documento.Rec.Connessione(), id, az));
    if (errori.empty()) return;
    // Lives on by itself, beside the editor.
    auto* f = new TFFrmControliPA(this);
    std::string testo;
    for (const std::string& e : errori) testo += e + "\n";
    f->mErrori->SetText(testo);
    f->Show();
}

void TFDocumentiAccompagnatori::NuovoClick() {
    const zel::TDateTime oggi = amb_.Oggi ? amb_.Oggi() : zel::Date();
    doc_.Nuovo(Intero(NOMEDOC->Text()), oggi);
    RigaQuantita->SetText(zel::FormatCurr("0.###", doc_.QuantitaNuovaRiga()));
    Mostra();
}

void TFDocumentiAccompagnatori::NomeDocExit() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    const int id = Intero(NOMEDOC->Text());
    if (id != doc_.Testa().ID_NOMEDOC()) doc_.ImpostaNomeDoc(id);
    Mostra();
}

void TFDocumentiAccompagnatori::DataDocExit() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    const std::string testo = zel::Trim(DATDOC->Text());
    const auto& prima = doc_.Testa().DATDOC();
    if (testo == (prima ? zel::FormatDateTime("dd/mm/yyyy", *prima) : std::string())) return;
    zel::TDateTime data;
    if (!zel::TryStrToDate(testo, data)) {
        Avvisa("Data del documento non valida: " + testo);
        Mostra();
        return;
    }
    doc_.ImpostaData(data);
    Mostra();
}

// A number typed and not yet taken by the field (the field's change took it otherwise).
void TFDocumentiAccompagnatori::ClienteExit() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    const int id = Intero(CLIENTE->Text());
    if (id != doc_.Testa().ID_CLI()) Cliente(id);
    else Mostra();
}

void TFDocumentiAccompagnatori::Cliente(int id) {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    if (id != doc_.Testa().ID_CLI()) doc_.ImpostaCliente(id);
    Mostra();
}

void TFDocumentiAccompagnatori::AggiungiRigaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    // A blank quantity or VAT code: the company's defaults for the kind of row.
    std::optional<zel::Currency> q;
    if (!zel::Trim(RigaQuantita->Text()).empty()) q = Importo(RigaQuantita->Text());
    const int articolo = Intero(RigaArticolo->Text());
    if (articolo > 0) {
        doc_.AggiungiArticolo(articolo, q);
    } else if (!doc_.AggiungiRigaLibera(RigaDescrizione->Text(), Importo(RigaPrezzo->Text()), q,
                                        Intero(RigaIva->Text()))) {
        Mostra();  // the entry line stays for the missing VAT code
        return;
    }
    if (!zel::Trim(RigaSconto->Text()).empty()) doc_.CambiaSconto(doc_.Righe().size() - 1, RigaSconto->Text());
    if (!doc_.Righe().empty()) DatiRiga(doc_.Righe().size() - 1);
    scelte_.FieldByName("ID_AAA").Clear();
    RigaArticolo->SetText("");
    RigaDescrizione->SetText("");
    RigaPrezzo->SetText("");
    RigaSconto->SetText("");
    RigaIva->SetText("");
    RigaQuantita->SetText(zel::FormatCurr("0.###", doc_.QuantitaNuovaRiga()));
    Mostra();
}

void TFDocumentiAccompagnatori::ModificaRigaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse || righe_.IsEmpty()) return;
    const std::size_t i = static_cast<std::size_t>(righe_.RecNo() - 1);
    if (i >= doc_.Righe().size()) return;
    if (!zel::Trim(RigaQuantita->Text()).empty()) doc_.CambiaQuantita(i, Importo(RigaQuantita->Text()));
    if (!zel::Trim(RigaPrezzo->Text()).empty()) {
        if (doc_.Testa().IVAINC() != 0)
            doc_.CambiaPrezzoIvato(i, Importo(RigaPrezzo->Text()));
        else
            doc_.CambiaPrezzo(i, Importo(RigaPrezzo->Text()));
    }
    if (!zel::Trim(RigaSconto->Text()).empty()) doc_.CambiaSconto(i, RigaSconto->Text());
    if (!zel::Trim(RigaIva->Text()).empty() && Intero(RigaIva->Text()) != doc_.Righe()[i].ID_IVA())
        doc_.CambiaIva(i, Intero(RigaIva->Text()));
    DatiRiga(i);
    Mostra();
}

void TFDocumentiAccompagnatori::DatiRiga(std::size_t i) {
    const std::string lotto = zel::Trim(RigaLotto->Text());
    if (!lotto.empty()) {
        // An existing batch of the row's item is chosen by its code; any other text
        // is the row's own batch code.
        int esistente = 0;
        Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "Select First 1 ID_LOTTO From LOTTO Where Trim(LOTTO) = :L And ID_AAA = :A "
                                     "Order By ID_LOTTO Desc");
            s.Set("L", lotto);
            s.Set("A", doc_.Righe()[i].ID_AAA());
            if (s.Next()) esistente = s.GetInt(0);
        });
        if (esistente > 0)
            doc_.ScegliLotto(i, esistente);
        else
            doc_.CambiaLotto(i, TCampoLotto::LOTTO, lotto);
    }
    if (!zel::Trim(RigaColli->Text()).empty()) doc_.CambiaColli(i, Intero(RigaColli->Text()));
    if (!zel::Trim(RigaProvvigione->Text()).empty()) doc_.CambiaProvvigione(i, Importo(RigaProvvigione->Text()));
    if (!zel::Trim(RigaLordo->Text()).empty())
        doc_.CambiaLordoTara(i, Importo(RigaLordo->Text()), Importo(RigaPezzi->Text()), Importo(RigaTara->Text()));
    // Said once: the next row starts without them.
    for (TEdit* e : {RigaLotto, RigaColli, RigaProvvigione, RigaLordo, RigaPezzi, RigaTara}) e->SetText("");
}

void TFDocumentiAccompagnatori::MostraLotto() {
    std::string t;
    const int i = righe_.IsEmpty() ? -1 : righe_.RecNo() - 1;
    if (i >= 0 && i < static_cast<int>(doc_.Righe().size()) && doc_.Righe()[static_cast<std::size_t>(i)].ID_LOTTO() > 0) {
        const TLottoRiga l = doc_.LottoRiga(static_cast<std::size_t>(i));
        if (!zel::Trim(l.LOTTO).empty()) t += "Lotto: " + zel::Trim(l.LOTTO) + " ";
        if (!zel::Trim(l.NSERIE).empty()) t += "N°serie: " + zel::Trim(l.NSERIE) + " ";
        if (l.DATA) t += " Data: " + zel::FormatDateTime("dd/mm/yyyy", *l.DATA);
    }
    LOTTO_RIGA->SetCaption(zel::Trim(t));
}

void TFDocumentiAccompagnatori::ScriviAggiuntivi() {
    const int i = righe_.IsEmpty() ? -1 : righe_.RecNo() - 1;
    if (i < 0 || i >= static_cast<int>(doc_.Righe().size())) return;
    const int id = doc_.Righe()[static_cast<std::size_t>(i)].ID_DOCDET();
    if (id < 1) {
        Avvisa("Salvare il documento prima di inserire i dati aggiuntivi della riga");
        return;
    }
    std::map<std::string, std::string> valori;
    for (const TColonnaAggiuntiva& c : agg_) {
        const zel::db::Field f = righe_.FieldByName(c.Nome);
        valori[c.Nome] = f.IsNull() ? "" : f.AsString();
    }
    try {
        TTransazioneDati t(*amb_.Documento.Rec.Dati);
        SalvaValoriAggiuntivi(t.Tr(), kAgg, "ID_DOCDET_AGG", "ID_DOCDET_AGG", "ID_DOCDET", id, agg_, valori);
        t.Commit();
    } catch (const std::exception& e) {
        Avvisa(std::string("Dati aggiuntivi della riga non salvati\n") + e.what());
    }
}

void TFDocumentiAccompagnatori::SpeseExit() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    const rDOCMAST& t = doc_.Testa();
    const zel::Currency prima[] = {t.SP1(), t.SP2(), t.SP3()};
    TEdit* e[] = {SP1, SP2, SP3};
    for (int k = 0; k < 3; ++k) {
        const zel::Currency v = Importo(e[k]->Text());
        if (v != prima[k]) doc_.ImpostaSpesa(k + 1, v);
    }
    Mostra();
}

void TFDocumentiAccompagnatori::IvaExit() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    const int id = Intero(TRATTAMENTO_IVA->Text());
    if (id != doc_.Testa().ID_IVA()) doc_.ImpostaIva(id);
    Mostra();
}

void TFDocumentiAccompagnatori::ListinoExit() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    const int id = Intero(LISTINO->Text());
    if (id != doc_.Testa().ID_LISTINO()) doc_.CambioListino(id);
    Mostra();
}

void TFDocumentiAccompagnatori::EliminaRigaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse || righe_.IsEmpty()) return;
    const std::size_t i = static_cast<std::size_t>(righe_.RecNo() - 1);
    if (i < doc_.Righe().size()) doc_.EliminaRiga(i);
    Mostra();
}

void TFDocumentiAccompagnatori::ControlloSerieClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFControlloBuchi")) f->Show();
}

void TFDocumentiAccompagnatori::NumeratoriClick() {
    const int nome = doc_.Testa().ID_NOMEDOC();
    if (nome < 1) return;
    auto* f = dynamic_cast<TFNumeratori*>(CreaFinestraUnaVolta("TFNumeratori"));
    if (!f) return;
    f->SetID_NOMEDOC(nome);
    f->Show();
}

void TFDocumentiAccompagnatori::CercaClick() {
    auto* r = dynamic_cast<TFRicercaDocAcc*>(CreaFinestraUnaVolta("TFRicercaDocAcc"));
    if (!r) return;
    r->SetEditor(this);
    r->Show();
}

void TFDocumentiAccompagnatori::RicercaDestinazioneClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse || doc_.Testa().ID_CLI() < 1) return;
    auto* d = dynamic_cast<TFRicercaDestinazione*>(CreaFinestraUnaVolta("TFRicercaDestinazione"));
    if (!d) return;
    d->Prepara(doc_.Testa().ID_CLI(), [this](const TDestinazioneTrovata& t) {
        // Only into this editor while it is still open and editing.
        if (IstanzaFinestra("TFDocumentiAccompagnatori") != this || doc_.Stato() == TStatoDoc::stBrowse) return;
        doc_.ImpostaDestinazione(t.ID_DES);
        Mostra();
    });
    d->Show();
}

bool TFDocumentiAccompagnatori::VaiADocumento(int ID_DOC) {
    if (doc_.Stato() != TStatoDoc::stBrowse) {
        Avvisa("Salvare o annullare le modifiche del documento aperto prima di aprirne un altro");
        return false;
    }
    if (!doc_.Apri(ID_DOC)) return false;
    Mostra();
    return true;
}

void TFDocumentiAccompagnatori::SalvaClick() {
    // The fields typed in the head count even without leaving them.
    DataDocExit();
    IvaExit();
    ListinoExit();
    SpeseExit();
    NomeDocExit();
    ClienteExit();
    if (doc_.Stato() != TStatoDoc::stBrowse) {
        const int n = Intero(NUMDOC->Text());
        if (n != doc_.Testa().NUMDOC()) doc_.Testa().SetNUMDOC(n);
    }
    const bool salvato = doc_.Salvataggio();
    if (salvato && doc_.ScritturaPostata() > 0 && amb_.PdfPrimaNota) {
        try {
            amb_.PdfPrimaNota(doc_.Testa().ID_DOC(), doc_.ScritturaPostata());
        } catch (const std::exception& e) {
            Avvisa(std::string("Pdf del documento non associato alla scrittura di prima nota\n") + e.what());
        }
    }
    // A quote for a public office becomes its electronic invoice when saved.
    if (salvato && doc_.Testa().ID_TIPODOC() == 7 && doc_.Testa().ID_DOC() > 0 && amb_.Fattura) {
        try {
            FatturaElettronica(amb_.Documento.Rec, doc_.Testa().ID_DOC(), amb_.B2BAttivo && amb_.B2BAttivo(),
                               [this](int id) { amb_.Fattura->Costruisci(id); });
        } catch (const std::exception& e) {
            Avvisa(std::string("Fattura elettronica non creata\n") + e.what());
        }
    }
    Mostra();
}

void TFDocumentiAccompagnatori::AnnullaClick() {
    doc_.Annulla();
    Mostra();
}

void TFDocumentiAccompagnatori::ModificaClick() {
    doc_.ModificaDocumento();
    Mostra();
}

void TFDocumentiAccompagnatori::CancellaClick() {
    doc_.Cancellazione();
    Mostra();
}

void TFDocumentiAccompagnatori::StampaClick() {
    TEsitoOperazione e = StampaDocumento(amb_.Stampa, doc_.Testa().ID_DOC(), "");
    // A name whose template is missing: the user picks another, and it prints with it.
    if (!e.Fatto && amb_.Stampa && e.Messaggio.find("Il report selezionato non esiste") != std::string::npos &&
        doc_.Testa().ID_NOMEDOC() > 0) {
        Avvisa(e.Messaggio);
        std::unique_ptr<TFSceltaReport> d(new TFSceltaReport(this, amb_.Documento.Rec));
        for (const std::string& r : amb_.Stampa->ReportDisponibili(doc_.Testa().ID_TIPODOC())) d->Lista->Items().Add(r);
        d->ID_NOMEDOC = doc_.Testa().ID_NOMEDOC();
        d->PreparaForm();
        if (d->ShowModal() != mrOk) return;
        e = StampaDocumento(amb_.Stampa, doc_.Testa().ID_DOC(), "");
    }
    Avvisa(e.Fatto ? "Documento stampato: " + e.Messaggio : e.Messaggio);
}

void TFDocumentiAccompagnatori::InviaClick() {
    if (const std::string motivo = doc_.MotivoNonInvio(); !motivo.empty()) {
        Avvisa(motivo);
        return;
    }
    if (doc_.Testa().ID_DOC() < 1) {
        Avvisa("Salvare il documento prima di inviarlo");
        return;
    }
    std::string codice;
    Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select CODICE_UNIVOCO_UFFICIO From DESTINAS Where ID_DES = :D");
        s.Set("D", doc_.Testa().ID_DES());
        if (s.Next() && !s.IsNull(0)) codice = s.GetString(0);
    });
    if (!InvioElettronico(doc_.Testa().ID_TIPODOC(), codice, amb_.B2BAttivo && amb_.B2BAttivo())) {
        InviaPerMail();
        return;
    }
    TOpzioniInvio opz;
    opz.CartellaInvio = amb_.CartellaInvio;
    opz.ProgrammaFirma = FileInstallato("ZelSign");
    const std::string trascina = "\r\n\r\nTrascina qui sopra eventuali file da allegare.";
    std::optional<std::vector<std::string>> risposta;
    if (amb_.TipoConnessioneB2B && amb_.TipoConnessioneB2B() != 0) {
        opz.Canale = TCanaleInvio::AltroCanale;
        risposta = DialogoTrascinaFile(this, "Attenzione!", "Sei sicuro di inviare questo documento a SDI ?" + trascina);
    } else if (zel::Trim(doc_.Testa().ALFADOC()) == "_TS") {
        opz.Canale = TCanaleInvio::TesseraSanitaria;
        risposta = DialogoTrascinaFile(this, "Tessera sanitaria!",
                                       "Il documento dovrà essere inviato tramite il sistema TS " + trascina);
    } else {
        risposta = DialogoTrascinaFile(this, "Attenzione!", "Sei sicuro di inviare questo documento a SDI ?" + trascina);
    }
    if (!risposta) return;
    opz.Allegati = *risposta;
    TEsitoOperazione e;
    try {
        e = InviaDocumentoSdi(amb_.Documento.Rec, amb_.Fattura, amb_.Sdi, amb_.CartellaAzienda, doc_.Testa().ID_DOC(),
                              doc_.Testa().NUMDOC(), codice, opz);
    } catch (const std::exception& x) {
        e = {false, std::string("Errore: ") + x.what()};
    }
    if (!e.Messaggio.empty()) Avvisa(e.Messaggio);
}

void TFDocumentiAccompagnatori::InviaPerMail() {
    const rDOCMAST& t = doc_.Testa();
    if (t.ID_DOC() < 1) {
        Avvisa("Salvare il documento prima di inviarlo");
        return;
    }
    std::string nome;
    Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select NOMEDOC From NOMEDOC Where ID_NOMEDOC = :N");
        s.Set("N", t.ID_NOMEDOC());
        if (s.Next() && !s.IsNull(0)) nome = zel::Trim(s.GetString(0));
    });
    const std::string oggetto = nome + " " + std::to_string(t.NUMDOC());
    std::string pdf;
    if (amb_.Stampa && t.ID_NOMEDOC() > 0) {
        // A separator in the name would send the file to another folder.
        std::string file = oggetto;
        for (char& c : file)
            if (c == '/' || c == '\\') c = '-';
        const std::string cartella = amb_.ScambioDir.empty()
                                         ? (std::filesystem::temp_directory_path() / "zelvora-scambio").string() + "/"
                                         : amb_.ScambioDir;
        // without its PDF the mail still opens: the user may attach the file by hand
        try {
            pdf = amb_.Stampa->StampaPdfMail(t.ID_DOC(), cartella + file + ".pdf");
        } catch (const std::exception& e) {
            Avvisa(std::string("Errore nella stampa del documento: ") + e.what());
        }
    }
    try {
        TFIndyMail* m = ApriComposizione();
        m->SetID_CLI_indy(t.ID_CLI());
        m->SetID_DOC_indy(t.ID_DOC());
        m->cxOggetto->SetText(oggetto);
        m->cxTesto->SetText(oggetto);
        if (!pdf.empty()) m->AllegaFileCancella(pdf);
        m->Show();
    } catch (const std::exception& e) {
        Avvisa(std::string("Invio per e-mail non disponibile: ") + e.what());
    }
}

}  // namespace zelvora
