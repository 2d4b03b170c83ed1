#include "app/stock/windows/U_FImportaArticoli.h"

#include "app/core/U_FunzioniDatabase.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/U_Articoli.h"
#include "app/stock/U_ListinoMetel.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_FImportaArticoli)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFImportaArticoli::Classe), true);

zel::db::FieldDefs CampiA() {
    using zel::db::FieldType;
    return {{"D", FieldType::String, 2},         {"Articolo", FieldType::String, 80}, {"CodAlfa", FieldType::String, 20},
            {"CodNum", FieldType::String, 20},   {"CodFor", FieldType::String, 20},  {"PzzoAcq", FieldType::Numeric, 0, 4},
            {"Lis1", FieldType::Numeric, 0, 4},  {"Lis2", FieldType::Numeric, 0, 4}, {"MARCA", FieldType::String, 30},
            {"Immagine", FieldType::String, 2},  {"QtaCarico", FieldType::Numeric, 0, 4}};
}
int Scelto(const TComboBox* c, const std::vector<int>& ids) {
    const int i = c->ItemIndex();
    return i >= 0 && static_cast<std::size_t>(i) < ids.size() ? ids[static_cast<std::size_t>(i)] : 0;
}
}  // namespace

const TWindowClass& TFImportaArticoli::Classe() {
    using T = TFImportaArticoli;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImportaArticoli", zel::forms::U_FImportaArticoli, "TShapedForm");
        c.On("cxAttivaWizardClick", &T::cxAttivaWizardClick).On("cxSistemaDecimaliClick", &T::cxSistemaDecimaliClick)
            .On("cxFornChange", &T::cxFornChange).On("cxImportaArchiviClick", &T::cxImportaArchiviClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose)
            .On("LabIvaClick", &T::LabIvaClick).On("Metel1Click", &T::Metel1Click)
            .On("Metel_no_acqClick", &T::Metel_no_acqClick).On("TechDataClick", &T::TechDataClick);
        c.Component("NomeFile", &T::NomeFile).Component("cxForn", &T::cxForn).Component("cxDecimali", &T::cxDecimali)
            .Component("RagForn", &T::RagForn).Component("LabIva", &T::LabIva).Component("cxIva", &T::cxIva).Component("cxMagazzino", &T::cxMagazzino)
            .Component("cxChiavi", &T::cxChiavi).Component("cxModalita", &T::cxModalita)
            .Component("cxRicarico", &T::cxRicarico).Component("cxIvaInclusa", &T::cxIvaInclusa)
            .Component("cxAggListini", &T::cxAggListini).Component("cxAggDescrizione", &T::cxAggDescrizione)
            .Component("cxAttivaWizard", &T::cxAttivaWizard).Component("cxSistemaDecimali", &T::cxSistemaDecimali)
            .Component("cxImportaArchivi", &T::cxImportaArchivi).Component("DsA", &T::DsA).Component("Gimp", &T::Gimp)
            .Component("Progresso", &T::Progresso).Component("Metel1", &T::Metel1)
            .Component("Metel_no_acq", &T::Metel_no_acq).Component("TechData", &T::TechData);
        return c;
    }();
    return c;
}

