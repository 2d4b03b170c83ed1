// The item card's stock: batches, warehouses, reorder levels, costing, serial numbers.
#include "app/stock/windows/U_FArticoli.h"

#include <vector>
#include <optional>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ObjNserie.h"
#include "app/stock/U_GiacenzaArticolo.h"
#include "app/stock/U_Magazzino.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "app/stock/windows/U_FDistinta.h"
#include "app/stock/windows/U_FLotti.h"
#include "app/stock/windows/internal/Articoli.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using namespace zel::ui;
using zel::Currency;
using namespace articoli;

namespace {
// A quantity as typed back: two decimals, four when it has them.
std::string TestoQuantita(Currency q) {
    // Formats to four decimals and looks at the last two: 1,2500 ends in "00" and becomes 1,25,
    // while 1,2550 stays as it is. No digit of a four-decimal quantity is lost when LeggiScorte
    // reads the box back.
    const std::string quattro = q.ToFixed(4, ',');
    return quattro.size() > 2 && quattro.compare(quattro.size() - 2, 2, "00") == 0 ? q.ToFixed(2, ',') : quattro;
}
}  // namespace

// Emptying comes before the checks, so batches of the previous item never stay on screen. They are
// read only while the warehouse page is active, so this has to be called again when that page is
// opened.
void TFArticoli::MostraLotti() {
    lotti_.EmptyDataSet();
    const int id = editor_.Articolo().ID_AAA();
    if (id <= 0 || editor_.IsNuovo() || Pagine->ActivePage() != PagMagazzino) return;
    std::vector<TLottoArticolo> lotti;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { lotti = LottiArticolo(tr, id); });
    for (const TLottoArticolo& l : lotti) lotti_.LoadRow({l.LOTTO, l.DATA, l.NSERIE, l.ALTRO, l.Q});
    lotti_.First();
}

void TFArticoli::MostraGiacenze() {
    // While this flag is on, GIACENZABeforePost and GIACENZAAfterPost return at once, so rows
    // being loaded are not given keys or written back as if the user had typed them. The guard
    // clears it even if a read fails.
    mostraGiacenze_ = true;
    zel::ScopeGuard fine([this] { mostraGiacenze_ = false; });
    // A half-typed row is dropped before the dataset is emptied; it belongs to the item shown
    // until now.
    if (giacenze_.State() == zel::db::DataSetState::Edit || giacenze_.State() == zel::db::DataSetState::Insert)
        giacenze_.Cancel();
    giacenze_.EmptyDataSet();
    const int id = editor_.Articolo().ID_AAA();
    const bool salvato = id > 0 && !editor_.IsNuovo();
    std::vector<TGiacenzaMagazzino> righe;
    std::optional<Currency> figli;
    TCostiArticolo costi;
    // The three reads share one transaction. For an unsaved item they are skipped, leaving no
    // rows, no children's stock and default costs.
    if (salvato)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            righe = GiacenzeArticolo(tr, id);
            figli = GiacenzaFigli(tr, id);
            costi = CostiArticolo(tr, id);
        });
    // A warehouse key of 0 is loaded as null, so the cell is blank; GIACENZAAfterPost turns null
    // back into 0.
    for (const TGiacenzaMagazzino& r : righe)
        giacenze_.LoadRow({r.ID_GIA, r.ID_M > 0 ? zel::db::Value(r.ID_M) : zel::db::Value(), r.UBICAZ, r.GIACENZA});
    giacenze_.First();
    // No value and zero are different: without a value the label is hidden, while zero shows as
    // "(0,00)".
    LabGiacenzaFigli->SetCaption(figli ? "(" + figli->ToFixed(2, ',') + ")" : std::string());
    LabGiacenzaFigli->SetVisible(figli.has_value());
    CMEDIO->SetText(costi.CMEDIO.ToFixed(2, ','));
    FIFO->SetText(costi.FIFO.ToFixed(2, ','));
    LIFO->SetText(costi.LIFO.ToFixed(2, ','));
    StatoMagazzino();
}

void TFArticoli::MostraScorte() {
    const rAAA& a = editor_.Articolo();
    RIORD->SetText(TestoQuantita(a.RIORD()));
    SCORTA->SetText(TestoQuantita(a.SCORTA()));
    EVAS->SetText(std::to_string(a.EVAS()));
    SOTTSC->SetChecked(a.SOTTSC() == 1);
}

// Reads the reorder boxes into the item. Every box is checked before the first setter runs, so a
// wrong value returns false with the item unchanged.
bool TFArticoli::LeggiScorte() {
    Currency riordino, scorta;
    int giorni = 0;
    if (!ImportoDaCasella(*RIORD, riordino) || !ImportoDaCasella(*SCORTA, scorta) ||
        !InteroDaCasella(*EVAS, giorni, "Evasione gg."))
        return false;
    // EVAS is stored in 16 bits: 32767 is accepted, while 32768 would not survive the cast below
    // and is refused here.
    if (giorni < 0 || giorni > 32767) {
        NumeroNonValido(EVAS->Text(), EVAS);
        return false;
    }
    rAAA& a = editor_.Articolo();
    a.SetRIORD(riordino);
    a.SetSCORTA(scorta);
    a.SetEVAS(static_cast<std::int16_t>(giorni));
    a.SetSOTTSC(static_cast<std::int16_t>(SOTTSC->Checked() ? 1 : 0));
    return true;
}

