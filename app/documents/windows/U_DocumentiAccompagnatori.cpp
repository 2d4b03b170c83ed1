#include "app/documents/windows/U_DocumentiAccompagnatori.h"

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_FinestreDocumento.h"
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

zel::Currency Importo(const std::string& t) {
    std::string s = zel::Trim(t);
    for (char& c : s)
        if (c == ',') c = '.';
    return zel::Currency::TryParse(s).value_or(zel::Currency());
}

std::string Euro(zel::Currency c) { return zel::FormatCurr("#,##0.00", c); }
}  // namespace

void ImpostaAmbienteDocumenti(TAmbienteDocumenti amb) { Ambiente() = std::move(amb); }
const TAmbienteDocumenti& AmbienteDocumenti() { return Ambiente(); }

void RegistraFinestreDocumenti() {
    RegistraFinestra("TFDocumentiAccompagnatori", [](TComponent* owner) -> TForm* {
        return new TFDocumentiAccompagnatori(owner, AmbienteDocumenti());
    });
}

const TWindowClass& TFDocumentiAccompagnatori::Classe() {
    using T = TFDocumentiAccompagnatori;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFDocumentiAccompagnatori", zel::forms::U_DocumentiAccompagnatori, "TShapedForm");
        c.On("NuovoClick", &T::NuovoClick).On("SalvaClick", &T::SalvaClick).On("AnnullaClick", &T::AnnullaClick)
            .On("ModificaClick", &T::ModificaClick).On("CancellaClick", &T::CancellaClick)
            .On("StampaClick", &T::StampaClick).On("InviaClick", &T::InviaClick)
            .On("AggiungiRigaClick", &T::AggiungiRigaClick).On("NomeDocExit", &T::NomeDocExit)
            .On("ClienteExit", &T::ClienteExit).On("ModificaRigaClick", &T::ModificaRigaClick)
            .On("EliminaRigaClick", &T::EliminaRigaClick).On("ControlloSerieClick", &T::ControlloSerieClick)
            .On("NuovaDestinazioneClick", &T::NuovaDestinazioneClick).On("FatturaPAClick", &T::FatturaPAClick)
            .On("ListiniClick", &T::ListiniClick);
        c.Component("BtnNuovo", &T::BtnNuovo).Component("BtnSalva", &T::BtnSalva).Component("BtnAnnulla", &T::BtnAnnulla)
            .Component("BtnModifica", &T::BtnModifica).Component("BtnCancella", &T::BtnCancella)
            .Component("BtnStampa", &T::BtnStampa).Component("BtnInvia", &T::BtnInvia)
            .Component("BtnAggiungiRiga", &T::BtnAggiungiRiga).Component("NOMEDOC", &T::NOMEDOC)
            .Component("CLIENTE", &T::CLIENTE).Component("NUMDOC", &T::NUMDOC).Component("DATDOC", &T::DATDOC)
            .Component("RigaArticolo", &T::RigaArticolo).Component("RigaDescrizione", &T::RigaDescrizione)
            .Component("RigaQuantita", &T::RigaQuantita).Component("RigaPrezzo", &T::RigaPrezzo)
            .Component("RigaSconto", &T::RigaSconto).Component("RigaIva", &T::RigaIva)
            .Component("RAGIONE", &T::RAGIONE).Component("ALFADOC", &T::ALFADOC)
            .Component("TOTIMPONIBILE", &T::TOTIMPONIBILE).Component("TOTIVA", &T::TOTIVA)
            .Component("TOTALEFATTURA", &T::TOTALEFATTURA).Component("STATO", &T::STATO)
            .Component("BtnModificaRiga", &T::BtnModificaRiga).Component("BtnEliminaRiga", &T::BtnEliminaRiga)
            .Component("BtnControlloSerie", &T::BtnControlloSerie).Component("DsRighe", &T::DsRighe).Component("Righe", &T::Righe)
            .Component("BtnNuovaDestinazione", &T::BtnNuovaDestinazione).Component("btnFatturaPA", &T::btnFatturaPA).Component("BtnListini", &T::BtnListini)
            .Component("DES_RAG", &T::DES_RAG).Component("DsScelte", &T::DsScelte);
        return c;
    }();
    return c;
}

