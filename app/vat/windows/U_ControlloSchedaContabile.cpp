/*
 * Fills a grid with the lines of one account's card and reads further pages as the user scrolls.
 * Imposta only stores the account and dates, so it has to come before Apri, which reads the title
 * and the first page. scheda_ carries the paging state from one read to the next and cds_ holds
 * the lines the grid shows, so the two are replaced and extended together. While scheda_.Altre is
 * set, the grid fetches through LeggiAltre and the footer takes its totals from scheda_. Refresh
 * and the hide-zeros box both start the card again from its first page.
 */
#include "app/vat/windows/U_ControlloSchedaContabile.h"

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/vat/U_ControlloSchedaContabile.h"
#include "platform/core/Format.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_ControlloSchedaContabile)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression runs the registration while the program's statics are initialised and
// leaves true in the constant.
const bool registrata = (RegisterWindowClass(&TFControlloSchedaContabile::Classe), true);
}

void RegistraFinestraControlloSchedaContabile() {
    // The environment is fetched inside the factory, so each window gets it as it stands at
    // opening, not as it was at registration.
    RegistraFinestra("TFControlloSchedaContabile",
                     [](TComponent* owner) -> TForm* { return new TFControlloSchedaContabile(owner, AmbienteRegistriIva()); });
}

const TWindowClass& TFControlloSchedaContabile::Classe() {
    using T = TFControlloSchedaContabile;
    // Built once, on the first call. Each string ties a name to a member, so renaming a member
    // here does not rename what the string refers to.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFControlloSchedaContabile", zel::forms::U_ControlloSchedaContabile, "TShapedForm");
        c.On("BtnEsportaClick", &T::BtnEsportaClick).On("cxRefreshClick", &T::cxRefreshClick)
            .On("cxNascondiZeriClick", &T::cxNascondiZeriClick).On("FormKeyDown", &T::FormKeyDown)
            .On("FormClose", &T::FormClose);
        c.Component("gSchedaContabile", &T::gSchedaContabile).Component("DsScheda", &T::DsScheda)
            .Component("BtnEsporta", &T::BtnEsporta).Component("cxRefresh", &T::cxRefresh)
            .Component("cxNascondiZeri", &T::cxNascondiZeri);
        return c;
    }();
    return c;
}

TFControlloSchedaContabile::TFControlloSchedaContabile(TComponent* AOwner, const TAmbienteRegistriIva& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Should SetChecked raise the click handler, carica_ makes cxNascondiZeriClick return at once.
    // Without it, setting the initial state could write the preference back and read a card before
    // Imposta has given an account.
    carica_ = true;
    // Ticked only when the callback exists and returns 1.
    cxNascondiZeri->SetChecked(amb_.NascondiZeri && amb_.NascondiZeri() == 1);
    carica_ = false;
    auto zeri = [this](TColumn& c) {
        c.DisplayFormat = "#,##0.00";
        // The text is worked out from the box's current state. A null amount counts as zero, so
        // with the box ticked both null and 0 show blank, and unticked both show as 0.00.
        c.OnGetText = [this](const zel::db::Field& f) {
            const zel::Currency v = f.IsNull() ? zel::Currency() : f.AsCurrency();
            if (v == zel::Currency() && cxNascondiZeri->Checked()) return std::string();
            return zel::FormatCurr("#,##0.00", v);
        };
    };
    TColumn& vai = gSchedaContabile->AddColumn("ID_PN", "Vai", 50);
    vai.Summary = skCount;
    vai.OnGetText = [](const zel::db::Field& f) { return f.IsNull() ? std::string() : std::string("<<<"); };
    gSchedaContabile->AddColumn("NREG", "Num reg.", 60);
    gSchedaContabile->AddColumn("DATREG", "Data reg.", 80);
    gSchedaContabile->AddColumn("DESCON", "Causale", 140);
    gSchedaContabile->AddColumn("CAUSALE", "Descrizione", 220);
    gSchedaContabile->AddColumn("TIPO_SOGGETTO", "tipo sogg.", 70);
    gSchedaContabile->AddColumn("SOGGETTO", "Soggetto", 160);
    gSchedaContabile->AddColumn("NPROT", "Num. Prot", 60);
    gSchedaContabile->AddColumn("DATDOC", "Data doc.", 80);
    gSchedaContabile->AddColumn("NDOCALFA", "Num. doc.", 70);
    // Spelling out the pair's type on the first element gives the list its element type, so the
    // second can be plain braces.
    for (const auto& [campo, titolo] : {std::pair<const char*, const char*>{"DARE", "Dare"}, {"AVERE", "Avere"}}) {
        TColumn& c = gSchedaContabile->AddColumn(campo, titolo, 90);
        zeri(c);
        c.Summary = skSum;
        c.SummaryFormat = " ,0.00;- ,0.00";
    }
    // Each line's balance from the top of the card as shown, in the user's order;
    // the footer's is the period's closing balance.
    TColumn& saldo = gSchedaContabile->AddColumn("SLD", "Saldo (D-A)", 90);
    // This column does not go through zeri, so a balance of zero stays visible even with the box
    // ticked.
    saldo.DisplayFormat = "#,##0.00";
    saldo.RunningTotal = true;
    saldo.Summary = skSum;
    saldo.SummaryFormat = " ,0.00;- ,0.00";
    gSchedaContabile->AddColumn("RR_AL", "Comp. al", 80);
    gSchedaContabile->AddColumn("RR_DAL", "Comp. dal", 80);
    gSchedaContabile->SetFooterVisible(true);
    // While lines are left to read the footer is the card's, by aggregate.
    gSchedaContabile->OnGetFooterValue = [this](const TColumn& c, zel::db::Value& v) {
        // With no lines left to read the handler returns false and leaves v alone, as it does for
        // columns it has no total for.
        if (!scheda_.Altre) return false;
        // The opening is kept apart from the lines' totals and joined here: Dare 500 with an
        // opening of 100, and Avere 200 with none, give 600, 200 and a balance of 400.
        const zel::Currency dare = scheda_.Dare + scheda_.AperturaDare, avere = scheda_.Avere + scheda_.AperturaAvere;
        if (c.FieldName == "ID_PN") v = zel::db::Value(scheda_.Righe);
        else if (c.FieldName == "DARE") v = zel::db::Value(dare);
        else if (c.FieldName == "AVERE") v = zel::db::Value(avere);
        else if (c.FieldName == "SLD") v = zel::db::Value(dare - avere);
        else return false;
        return true;
    };
    gSchedaContabile->OnFetchAll = [this] { LeggiAltre(true); };
    gSchedaContabile->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn*, TCellStyle& s) {
        // The column argument is ignored, so the whole line turns green.
        const zel::db::Field f = r.FieldByName("VIRTUALE");
        if (!f.IsNull() && f.AsLargeInt() == 1) s.TextColor = clGreen;
    };
    // The virtual opening has no entry and opens nothing.
    gSchedaContabile->OnDblClick = [this](TObject*) {
        // Before the first load the dataset may not be active, and a card without lines has no
        // current row to read.
        if (!cds_.Active() || cds_.IsEmpty()) return;
        const zel::db::Field f = cds_.FieldByName("ID_PN");
        if (!f.IsNull() && f.AsLargeInt() > 0) VerificaPrimaNotaAnno(static_cast<int>(f.AsLargeInt()), 0);
    };
    // Later loads move new contents into this same cds_, so the pointer given here stays valid for
    // the window's life.
    DsScheda->SetDataSet(&cds_);
}