void TFArticoli::StatoMagazzino() {
    // Summaries, stock rows and values are of a saved item only.
    const bool salvato = editor_.Articolo().ID_AAA() > 0 && !editor_.IsNuovo();
    for (ZelBitBtn* b : {butORD_FOR, butORD_CLI, butAcqFornitori, BtnApriLotti, cxBtnCMEDIO, cxBtnFIFO, cxBtnLIFO}) b->SetEnabled(salvato);
    // A stock row is written under the item's key, so the grid accepts typing only once that key
    // exists.
    GrigliaGiacenze->SetReadOnly(!salvato);
}

// Runs Contatore on the row's ID_GIA before the post, because GIACENZAAfterPost passes that field
// to the write.
void TFArticoli::GIACENZABeforePost() {
    if (mostraGiacenze_) return;
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        Contatore(tr, giacenze_, "ID_GIA", "ID_GIACENZA", amb_.Record.Avviso);
    });
}

// Writes the posted row to the database straight away, without waiting for the item to be saved.
void TFArticoli::GIACENZAAfterPost() {
    if (mostraGiacenze_) return;
    const int id = editor_.Articolo().ID_AAA();
    if (id <= 0 || editor_.IsNuovo()) return;
    auto intero = [this](const char* campo) {
        const zel::db::Field f = giacenze_.FieldByName(campo);
        return f.IsNull() ? 0 : f.AsInteger();
    };
    // The quantity is left at its default, so what the grid shows in GIACENZA is not passed to the
    // write.
    const TGiacenzaMagazzino riga{intero("ID_GIA"), intero("ID_M"), zel::Trim(giacenze_.FieldByName("UBICAZ").AsString()),
                                  {}};
    // A row without its warehouse would be stock nowhere: it stays on screen, unwritten.
    if (riga.ID_M <= 0) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Indicare il magazzino della giacenza");
        return;
    }
    // The grid has already accepted the row by now, so a failed write is reported and the row
    // stays visible.
    try {
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { ScriviGiacenzaArticolo(tr, id, riga); });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Giacenza non registrata: ") + e.what());
    }
}

void TFArticoli::cxBtnCMEDIOClick() {
    const int id = editor_.Articolo().ID_AAA();
    if (id < 1 || editor_.IsNuovo()) return;
    // Stored at once; the item on screen takes it too, so its next save keeps it.
    const Currency v = TFunzioniMagazzino(amb_.Record).CostoMedio(id);
    editor_.Articolo().SetCMEDIO(v);
    CMEDIO->SetText(v.ToFixed(2, ','));
}

void TFArticoli::cxBtnFIFOClick() {
    const int id = editor_.Articolo().ID_AAA();
    if (id < 1 || editor_.IsNuovo()) return;
    // Stored at once; the item on screen takes it too, so its next save keeps it.
    const Currency v = TFunzioniMagazzino(amb_.Record).FIFO(id);
    editor_.Articolo().SetFIFO(v);
    FIFO->SetText(v.ToFixed(2, ','));
}

void TFArticoli::cxBtnLIFOClick() {
    const int id = editor_.Articolo().ID_AAA();
    if (id < 1 || editor_.IsNuovo()) return;
    // Stored at once; the item on screen takes it too, so its next save keeps it.
    const Currency v = TFunzioniMagazzino(amb_.Record).LIFO(id);
    editor_.Articolo().SetLIFO(v);
    LIFO->SetText(v.ToFixed(2, ','));
}

// Entry 0 of the box stands for no definition, so the one at position 2 of seriali_ is entry 3. A
// key no longer in the list falls back to entry 0 with a blank example.
void TFArticoli::MostraSeriale() {
    const int id = editor_.Articolo().ID_NSERIE();
    int scelta = 0;
    for (std::size_t i = 0; i < seriali_.size(); ++i)
        if (seriali_[i].ID == id) scelta = static_cast<int>(i) + 1;
    NSERIE->SetItemIndex(scelta);
    ESEMPIO->SetCaption(scelta > 0 ? TDbNserie(amb_.Record, id).ESEMPIO() : std::string());
}

void TFArticoli::RicaricaSeriali() {
    // The vector is replaced before the box is filled from it: MostraSeriale and NSERIEChange turn
    // positions into keys, so the two must stay in step.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { seriali_ = DefinizioniSeriali(tr); });
    Riempi(NSERIE, seriali_);
    MostraSeriale();
}

void TFArticoli::GeneratoreSerialeClick() { ApriCreaSeriale(editor_.Articolo().ID_NSERIE()); }

void TFArticoli::NSERIEChange() {
    // Changes only the item in memory; MostraSeriale then reads the key back from it to refresh
    // the example.
    editor_.Articolo().SetID_NSERIE(Scelta(NSERIE, seriali_));
    MostraSeriale();
}

void TFArticoli::BtnApriLottiClick() {
    if (editor_.IsNuovo() || editor_.Articolo().ID_AAA() <= 0) return;
    auto* f = dynamic_cast<TFLottiArticolo*>(CreaFinestraUnaVolta("TFLottiArticolo"));
    if (!f) return;
    // The window may already be open on another item, so it is given this one before being shown.
    f->ImpostaArticolo(editor_.Articolo().ID_AAA());
    f->Show();
}

}  // namespace zelvora
