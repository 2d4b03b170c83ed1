/*
 * Holds the one environment the stock windows share and registers those windows by class name. The
 * main program hands the environment in, and the factories, TFListini's apart, pass that same
 * object to the window they build. Other functions derive things from an environment: the
 * connections to the years' databases, the key generators that borrow those connections, and the
 * picture folder. The copy of an item to the adjacent year takes its settings as arguments
 * instead. Registration can come before or after the environment is set, but both should be done
 * before a window is opened.
 */
#include "app/stock/windows/U_AmbienteMagazzino.h"

#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_Copiatore.h"
#include "app/core/windows/U_Main.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FImmaginiArticoli.h"
#include "app/stock/windows/U_FRicercheArticolo.h"
#include "app/stock/windows/U_FDistinta.h"
#include "app/stock/windows/U_FProduzione.h"
#include "app/stock/windows/U_FAspettoMerci.h"
#include "app/stock/windows/U_FCaricoMerci.h"
#include "app/stock/windows/U_FCaricoSerie.h"
#include "app/stock/windows/U_FCreaSeriale.h"
#include "app/stock/windows/U_FGeneraNumeroSerie.h"
#include "app/stock/windows/U_FCassettoArticoli.h"
#include "app/stock/windows/U_FCaricoTampone.h"
#include "app/stock/windows/U_FCassettoCarico.h"
#include "app/stock/windows/U_Etichette.h"
#include "app/stock/windows/U_FCategorie.h"
#include "app/stock/windows/U_FControlloMagazzino.h"
#include "app/stock/windows/U_FListinoCliente.h"
#include "app/stock/windows/U_FListini.h"
#include "app/stock/windows/U_FBREVI.h"
#include "app/stock/windows/U_FImportaPardeline.h"
#include "app/stock/windows/U_FSmartSerie.h"
#include "app/stock/windows/U_FImportaOrdiniFornitori.h"
#include "app/stock/windows/U_FOrdiniFornitori.h"
#include "app/stock/windows/U_FPreOrdineFornitoreNew.h"
#include "app/stock/windows/U_FRicercaOrdiniFor.h"
#include "app/stock/windows/U_FCassettoOrdini.h"
#include "app/stock/windows/U_FRiepilogoOrdineCliente.h"
#include "app/stock/windows/U_FRiepilogoOrdineFornitore.h"
#include "app/stock/windows/U_FGiacenza.h"
#include "app/stock/windows/U_FRicercaCaricoScarico.h"
#include "app/stock/windows/U_FRiepilogoCarico.h"
#include "app/stock/windows/U_FInventario.h"
#include "app/stock/windows/U_FLottiAnnoPrecedente.h"
#include "app/stock/windows/U_FRecuperaRimanenze.h"
#include "app/stock/windows/U_FStrumentiArticoli.h"
#include "app/stock/windows/U_FTaglieColori.h"
#include "app/stock/windows/U_FAggiornaListini.h"
#include "app/stock/windows/U_FGrigliaArticoli.h"
#include "app/stock/windows/U_FCambioListini.h"
#include "app/stock/windows/U_FProvvigioniArticoli.h"
#include "app/stock/windows/U_FListiniCategorie.h"
#include "app/stock/windows/U_FListiniFornitori.h"
#include "app/stock/windows/U_FPopColori.h"
#include "app/stock/windows/U_FArticoliVarianti.h"
#include "app/stock/windows/U_FRicercaVarianti.h"
#include "app/stock/windows/U_FGestioneVarianti.h"
#include "app/stock/windows/U_FGeneraCodAlfa.h"
#include "app/stock/windows/U_FUtilityArticoli.h"
#include "app/stock/windows/U_FImportaArticoli.h"
#include "app/stock/windows/U_FImportaTechData.h"
#include "app/stock/windows/U_FLotti.h"