TFImportaArticoli::TFImportaArticoli(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb), a_(CampiA()) {
    (void)registrata;
    LoadForm(*this, Classe());
    int ivaDefault = 0, magDefault = 0, ricarico = 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        const TDefaultArticoli d(tr);
        ivaDefault = d.ID_IVA();
        magDefault = d.ID_M();
        ricarico = d.RIC_SCO();
        ID_UM = d.ID_UM();
        ID_VAL = d.ID_VAL();
        zel::db::Statement iva(tr, "Select ID_IVA, IV_A From IVA Where ARTICOLI = 1 And Coalesce(D, 0) = 0 Order By N, ID_IVA");
        while (iva.Next()) {
            iva_.push_back(iva.GetInt(0));
            cxIva->Items().Add(iva.IsNull(1) ? std::string() : iva.GetString(1));
        }
        zel::db::Statement m(tr, "Select ID_M, MAGAZZINO From MAGAZZINO Order By ID_M");
        while (m.Next()) {
            magazzini_.push_back(m.GetInt(0));
            cxMagazzino->Items().Add(m.IsNull(1) ? std::string() : m.GetString(1));
        }
    });
    for (std::size_t i = 0; i < iva_.size(); ++i)
        if (iva_[i] == ivaDefault) cxIva->SetItemIndex(static_cast<int>(i));
    for (std::size_t i = 0; i < magazzini_.size(); ++i)
        if (magazzini_[i] == magDefault) cxMagazzino->SetItemIndex(static_cast<int>(i));
    cxRicarico->SetItemIndex(ricarico == 1 ? 1 : 0);
    cxChiavi->SetItemIndex(0);
    cxModalita->SetItemIndex(0);
    DsA->SetDataSet(&a_);
    for (auto [campo, titolo, larghezza] :
         {std::tuple{"D", "D", 24}, {"Articolo", "Descrizione Articolo", 220}, {"CodAlfa", "Cod. alfanumerico", 100},
          {"CodNum", "Cod. numerico", 100}, {"CodFor", "Cod. fornitore", 90}, {"PzzoAcq", "Prezzo Acquisto", 80},
          {"Lis1", "Lis1", 70}, {"Lis2", "Lis2", 70}, {"MARCA", "Marca", 80}, {"Immagine", "Immagine", 60},
          {"QtaCarico", "Q.tà Carico", 70}}) {
        TColumn& c = Gimp->AddColumn(campo, titolo, larghezza);
        if (std::string(campo) == "Articolo") c.Summary = skCount;
    }
    Gimp->SetFooterVisible(true);
}

TFImportaArticoli::~TFImportaArticoli() {
    if (DsA) DsA->SetDataSet(nullptr);
}

void TFImportaArticoli::Mostra() {
    a_.EmptyDataSet();
    for (const TRigaImportArticolo& r : righe_)
        a_.LoadRow({r.D ? std::string("X") : std::string(), r.Articolo, r.CodAlfa, r.CodNum, r.CodFor,
                    r.PzzoAcq ? zel::db::Value(*r.PzzoAcq) : zel::db::Value(), r.Lis[0],
                    r.Lis[1], r.MARCA, r.PathImmagine.empty() ? std::string() : std::string("X"), r.QtaCarico});
    a_.First();
}

int TFImportaArticoli::Decimali(bool& ok) {
    const std::string t = zel::Trim(cxDecimali->Text());
    ok = !t.empty() && t.size() <= 2 && t.find_first_not_of("0123456789") == std::string::npos;
    if (!ok && amb_.Record.Avviso) amb_.Record.Avviso("N°cifre decimali non valido: " + t);
    return ok ? std::stoi(t) : 0;
}

void TFImportaArticoli::cxAttivaWizardClick() {
    bool ok = false;
    const int n = Decimali(ok);
    if (!ok) return;
    std::vector<TRigaImportArticolo> righe;
    try {
        righe = RigheImportArticoli(LeggiFoglio(zel::Trim(NomeFile->Text())));
        const TChiaviImport chiavi = cxChiavi->ItemIndex() == 1 ? TChiaviImport::CodAlfaMarca : TChiaviImport::Default;
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            for (TRigaImportArticolo& r : righe) CercaArticolo(tr, r, chiavi);
        });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Non riesco ad importare !\n") + e.what());
        return;
    }
    // The decimals asked when reading apply to each row read; "Sistema Decimali" counts from 0 again.
    if (n > 0) SistemaDecimali(righe, 0, n);
    righe_ = std::move(righe);
    FnDecimali = 0;
    Mostra();
}

void TFImportaArticoli::cxSistemaDecimaliClick() {
    bool ok = false;
    const int n = Decimali(ok);
    if (!ok) return;
    SetCaption("Attendere mentre sistemo i decimali");
    SistemaDecimali(righe_, FnDecimali, n);
    FnDecimali = n;
    Mostra();
    SetCaption("Importa articoli");
}

void TFImportaArticoli::Metel1Click() { ImportaMetel(false); }

void TFImportaArticoli::Metel_no_acqClick() { ImportaMetel(true); }

void TFImportaArticoli::TechDataClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFImportaTechData")) f->Show();
}

