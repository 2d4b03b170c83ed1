/*
 * Lists the accounting years found in the data folders and moves the main window from one to
 * another. CaricaAnni probes each folder and describes it in a TAnnoAzienda; PassaAllAnno takes
 * one of these, connects through IFinestraAnno and sets the caption built by CaptionAnno.
 */
#include "app/vat/U_SelezioneAnno.h"

#include "app/core/U_DatiAzienda.h"
#include "app/core/U_FunzioniGlobali.h"

namespace zelvora {

std::vector<TAnnoAzienda> CaricaAnni(const TAmbienteDati& amb) {
    std::vector<TAnnoAzienda> anni;
    // Relies on the enum values from cdDati to cdAnno19 being consecutive. A folder that fails
    // TestC still gets an entry, with its ANNO but without Passa being set here.
    for (int i = cdDati; i <= cdAnno19; ++i) {
        const auto cartella = static_cast<TCartellaDati>(i);
        TAnnoAzienda a;
        a.ANNO = CartellaAnnoToStr(cartella);
        TDatiAzienda az(amb, cartella, true);
        if (az.TestC()) {
            a.RagSoc = az.RAG_SOC();
            a.inizio = az.IEs();
            a.fine = az.FEs();
            a.versDb = az.VersioneDb();
            a.Passa = true;
        }
        anni.push_back(std::move(a));
    }
    return anni;
}

std::string AvvisoRiapertura(const TAnnoAzienda& corrente) {
    return "Attenzione alla riapertura del programma\r\n"
           "verranno visualizzati i dati dell'anno contabile con inizio: " +
           corrente.inizio + " e fine: " + corrente.fine;
}

std::string CaptionAnno(const TAnnoAzienda& anno, bool corrente, const std::string& ragSocCorrente) {
    if (corrente) return "Zelvora - " + ragSocCorrente;
    // The length test protects the substr that follows: "01/01/2024" yields "2024".
    if (anno.inizio.starts_with("01/01") && anno.fine.starts_with("31/12") && anno.inizio.size() >= 10)
        return "Zelvora " + anno.inizio.substr(6, 4);
    return "Zelvora " + anno.inizio + " - " + anno.fine;
}

bool PassaAllAnno(IFinestraAnno& main, const TAnnoAzienda& anno) {
    // Read before connecting, since it is the year to go back to if the new one fails.
    const TCartellaDati prima = main.CartellaDati();
    const TCartellaDati scelta = StrToCartellaAnno(anno.ANNO);
    if (!main.ConnettiCartella(scelta)) {
        main.Avviso("Gli archivi dell'anno selezionato non sono accessibili !");
        // The program must not stay without a year: the one open before comes back.
        if (!main.ConnettiCartella(prima))
            main.Avviso("Impossibile riaprire gli archivi dell'anno " + CartellaAnnoToStr(prima) + " !");
        return false;
    }
    const bool corrente = scelta == cdDati;
    // Reached after a successful connection, so the company name asked of the window is read with
    // the chosen year already open.
    main.ImpostaAnno(corrente, CaptionAnno(anno, corrente, corrente ? main.RagioneSocialeCorrente() : std::string()));
    return true;
}

}  // namespace zelvora