// Members are destroyed before the base class, so cds_ goes while the form's components may still
// exist. Detaching first keeps the source from pointing at a dead dataset.
TFControlloSchedaContabile::~TFControlloSchedaContabile() { DsScheda->SetDataSet(nullptr); }

void TFControlloSchedaContabile::Imposta(const std::string& conto, zel::TDateTime dal, zel::TDateTime al) {
    Conto = conto;
    Dal = dal;
    Al = al;
}

void TFControlloSchedaContabile::Apri() { CaricaSchedaContabile(); }

void TFControlloSchedaContabile::CaricaSchedaContabile() {
    // Without an Esercizio callback the period's own first day stands in for the start of the
    // year.
    const zel::TDateTime inizio = amb_.Esercizio ? amb_.Esercizio().first : Dal;
    // Everything is read into locals first. If the read throws, the caption, the lines and the
    // paging state of the card on show are untouched.
    zel::db::Dataset nuovo;
    TSchedaContabile scheda;
    std::string titolo;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        titolo = TitoloSchedaContabile(tr, Conto, Dal, Al);
        scheda = ApriSchedaContabile(tr, nuovo, Conto, Dal, Al, inizio, amb_.Anno, Passo);
    });
    SetCaption(titolo);
    scheda_ = std::move(scheda);
    cds_ = std::move(nuovo);
    cds_.First();
    // Cleared before the test because a reload can turn a long card into one that fits its first
    // page, and the old callback would then go on asking for lines.
    gSchedaContabile->OnFetchMore = nullptr;
    if (scheda_.Altre) gSchedaContabile->OnFetchMore = [this] { return LeggiAltre(false); };
}

bool TFControlloSchedaContabile::LeggiAltre(bool tutte) {
    // Appends to cds_ and advances scheda_ in the same call; the result tells the grid whether to
    // ask again.
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { LeggiSchedaContabile(tr, cds_, scheda_, tutte); });
    return scheda_.Altre;
}

// The whole card, not the lines read so far.
void TFControlloSchedaContabile::BtnEsportaClick() {
    gSchedaContabile->FetchAll();
    EsportaGriglia(gSchedaContabile, "SC " + Conto);
}

void TFControlloSchedaContabile::cxRefreshClick() { CaricaSchedaContabile(); }

void TFControlloSchedaContabile::cxNascondiZeriClick() {
    if (carica_) return;
    if (amb_.ScriviNascondiZeri) amb_.ScriviNascondiZeri(cxNascondiZeri->Checked() ? 1 : 0);
    // Lines paged in earlier are dropped here and come back as the user scrolls.
    CaricaSchedaContabile();
}

void TFControlloSchedaContabile::FormKeyDown(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
        // Zeroing the key marks it as handled.
        Key = 0;
        Close();
    }
}

void TFControlloSchedaContabile::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
