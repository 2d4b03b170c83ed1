/*
 * Turns the choices on the first page into a request, lets PreparaBilancio validate it, and sends
 * the resulting templates to the report host for preview or print. The UE type takes a detour
 * through BilancioUE, which computes in a transaction and may stop the print to show a grid of
 * accounts still to classify. Edits in that grid go straight to the database through BILAfterPost,
 * which depends on the column and year that BilancioUE stored beforehand. The user then starts the
 * print again, and the computation is repeated from scratch.
 */
#include "app/vat/windows/S_Bilanci.h"

#include <filesystem>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/reports/U_ModuloReport.h"
#include "platform/ui/Popups.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(S_Bilanci)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFBilanci::Classe), true);
TRepView* Host() { return ModuloReport() ? ModuloReport()->RepView.get() : nullptr; }
// Restores the cursor in the destructor, so an exception or an early return can't leave the
// hourglass on screen.
struct CursoreAttesa {
    CursoreAttesa() { Screen().SetCursor(crHourGlass); }
    ~CursoreAttesa() { Screen().SetCursor(crDefault); }
};
}  // namespace

void RegistraFinestraBilanci() {
    RegistraFinestra("TFBilanci", [](TComponent* owner) -> TForm* { return new TFBilanci(owner, AmbienteRegistriIva()); });
}

const TWindowClass& TFBilanci::Classe() {
    using T = TFBilanci;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFBilanci", zel::forms::S_Bilanci, "TShapedForm");
        c.On("BtnVideoClick", &T::BtnVideoClick).On("BtnStampaClick", &T::BtnStampaClick)
            .On("TipoBilPropertiesChange", &T::TipoBilPropertiesChange)
            .On("ClassificazionePropertiesChange", &T::ClassificazionePropertiesChange)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("Pagine", &T::Pagine).Component("Pagina1", &T::Pagina1).Component("Pagina2", &T::Pagina2)
            .Component("TipoBil", &T::TipoBil).Component("TipoBilancio", &T::TipoBilancio)
            .Component("Classificazione", &T::Classificazione).Component("BilDal", &T::BilDal)
            .Component("BilAl", &T::BilAl).Component("BtnVideo", &T::BtnVideo).Component("BtnStampa", &T::BtnStampa)
            .Component("lblClassificazione", &T::lblClassificazione).Component("DsBIL", &T::DsBIL)
            .Component("gBIL", &T::gBIL);
        return c;
    }();
    return c;
}

