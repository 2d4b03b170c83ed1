#pragma once
// The choice of the fiscal year the program works on: the list of the company's
// year databases (Dati, Anno1 .. Anno19) and the switch of the program to one of
// them, through the small part of the main window the switch touches.
#include <string>
#include <vector>

#include "app/core/U_ObjComuni.h"

namespace zelvora {

// One folder of the company, as the list shows it.
struct TAnnoAzienda {
    std::string ANNO;    // "Dati", "Anno1" .. "Anno19"
    std::string RagSoc;  // the company name stored in that year's database
    std::string inizio, fine;  // "dd/mm/yyyy"
    bool Passa = false;  // its database opened: the year can be chosen
    int versDb = 0;
};

// Every folder 0..19 in order, each read on a connection of its own (opened and
// closed here). A folder whose database does not open holds its name alone.
std::vector<TAnnoAzienda> CaricaAnni(const TAmbienteDati& amb);

// The warning under the list: the next start opens the current year again.
std::string AvvisoRiapertura(const TAnnoAzienda& corrente);

// The main window's caption while `anno` is open: the current year shows the
// company name; a past calendar year its number; any other year its two dates.
std::string CaptionAnno(const TAnnoAzienda& anno, bool corrente, const std::string& ragSocCorrente);

// What the year switch changes in the main window.
class IFinestraAnno {
public:
    virtual ~IFinestraAnno() = default;
    virtual TCartellaDati CartellaDati() const = 0;
    // Points the program at `cartella` and connects it as at start (the
    // post-connect sequence reloads the shared data); false when it did not open.
    virtual bool ConnettiCartella(TCartellaDati cartella) = 0;
    // The company name of the current year (Dati).
    virtual std::string RagioneSocialeCorrente() = 0;
    // "Crea il nuovo anno" only on the current year; AzP while a past year is open.
    virtual void ImpostaAnno(bool corrente, const std::string& caption) = 0;
    // The one-button dialog "Attenzione !".
    virtual void Avviso(const std::string& testo) = 0;
};

// Switches the program to `anno`. When its database does not open, says so and
// connects the year open before; false then.
bool PassaAllAnno(IFinestraAnno& main, const TAnnoAzienda& anno);

}  // namespace zelvora