TFDocumentiAccompagnatori::TFDocumentiAccompagnatori(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      doc_([this] {
          TAmbienteDocumento d = amb_.Documento;
          auto esterno = d.Attenzione;
          d.Attenzione = [this, esterno](const std::string& t) {
              ultimo_ = t;
              if (esterno) esterno(t);
          };
          return d;
      }()),
      righe_(zel::db::Dataset::CreateInMemory({{"ORD", zel::db::FieldType::Integer},
                                               {"CODICE", zel::db::FieldType::Integer},
                                               {"DESCRIZIONE", zel::db::FieldType::String},
                                               {"QUANTITA", zel::db::FieldType::Numeric, 0, 4},
                                               {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
                                               {"SCONTO", zel::db::FieldType::String},
                                               {"IMPONIBILE", zel::db::FieldType::Numeric, 0, 4},
                                               {"ID_IVA", zel::db::FieldType::Integer}})),
      scelte_(zel::db::Dataset::CreateInMemory({{"ID_CLI", zel::db::FieldType::Integer},
                                                {"ID_AAA", zel::db::FieldType::Integer}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    DsRighe->SetDataSet(&righe_);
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
    btnFatturaPA->SetVisible(amb_.Debug);
    Mostra();
}

TFDocumentiAccompagnatori::~TFDocumentiAccompagnatori() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (DsScelte) DsScelte->SetDataSet(nullptr);
}

void TFDocumentiAccompagnatori::Avvisa(const std::string& t) {
    ultimo_ = t;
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
    righe_.EmptyDataSet();
    for (const rDOCDET& r : doc_.Righe())
        righe_.LoadRow({r.ORD(), r.ID_AAA() > 0 ? zel::db::Value(r.ID_AAA()) : zel::db::Value(), r.ID_AAA() == -1 ? r.MEMO() : r.CODICE(), r.QUANTITA(),
                        zel::Currency::FromDouble(r.PREZZO()), r.SCONTO(), r.IMPONIBILE(), r.ID_IVA()});
    righe_.First();
    TOTIMPONIBILE->SetCaption(Euro(t.TOTIMPONIBILE()));
    TOTIVA->SetCaption(Euro(t.TOTIVA()));
    TOTALEFATTURA->SetCaption(Euro(t.TOTALEFATTURA()));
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
    Mostra();
}

void TFDocumentiAccompagnatori::NomeDocExit() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    const int id = Intero(NOMEDOC->Text());
    if (id != doc_.Testa().ID_NOMEDOC()) doc_.ImpostaNomeDoc(id);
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
    const zel::Currency q = Importo(RigaQuantita->Text());
    const int articolo = Intero(RigaArticolo->Text());
    if (articolo > 0)
        doc_.AggiungiArticolo(articolo, q);
    else
        doc_.AggiungiRigaLibera(RigaDescrizione->Text(), Importo(RigaPrezzo->Text()), q, Intero(RigaIva->Text()));
    if (!zel::Trim(RigaSconto->Text()).empty()) doc_.CambiaSconto(doc_.Righe().size() - 1, RigaSconto->Text());
    scelte_.FieldByName("ID_AAA").Clear();
    RigaArticolo->SetText("");
    RigaDescrizione->SetText("");
    RigaPrezzo->SetText("");
    RigaSconto->SetText("");
    RigaQuantita->SetText("1");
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
    Mostra();
}

void TFDocumentiAccompagnatori::EliminaRigaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse || righe_.IsEmpty()) return;
    const std::size_t i = static_cast<std::size_t>(righe_.RecNo() - 1);
    if (i < doc_.Righe().size()) doc_.EliminaRiga(i);
    Mostra();
}

void TFDocumentiAccompagnatori::ControlloSerieClick() {
    const TEsitoSerie e = doc_.ControlloSerie();
    std::string t = "Prossimo numero: " + std::to_string(e.Prossimo);
    if (!e.Mancanti.empty()) {
        t += "\nNumeri mancanti:";
        for (int n : e.Mancanti) t += " " + std::to_string(n);
    }
    if (!e.Doppi.empty()) {
        t += "\nNumeri doppi:";
        for (const std::string& d : e.Doppi) t += " " + d;
    }
    Avvisa(t);
}

void TFDocumentiAccompagnatori::SalvaClick() {
    // The fields typed in the head count even without leaving them.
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
    const TEsitoOperazione e = StampaDocumento(amb_.Stampa, doc_.Testa().ID_DOC(), "");
    Avvisa(e.Fatto ? "Documento stampato: " + e.Messaggio : e.Messaggio);
}

void TFDocumentiAccompagnatori::InviaClick() {
    std::string codice;
    Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "Select CODICE_UNIVOCO_UFFICIO From DESTINAS Where ID_DES = :D");
        s.Set("D", doc_.Testa().ID_DES());
        if (s.Next() && !s.IsNull(0)) codice = s.GetString(0);
    });
    TEsitoOperazione e;
    try {
        e = InviaDocumentoSdi(amb_.Documento.Rec, amb_.Fattura, amb_.Sdi, amb_.CartellaAzienda, doc_.Testa().ID_DOC(),
                              doc_.Testa().NUMDOC(), codice);
    } catch (const std::exception& x) {
        e = {false, std::string("Errore: ") + x.what()};
    }
    Avvisa(e.Messaggio);
}

}  // namespace zelvora