TFBilanci::TFBilanci(TComponent* AOwner, const TAmbienteRegistriIva& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      bil_(zel::db::Dataset::CreateInMemory({{"ID_PDC", FieldType::Integer},
                                             {"CCOPROG", FieldType::String, 10},
                                             {"DES", FieldType::String, 124},
                                             {"CLASSIFICAZIONE", FieldType::Integer},
                                             {"TIPOCONTO", FieldType::String, 1}})) {
    (void)registrata;
    // Comes before the lines that use the controls: the pointers bound in Classe() are null until
    // the layout is loaded.
    LoadForm(*this, Classe());
    Pagine->SetActivePage(Pagina1);
    for (const TLivelloBilancio& l : LivelliBilancio()) TipoBilancio->Items().Add(l.Descrizione);
    TipoBilancio->SetItemIndex(LivelloIniziale);
    if (amb_.Esercizio) {
        // The period is the fiscal year: twelve months from its start, less one day.
        const zel::TDateTime inizio = amb_.Esercizio().first;
        if (inizio.Val != 0) {
            BilDal->SetText(zel::DateToStr(inizio));
            // A year starting on 1 March 2023 moves to 1 March 2024 and, less one, ends on 29
            // February 2024, so leap years and fiscal years that don't start in January need no
            // special case.
            BilAl->SetText(zel::DateToStr(zel::TDateTime{zel::IncMonth(inizio, 12).Val - 1}));
        }
    }
    if (TRepView* h = Host()) SubDir = CartellaBilanci(h->ReportDir());
    DsBIL->SetDataSet(&bil_);
    gBIL->AddColumn("CCOPROG", "Codice", 90).ReadOnly = true;
    gBIL->AddColumn("DES", "Sottoconto", 300).ReadOnly = true;
    voci_ = new TEditRepositoryImageComboBoxItem(this);
    gBIL->AddColumn("CLASSIFICAZIONE", "Classificazione", 300).RepositoryItem = voci_;
    gBIL->AddColumn("TIPOCONTO", "TIPOCONTO", 70).ReadOnly = true;
    bil_.AfterPost = [this](zel::db::Dataset&) { BILAfterPost(); };
    // The classification is set before the type because its change handler selects the UE type; in
    // the opposite order, that handler could override the initial type 0.
    Classificazione->SetItemIndex(0);
    TipoBil->SetItemIndex(0);
    TipoBilPropertiesChange();
}

void TFBilanci::TipoBilPropertiesChange() {
    // With nothing selected the index is -1, which is raised to 0 so that the cast gives the first
    // type. When LivelloAttivo returns no value, the level box keeps its present state.
    const int i = std::max(0, TipoBil->ItemIndex());
    if (const auto attivo = LivelloAttivo(static_cast<TTipoBil>(i))) TipoBilancio->SetEnabled(*attivo);
}

void TFBilanci::ClassificazionePropertiesChange() {
    // A classification matters to the UE computation alone, so picking one selects that type too;
    // the handler is then called directly to bring the level box into line.
    TipoBil->SetItemIndex(static_cast<int>(TTipoBil::UE));
    TipoBilPropertiesChange();
}

void TFBilanci::Stampa(bool video) {
    TRichiestaBilancio q;
    q.Tipo = static_cast<TTipoBil>(std::max(0, TipoBil->ItemIndex()));
    q.Livello = TipoBilancio->ItemIndex();
    q.Dal = BilDal->Text();
    q.Al = BilAl->Text();
    const TStampaBilancio s = PreparaBilancio(q);
    if (!s.Errore.empty()) {
        MessaggioAttenzione(s.Errore);
        return;
    }
    // Read again at each print, so a report host that appeared or changed folder after the window
    // was built is taken into account. Without a host the earlier SubDir stays.
    if (TRepView* h = Host()) SubDir = CartellaBilanci(h->ReportDir());
    // The computation must finish before the templates are opened, as they print what it wrote;
    // false means that the user has something to do first.
    if (q.Tipo == TTipoBil::UE && !BilancioUE(s)) return;
    Stampa(video, s);
}

void TFBilanci::Stampa(bool video, const TStampaBilancio& s) {
    std::vector<TRichiestaReport> parti;
    for (const std::string& m : s.Modelli) {
        const std::string file = SubDir + m;
        std::error_code ec;
        // Each template is checked before the host is called, so one missing file stops the whole
        // job instead of leaving it half printed. The error_code overload reports an unreadable
        // path as false rather than throwing.
        if (SubDir.empty() || !std::filesystem::is_regular_file(file, ec)) {
            MessaggioAttenzione("Il report: " + file + " non esiste !");
            return;
        }
        parti.push_back({file, s.Variabili, {}});
    }
    TRepView* host = Host();
    if (!host) {
        MessaggioAttenzione("Stampa non disponibile");
        return;
    }
    try {
        if (video) host->ReportAnteprima(parti);
        else host->ReportStampa(parti, 1, "");
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

bool TFBilanci::BilancioUE(const TStampaBilancio& s) {
    MessaggioAttenzione(PromemoriaClassificazione);
    if (!amb_.Record.Dati || !amb_.ScritturaAnno) return false;
    const int classificazione = std::max(0, Classificazione->ItemIndex());
    TEsitoBilancioUE esito;
    std::vector<std::pair<int, std::string>> voci;
    try {
        // Declared inside the try block, so on failure both the cursor and the transaction are
        // released before the handler opens its message.
        CursoreAttesa attesa;
        TTransazioneDati tr(*amb_.Record.Dati);
        esito = CalcolaBilancioUE(tr.Tr(), amb_.ScritturaAnno, s.DataDal, s.DataAl, classificazione);
        // The layout rows are read in the transaction that has just computed them, so the choices
        // offered match that result. They are needed just when something is left to classify.
        if (!esito.DaClassificare.empty()) voci = VociBilancioUE(tr.Tr());
        // Commits even when accounts remain unclassified; the next print recomputes in any case.
        tr.Commit();
    } catch (const std::exception& e) {
        // Nothing of the computation is kept: the layout stays as the last complete one left it.
        MessaggioAttenzione(std::string("Calcolo del bilancio non riuscito: ") + e.what());
        return false;
    }
    for (const std::string& a : esito.Avvisi) MessaggioAttenzione(a);
    if (esito.DaClassificare.empty()) return true;
    // Column and year are remembered for BILAfterPost and must be those of the listed rows:
    // changing the combo box later doesn't redirect edits of this list.
    campo_ = CampoClassificazione(classificazione);
    bilAnnoPrecedente_ = esito.AnnoPrecedente;
    // Detached while the list is filled, since a post during loading would write the still null
    // classification back to the chart of accounts. It is attached again once the rows are in.
    bil_.AfterPost = nullptr;
    bil_.EmptyDataSet();
    for (const TContoDaClassificare& c : esito.DaClassificare)
        bil_.AppendRecord({c.ID_PDC, c.CCOPROG, c.DES, zel::db::Value{}, c.TIPOCONTO});
    bil_.First();
    bil_.AfterPost = [this](zel::db::Dataset&) { BILAfterPost(); };
    // The classification is chosen among the layout rows, shown by code and description.
    voci_->Values.Clear();
    // Each entry has the form id=description: a row with id 12 becomes "12=" followed by its text,
    // and 12 is what CLASSIFICAZIONE stores.
    for (const auto& [id, des] : voci) voci_->Values.Add(std::to_string(id) + "=" + des);
    gBIL->ColumnsChanged();
    lblClassificazione->SetCaption(esito.AnnoPrecedente ? "Classificazione sottoconti anno precedente"
                                                        : "Classificazione sottoconti anno in corso");
    Pagine->SetActivePage(Pagina2);
    MessaggioAttenzione(MsgRipetereStampa);
    return false;
}

void TFBilanci::BILAfterPost() {
    if (!amb_.Record.Dati) return;
    const zel::db::Field id = bil_.FieldByName("ID_PDC"), cl = bil_.FieldByName("CLASSIFICAZIONE");
    // The field's name is one of the four classification columns, never the user's text.
    const std::string sql = "UPDATE PDC_IT SET " + campo_ + " = :R WHERE ID_PDC = :I";
    // An emptied cell is passed as a null value, so clearing a choice in the grid also clears it
    // in PDC_IT instead of storing 0.
    const zel::db::Params par{{"R", cl.IsNull() ? zel::db::Value{} : zel::db::Value(cl.AsInteger())},
                              {"I", id.AsInteger()}};
    try {
        // Saved at once in the chart of the year the list was read from.
        if (bilAnnoPrecedente_) {
            // ScritturaAnno can be called without a test, because bilAnnoPrecedente_ becomes true
            // only in BilancioUE, after that function has checked it. The 1 goes with the previous
            // year.
            amb_.ScritturaAnno(1, [&](zel::db::Transaction& t) { t.Execute(sql, par); });
            return;
        }
        TTransazioneDati tr(*amb_.Record.Dati);
        tr.Tr().Execute(sql, par);
        tr.Commit();
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFBilanci::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, nullptr, Key, Shift);
}

// The registry creates the window with new and keeps no pointer here, so closing has to free it.
void TFBilanci::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