namespace zelvora {

namespace {
// A function-local static is built on the first call, so the order in which other files' statics
// are initialised does not matter. Until it is set it holds the struct's defaults: Decimali 2,
// NoSync false and empty callbacks.
TAmbienteMagazzino& Ambiente() {
    static TAmbienteMagazzino a;
    return a;
}
}  // namespace

// Replaces the whole environment and not single fields, so whatever the caller left unset goes
// back to its default. The object itself stays in place: a reference taken earlier from
// AmbienteMagazzino() sees the new values.
void ImpostaAmbienteMagazzino(TAmbienteMagazzino amb) { Ambiente() = std::move(amb); }
const TAmbienteMagazzino& AmbienteMagazzino() { return Ambiente(); }

std::unique_ptr<TConnessioniCartelle> ConnessioniAnni(const TAmbienteMagazzino& amb) {
    // Copied out of `amb` so that the resolver below owns its callback and still works after the
    // environment passed in has been replaced or destroyed.
    auto percorso = amb.Percorso;
    // With no Percorso the resolver answers an empty string, where calling an empty std::function
    // would throw std::bad_function_call.
    return std::make_unique<TConnessioniCartelle>(
        amb.Principale, [percorso](TCartellaDati c) { return percorso ? percorso(c) : std::string(); });
}

// Works as a pair with ConnessioniAnni: that one makes the connections object, the caller keeps
// it, and this function only borrows it for the generators.
TGeneratori GeneratoriMagazzino(const TAmbienteMagazzino& amb, TConnessioniCartelle& cartelle) {
    TGeneratori g;
    // Both are needed: without Percorso no folder leads to a database, and without Cartella the
    // open year is unknown. If either is missing, the result goes back as built, with none of the
    // fields below filled in.
    if (!amb.Percorso || !amb.Cartella) return g;  // the key procedures alone
    // Holds `cartelle` by reference and looks the connection up at each call, so the object must
    // still be there whenever the callback is used, not just while this function runs.
    g.Connessione = [&cartelle](TCartellaDati c) { return cartelle(c); };
    // The folder is asked for now and kept in the result. After the open year changes, generators
    // made earlier still carry the old folder and have to be made again.
    g.Cartella = amb.Cartella();
    g.NoSync = amb.NoSync;
    g.Avviso = amb.Record.Avviso;
    return g;
}

// Takes the open folder from `vg` and leaves the pairing with the adjacent year to
// CopiaAnnoAdiacente. What it supplies is how a folder becomes a database and what is copied, here
// one item.
void CopiaArticoloAnnoAdiacente(const TVarGlob& vg, bool noSync, const zel::db::ConnectionParams& principale,
                                int ID_AAA, const CAvviso& avviso) {
    try {
        CopiaAnnoAdiacente(vg.CartellaDati(), principale,
                           [&vg](TCartellaDati k) { return RisolviDatabase(vg, vg.dbPath(k)); }, noSync,
                           [ID_AAA](TCopiatore& c) { return c.CopiaArticolo(ID_AAA); });
    } catch (const std::exception& e) {
        // The failure ends here as a message, so a caller that has just saved the item carries on.
        // With an empty `avviso` nothing is shown. Exceptions not derived from std::exception
        // still pass through.
        if (avviso) avviso(e.what());
    }
}

// Tries the sources in order of precedence and does not check that the folder exists. An empty
// result means that no folder is known, so test for it before building a file path.
std::string CartellaImmagini(const TAmbienteMagazzino& amb) {
    if (!amb.Record.BmpDir.empty()) return amb.Record.BmpDir;
    // FormMain is tested before VarGlob() is called on it, so the order of the two tests matters.
    // With either null, as with BmpDir() throwing, control drops to the empty return at the end.
    if (FormMain && FormMain->VarGlob()) try {
            return FormMain->VarGlob()->BmpDir();
        } catch (const std::exception&) {
            // A client without its server's name has no shared folder to offer.
        }
    return {};
}

// Pairs each class name with a factory and creates no window itself. The factories capture nothing
// and call AmbienteMagazzino() when they run, so a window gets the environment as it is at opening
// time. The name must match the string the openers use, since nothing at compile time links the
// two: a wrong one shows only when a window is asked for and reported as not registered.
void RegistraFinestreMagazzino() {
    RegistraFinestra("TFLottiArticolo", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFLottiArticolo(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFGestioneLotti", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFGestioneLotti(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFImportaImmagini", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFImportaImmagini(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFArticoliImmagini", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFArticoliImmagini(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFUbicazRicerca", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFUbicazRicerca(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFAcquistatoDaFornitori", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFAcquistatoDaFornitori(owner, AmbienteMagazzino());
    });
    // The key keeps the class's own spelling, Elabolata; an opener has to use the same one.
    RegistraFinestra("TFRicercaArticoliElabolata", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFRicercaArticoliElabolata(owner, AmbienteMagazzino());
    });
    // Opened by ApriGestioneVarianti, which calls CaricaPadre before showing it, so the class must
    // implement IFinestraGestioneVarianti.
    RegistraFinestra("TFGestioneVarianti", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFGestioneVarianti(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFGeneraCodAlfa", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFGeneraCodAlfa(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFUtilityArticoli", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFUtilityArticoli(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFImportaArticoli", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFImportaArticoli(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFImportaTechData", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFImportaTechData(owner, AmbienteMagazzino());
    });
    // ApriRicercaVarianti asks for IFinestraPopColori here, the same interface as for TFPopColori,
    // but sets only the parent and the destination. The window cannot count on a SetModalita call
    // from that opener.
    RegistraFinestra("TFRicercaVarianti", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFRicercaVarianti(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFArticoliVarianti", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFArticoliVarianti(owner, AmbienteMagazzino());
    });
    // ApriPopColori releases this window after showing it modally, so the factory may run more
    // than once in a session and should not rely on state left by an earlier instance.
    RegistraFinestra("TFPopColori", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFPopColori(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFLIstiniCategorie", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFLIstiniCategorie(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFProvvigioniArticoli", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFProvvigioniArticoli(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFCambioListini", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFCambioListini(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFAggiornaListini", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFAggiornaListini(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFGrigliaArticoli", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFGrigliaArticoli(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFListiniFornitori", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFListiniFornitori(owner, AmbienteMagazzino());
    });
    // ApriTaglieColori passes the parent and ID_TIPO_TAGLIA through IFinestraTaglieColori and then
    // sets the caption, so a caption given by the constructor does not last when the window is
    // opened that way.
    RegistraFinestra("TFTaglieColori", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFTaglieColori(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFArticoli", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFArticoli(owner, AmbienteMagazzino());
    });
    // TConsegnaSmartSerie carries a plain pointer to a window of this class over to the quick
    // entry, so the receipt must stay alive for as long as that pointer is used.
    RegistraFinestra("TFCaricoMerci", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFCaricoMerci(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFOrdiniFornitori", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFOrdiniFornitori(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFPreOrdineFornitoreNew", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFPreOrdineFornitoreNew(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFRicercaOrdiniFor", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFRicercaOrdiniFor(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFCassettoOrdini", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFCassettoOrdini(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFImportaOrdiniFornitori", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFImportaOrdiniFornitori(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFRiepilogoOrdineFornitore", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFRiepilogoOrdineFornitore(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFRiepilogoOrdineCliente", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFRiepilogoOrdineCliente(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFRicercaCaricoScarico", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFRicercaCaricoScarico(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFAspettoMerci", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFAspettoMerci(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFCaricoTampone", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFCaricoTampone(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFCassettoCarico", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFCassettoCarico(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFCassettoArticoli", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFCassettoArticoli(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFListinoCliente", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFListinoCliente(owner, AmbienteMagazzino());
    });
    // The main window's "Listini": the price-list prints.
    RegistraFinestra("TFListini", [](zel::ui::TComponent* owner) -> zel::ui::TForm* { return new TFListini(owner); });
    // The goods receipt's "Smart Lotto".
    RegistraFinestra("TFSmartSerie", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        // Opened by ApriSmartSerie through IFinestraSmartSerie; the receipt row arrives through
        // Imposta, not the constructor, which gets just the owner and the environment.
        return new TFSmartSerie(owner, AmbienteMagazzino());
    });
    // The promotional-articles supplier's spreadsheet.
    RegistraFinestra("TFImportaPardeline", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFImportaPardeline(owner, AmbienteMagazzino());
    });
    // The distributor's XML price list dropped on the item card.
    RegistraFinestra("TFBREVI", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFBREVI(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFCategorie", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFCategorie(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFRiepilogoGiacenza", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFRiepilogoGiacenza(owner, AmbienteMagazzino());
    });
    // Shown by the sales documents when a line exceeds what is available.
    RegistraFinestra("TFAllarmeArticoli", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFAllarmeArticoli(owner, AmbienteMagazzino());
    });
    // The key has one z in Magazino, as in the class name; the environment's own names have two.
    RegistraFinestra("TFControlloMagazino", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFControlloMagazino(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFRiepilogoCarico", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFRiepilogoCarico(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFEtichette", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFEtichette(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFInventario", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFInventario(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFRimanenze", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFRimanenze(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFCalcolo_valore_rimanenze", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFCalcolo_valore_rimanenze(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFCaricoSerie", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFCaricoSerie(owner, AmbienteMagazzino());
    });
    // Needs IFinestraCreaSeriale: ApriCreaSeriale calls Posiziona before Show, so the window must
    // accept a position while it may still be hidden.
    RegistraFinestra("TFCreaSeriale", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFCreaSeriale(owner, AmbienteMagazzino());
    });
    // Needs IFinestraGeneraNumeroSerie, through which ApriGeneraNumeroSerie gives it the produced
    // row and the item text; without the interface that opener throws std::logic_error.
    RegistraFinestra("TFGeneraNumeroSerie", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFGeneraNumeroSerie(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFLottiAnnoPrecedente", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFLottiAnnoPrecedente(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFConfrontoRimanenze", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFConfrontoRimanenze(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFRimanenzeIniziali", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFRimanenzeIniziali(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFRecuperaRimanenze", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFRecuperaRimanenze(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFArticoliAnnoPrecedente", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFArticoliAnnoPrecedente(owner, AmbienteMagazzino());
    });
    // Bills of materials: the copy picker, the list, and the shortage check the sales documents call.
    RegistraFinestra("TFArticoloDistinta", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFArticoloDistinta(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFArticoliDistintaBase", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFArticoliDistintaBase(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFAllarmeDistinta", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFAllarmeDistinta(owner, AmbienteMagazzino());
    });
    // The main window's "Produzione" with [GENERAL] FnuovaProduzione on, and its single-item dialog.
    RegistraFinestra("TFProduzione_nuova", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        // This window and TFProduzione are both registered whatever FnuovaProduzione says; the
        // choice belongs to the code that opens them, so a change of the setting needs no new
        // registration.
        return new TFProduzione_nuova(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFProduzioneArticolo", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFProduzioneArticolo(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFRicercaProduzioneNuova", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFRicercaProduzioneNuova(owner, AmbienteMagazzino());
    });
    RegistraFinestra("TFCassettoProduzioneNuova", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFCassettoProduzioneNuova(owner, AmbienteMagazzino());
    });
    // "Produzione" with FnuovaProduzione off (the default).
    RegistraFinestra("TFProduzione", [](zel::ui::TComponent* owner) -> zel::ui::TForm* {
        return new TFProduzione(owner, AmbienteMagazzino());
    });
}

}  // namespace zelvora