void TFImportaArticoli::ImportaMetel(bool noAcquisto) {
    TOpenDialog d(nullptr);
    d.SetFilter("Listino Metel|*.txt;*.TXT|Tutti i file|*");
    if (!d.Execute()) return;
    TListinoMetel l;
    try {
        l = LeggiFileMetel(d.FileName(), noAcquisto, amb_.Decimali, [this](int n, int totale) {
            Progresso->SetRange(0, totale);
            Progresso->SetPosition(n);
            if (n % 250 == 1) Application().ProcessMessages();
        });
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { CercaArticoliMetel(tr, l.Righe); });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    std::vector<TRigaImportArticolo> righe;
    righe.reserve(l.Righe.size());
    for (const TRigaMetel& m : l.Righe) righe.push_back(RigaImportMetel(m));
    righe_ = std::move(righe);
    FnDecimali = 0;
    Mostra();
    // The unreadable lines together, once the others are staged.
    if (!l.Errori.empty() && amb_.Record.Avviso) {
        std::string t = "Righe non lette:";
        for (const std::string& e : l.Errori) t += "\n" + e;
        amb_.Record.Avviso(t);
    }
}

// The promotional-articles spreadsheet has its own importer, reached from here.
void TFImportaArticoli::LabIvaClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFImportaPardeline")) f->Show();
}

void TFImportaArticoli::cxFornChange() {
    std::string rag;
    const std::string t = zel::Trim(cxForn->Text());
    if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos && t.size() < 10)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select RAG From FORN Where ID_FOR = :F");
            st.Set("F", std::stoi(t));
            if (st.Next() && !st.IsNull(0)) rag = st.GetString(0);
        });
    RagForn->SetCaption(rag);
}

void TFImportaArticoli::cxImportaArchiviClick() {
    if (righe_.empty()) return;
    TImpostazioniImport imp;
    const std::string forn = zel::Trim(cxForn->Text());
    if (!forn.empty()) {
        if (RagForn->Caption().empty()) {
            if (amb_.Record.Avviso) amb_.Record.Avviso("Fornitore non trovato: " + forn);
            return;
        }
        imp.ID_FOR = std::stoi(forn);
    }
    imp.ID_IVA = Scelto(cxIva, iva_);
    if (imp.ID_IVA <= 0) {
        if (amb_.Record.Messaggio) amb_.Record.Messaggio("Inserire l'iva di default");
        return;
    }
    imp.ID_M = Scelto(cxMagazzino, magazzini_);
    imp.ID_UM = ID_UM;
    imp.ID_VAL = ID_VAL;
    imp.Ricarico = cxRicarico->ItemIndex() == 1 ? 1 : 0;
    imp.IvaInclusa = cxIvaInclusa->Checked();
    imp.AggiornaListini = cxAggListini->Checked();
    imp.AggiornaDescrizione = cxAggDescrizione->Checked();
    imp.Modalita = static_cast<TModalitaImport>(std::max(0, cxModalita->ItemIndex()));
    imp.DecimaliImporti = amb_.Decimali;
    // The way back from a wrong file: nothing is written without it.
    if (!BackupAutomatico()) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Backup non eseguito: importazione annullata");
        return;
    }
    Progresso->SetRange(0, 100);
    Progresso->SetPosition(0);
    std::vector<TRigaImportArticolo> righe = righe_;
    TEsitoImport esito;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            esito = ImportaArchivi(tr, righe, imp, [this](int p) {
                Progresso->SetPosition(p);
                Application().ProcessMessages();
            });
            RicostruisciFiltroCategorie(tr, amb_.Record.Avviso);
        });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Importazione annullata, nessun articolo scritto: ") + e.what());
        Progresso->SetPosition(0);
        return;
    }
    righe_ = std::move(righe);
    for (const std::string& s : CopiaImmagini(esito, CartellaImmagini(amb_)))
        if (amb_.Record.Avviso) amb_.Record.Avviso("Errore nel copiare l'immagine: " + s);
    if (amb_.Record.Messaggio)
        amb_.Record.Messaggio("Articoli inseriti: " + std::to_string(esito.Nuovi) +
                              ", aggiornati: " + std::to_string(esito.Aggiornati));
    Close();
}

void TFImportaArticoli::FormKeyDown(Word& Key, TShiftState Shift) { TastiFinestra(*this, Gimp, Key, Shift); }

void TFImportaArticoli::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
